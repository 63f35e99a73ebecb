// The seam's Windows backend: each operation is one call onto the Windows
// function the extractor is written against, with that call's conventions
// (HFILE_ERROR, _llseek's reported position, GetEnvironmentVariableA's
// result) passed through unchanged.
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>

#include "platform/platform.h"

// An HFILE from _lopen or _lcreat is the file's handle.
static HANDLE FileObject(FileHandle file) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file)); }

FileHandle SysOpen(const char* path, int mode) { return _lopen(path, mode); }

FileHandle SysCreate(const char* path) { return _lcreat(path, 0); }

int SysRead(FileHandle file, void* buffer, int count) {
  UINT got = _lread(file, buffer, count);
  return got == UINT(HFILE_ERROR) ? -1 : int(got);
}

int SysWrite(FileHandle file, const void* buffer, int count) {
  UINT put = _lwrite(file, static_cast<LPCCH>(buffer), count);
  return put == UINT(HFILE_ERROR) ? -1 : int(put);
}

long SysSeek(FileHandle file, long offset, int origin) { return _llseek(file, offset, origin); }

void SysClose(FileHandle file) { _lclose(file); }

// The handle serves as an HFILE: _lwrite and _lclose take it as they take
// one from _lcreat.
FileHandle SysCreateNew(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? NO_FILE : FileHandle(reinterpret_cast<INT_PTR>(file));
}

int SysReplaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 1 : 0;
}

int SysDeleteFile(const char* path) { return DeleteFileA(path) ? 1 : 0; }

int SysSetFileDosTime(FileHandle file, unsigned dosDate, unsigned dosTime) {
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(WORD(dosDate), WORD(dosTime), &local)) return 0;
  if (!LocalFileTimeToFileTime(&local, &utc)) return 0;
  SetFileTime(FileObject(file), &utc, &utc, &utc);
  return 1;
}

int SysFindFirst(const char* path, char* foundName, unsigned* attributes) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  if (foundName) lstrcpynA(foundName, found.cFileName, MAX_PATH);
  if (attributes) *attributes = found.dwFileAttributes;
  return 1;
}

int SysMakeFolder(const char* path) { return CreateDirectoryA(path, nullptr) ? 1 : 0; }

int SysSetCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) ? 1 : 0; }

int SysGetCurrentFolder(char* buffer, int size) {
  DWORD n = GetCurrentDirectoryA(DWORD(size), buffer);
  return (n == 0 || n >= DWORD(size)) ? 0 : int(n);
}

unsigned SysDriveType(const char* root) { return GetDriveTypeA(root); }

int SysVolumeLabel(const char* root, char* label, int size) {
  return GetVolumeInformationA(root, label, DWORD(size), nullptr, nullptr, nullptr, nullptr, 0) ? 1 : 0;
}

int SysModuleFileName(char* buffer, int size) {
  DWORD n = GetModuleFileNameA(nullptr, buffer, DWORD(size));
  if (size > 0) buffer[size - 1] = 0;  // Windows XP leaves a cut name unterminated
  return int(n);
}

unsigned SysCodePage() { return GetACP(); }

unsigned SysVersion() { return GetVersion(); }

void SysSetErrorMode() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

typedef BOOL(WINAPI* SetDllDirectoryFunction)(LPCSTR);
typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD);
// Windows 7 and later (and earlier ones with KB2533623): the flag that
// confines a load, and the loads of its dependencies, to the system folder.
static const DWORD SEARCH_SYSTEM32_ONLY = 0x800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

void SysHardenLibrarySearch() {
  // Looked up at run time: both are missing on the oldest systems.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return;
  SetDllDirectoryFunction setDllDirectory =
      reinterpret_cast<SetDllDirectoryFunction>(GetProcAddress(kernel, "SetDllDirectoryA"));
  if (setDllDirectory) setDllDirectory("");  // takes the current directory out of the search
  SetDefaultDllDirectoriesFunction setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      GetProcAddress(kernel, "SetDefaultDllDirectories"));
  if (setDefault) setDefault(SEARCH_SYSTEM32_ONLY);
}

typedef LONG(WINAPI* VerifyTrustFunction)(HWND, GUID*, LPVOID);
static const int SYSTEM_PATH_CAPACITY = MAX_PATH + 1;
static const int WIDE_MODULE_PATH_CAPACITY = MAX_PATH + 1;

