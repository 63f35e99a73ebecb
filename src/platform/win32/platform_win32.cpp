// The seam's Windows backend: each operation is one call onto the Windows
// function the extractor is written against, with that call's conventions
// (HFILE_ERROR, _llseek's reported position, GetEnvironmentVariableA's
// result) passed through unchanged.
#include <windows.h>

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