void* SysLoadSystemLibrary(const char* fileName) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel && GetProcAddress(kernel, "AddDllDirectory"))
    return LoadLibraryExA(fileName, nullptr, SEARCH_SYSTEM32_ONLY);
  // Older systems: the full path in the system folder.
  char path[SYSTEM_PATH_CAPACITY];
  UINT length = GetSystemDirectoryA(path, SYSTEM_PATH_CAPACITY);
  if (length == 0 || length + 1 + lstrlenA(fileName) >= UINT(SYSTEM_PATH_CAPACITY)) return nullptr;
  path[length] = '\\';
  lstrcpyA(path + length + 1, fileName);
  return LoadLibraryA(path);
}

int SysVerifyFileTrust(const char* path, int32_t* result) {
  WCHAR widePath[WIDE_MODULE_PATH_CAPACITY];
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, WIDE_MODULE_PATH_CAPACITY)) return 0;
  // Loaded for this one call: wintrust.dll and what it needs are missing
  // on the oldest systems.
  HMODULE wintrust = static_cast<HMODULE>(SysLoadSystemLibrary("wintrust.dll"));
  if (!wintrust) return 0;
  VerifyTrustFunction verifyTrust =
      reinterpret_cast<VerifyTrustFunction>(GetProcAddress(wintrust, "WinVerifyTrust"));
  int checked = 0;
  if (verifyTrust) {
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;  // start-up never waits on the network
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    *result = verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    checked = 1;
  }
  FreeLibrary(wintrust);
  return checked;
}

uint32_t SysRandom() {
  typedef BOOLEAN(WINAPI * GenRandomFunction)(PVOID, ULONG);
  // advapi32 is one of the program's own imports: already loaded. Its
  // generator arrived with Windows XP; the program also starts on older
  // systems, hence the run-time look-up.
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  GenRandomFunction genRandom =
      advapi ? reinterpret_cast<GenRandomFunction>(GetProcAddress(advapi, "SystemFunction036"))
             : nullptr;
  uint32_t value = 0;
  if (genRandom && genRandom(&value, sizeof value)) return value;
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  value = counter.LowPart ^ (counter.HighPart * 0x9E3779B9u) ^ (GetCurrentProcessId() << 16) ^
          GetTickCount();
  // Spread every input bit over the whole value (a 32-bit finaliser).
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

void SysExitProcess(unsigned code) {
  ExitProcess(code);
}

int SysGetEnv(const char* name, char* buffer, int size) {
  return int(GetEnvironmentVariableA(name, buffer, DWORD(size)));
}

int SysWindowsFolder(char* buffer, int size) { return int(GetWindowsDirectoryA(buffer, UINT(size))); }

int SysReadClassesRootValue(const char* key, char* buffer, long size) {
  LONG length = size;
  return RegQueryValueA(HKEY_CLASSES_ROOT, key, buffer, &length) == ERROR_SUCCESS ? 1 : 0;
}

unsigned SysWinExec(const char* commandLine) { return WinExec(commandLine, SW_SHOWNORMAL); }

uintptr_t SysFindExecutable(const char* file) {
  char program[MAX_PATH];
  return reinterpret_cast<uintptr_t>(FindExecutableA(file, nullptr, program));
}

uintptr_t SysShellExecute(WindowHandle owner, const char* verb, const char* file,
                          const char* parameters) {
  return reinterpret_cast<uintptr_t>(
      ShellExecuteA(static_cast<HWND>(owner), verb, file, parameters, nullptr, SW_SHOWNORMAL));
}

uintptr_t SysShellExecuteProcess(WindowHandle owner, const char* verb, const char* file,
                                 const char* parameters, int noUi, void** process) {
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | (noUi ? SEE_MASK_FLAG_NO_UI : 0);
  info.hwnd = static_cast<HWND>(owner);
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExA(&info);
  *process = info.hProcess;
  return reinterpret_cast<uintptr_t>(info.hInstApp);
}

unsigned SysWaitForProcess(void* process) {
  DWORD code = 0;
  WaitForSingleObject(process, INFINITE);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

int SysShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0; }

uint32_t SysTickCount() { return GetTickCount(); }

void* SysAlloc(size_t size) { return GlobalAlloc(GPTR, size); }

void SysFree(void* block) {
  if (block) GlobalFree(block);
}

static bool MessageBoxesSuppressed = false;

int SysMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) {
  if (MessageBoxesSuppressed) return 0;
  return MessageBoxA(static_cast<HWND>(owner), text, caption, style);
}

void SysSuppressMessageBoxes() { MessageBoxesSuppressed = true; }

void SysShowWaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }

void SysShowArrowCursor() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }

const char* SysCharNext(const char* text) { return CharNextA(text); }

void SysOemToAnsi(char* text, unsigned length) { OemToCharBuffA(text, text, length); }
