// The platform seam: everything the extractor asks of the operating system,
// in the extractor's own terms. Two backends implement it: win32/ (one thin
// call onto the Windows function named beside each operation, quirks
// included) and host/ (Linux, for the test tools: POSIX files, Windows paths
// mapped the way Wine maps them, message boxes recorded and answered from a
// script).
//
// The window code (dialog procedures, the Meter class, the message pump)
// talks to user32 and gdi32 directly and is not part of this seam.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef void* WindowHandle;  // HWND; null means "no owner"
typedef int FileHandle;      // HFILE
typedef uint16_t WideChar;   // WCHAR: one UTF-16 unit

const FileHandle NO_FILE = -1;  // HFILE_ERROR

// Open modes for SysOpen, as _lopen takes them.
const int OPEN_READ_DENY_WRITE = 0x20;  // OF_READ | OF_SHARE_DENY_WRITE
const int OPEN_READ_DENY_NONE = 0x40;   // OF_READ | OF_SHARE_DENY_NONE

// Seek origins, as _llseek takes them.
const int SEEK_FROM_START = 0;
const int SEEK_FROM_CURRENT = 1;
const int SEEK_FROM_END = 2;

// Message-box styles and answers (MessageBoxA's values).
const unsigned MB_OK_ONLY = 0x0;
const unsigned MB_OK_CANCEL = 0x1;
const unsigned MB_ABORT_RETRY_IGNORE = 0x2;
const unsigned MB_YES_NO_CANCEL = 0x3;
const unsigned MB_YES_NO = 0x4;
const unsigned MB_ICON_ERROR = 0x10;
const unsigned MB_ICON_QUESTION = 0x20;
const unsigned MB_DEFAULT_BUTTON2 = 0x100;
const unsigned MB_TASK_MODAL = 0x2000;

const int ANSWER_OK = 1;
const int ANSWER_CANCEL = 2;
const int ANSWER_ABORT = 3;
const int ANSWER_RETRY = 4;
const int ANSWER_IGNORE = 5;
const int ANSWER_YES = 6;
const int ANSWER_NO = 7;

// Drive types (GetDriveTypeA's values).
const unsigned DRIVE_TYPE_UNKNOWN = 0;
const unsigned DRIVE_TYPE_NO_ROOT = 1;
const unsigned DRIVE_TYPE_REMOVABLE = 2;
const unsigned DRIVE_TYPE_FIXED = 3;

const unsigned ATTRIBUTE_DIRECTORY = 0x10;
// A symbolic link or junction: FindFirstFileA reports the link itself, not
// what it points to.
const unsigned ATTRIBUTE_REPARSE_POINT = 0x400;

// Results of SysVerifyFileTrust that say the file, or the signature it
// carries, is not what the signer made.
const int32_t TRUST_RESULT_BAD_DIGEST = int32_t(0x80096010u);      // TRUST_E_BAD_DIGEST
const int32_t TRUST_RESULT_NO_SIGNATURE = int32_t(0x800B0100u);    // TRUST_E_NOSIGNATURE
const int32_t TRUST_RESULT_BAD_SIGNATURE = int32_t(0x80090006u);   // NTE_BAD_SIGNATURE
const int32_t TRUST_RESULT_BAD_HASH = int32_t(0x80091007u);        // CRYPT_E_HASH_VALUE
const int32_t TRUST_RESULT_CERT_SIGNATURE = int32_t(0x80096004u);  // TRUST_E_CERT_SIGNATURE
// CRYPT_E_ASN1_ERROR to the last CRYPT_E_ASN1_* value: the signature's
// encoding cannot be read.
const uint32_t TRUST_RESULT_ASN1_FIRST = 0x80093100u;
const uint32_t TRUST_RESULT_ASN1_LAST = 0x800931FFu;

// ---- Files (_lopen, _lcreat, _lread, _lwrite, _llseek, _lclose) ----------
// Every count is a byte count; a failed call gives -1 (NO_FILE for handles).
FileHandle SysOpen(const char* path, int mode);
FileHandle SysCreate(const char* path);  // create or truncate, normal attributes
int SysRead(FileHandle file, void* buffer, int count);
int SysWrite(FileHandle file, const void* buffer, int count);
long SysSeek(FileHandle file, long offset, int origin);  // new position or -1
void SysClose(FileHandle file);
// CreateFileA with CREATE_NEW (read and write, no sharing, normal
// attributes): a new file, never one that exists, nor the target of a link
// by that name. NO_FILE when the name is taken or the file cannot be made.
FileHandle SysCreateNew(const char* path);
// MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING): 1 when from now has the
// name to, an existing file of that name replaced; 0 on failure.
int SysReplaceFile(const char* from, const char* to);
int SysDeleteFile(const char* path);  // DeleteFileA: 1 on success

// Gives the file the DOS date and time, taken as local time, as its creation,
// access and write time (DosDateTimeToFileTime, LocalFileTimeToFileTime,
// SetFileTime). Returns 1 when the times were set, 0 when the date could not
// be converted (the file is then left as it is).
int SysSetFileDosTime(FileHandle file, unsigned dosDate, unsigned dosTime);

// ---- Names, folders and drives -------------------------------------------
// FindFirstFileA: 1 when something matches path; then its long name goes to
// foundName (capacity 260) and its attributes to *attributes (either may be
// null). 0 when nothing matches.
int SysFindFirst(const char* path, char* foundName, unsigned* attributes);
int SysMakeFolder(const char* path);        // CreateDirectoryA: 1 on success
int SysSetCurrentFolder(const char* path);  // SetCurrentDirectoryA: 1 on success
// GetCurrentDirectoryA: length of the text stored, 0 on failure or when it
// does not fit.
int SysGetCurrentFolder(char* buffer, int size);
unsigned SysDriveType(const char* root);  // GetDriveTypeA
// GetVolumeInformationA: 1 and the label (zero-terminated, cut to size) on
// success, 0 on failure.
int SysVolumeLabel(const char* root, char* label, int size);

// ---- Wide names ------------------------------------------------------------
// An entry whose name the archive marks as UTF-8 is checked, created and
// named through the wide calls, so that it keeps every character whatever
// the ANSI code page. Paths are zero-terminated UTF-16.
// MultiByteToWideChar(CP_ACP): the units stored before the terminator, -1
// when the text does not fit capacity units.
int SysAnsiToWide(const char* text, WideChar* out, int capacity);
// WideCharToMultiByte(CP_ACP) without best-fit mappings ('?' for what the
// code page lacks), cut to capacity: for showing a name in a box only.
void SysWideToAnsi(const WideChar* text, char* out, int capacity);
// CharUpperBuffW: the length units of text in upper case, in place.
void SysUpperWide(WideChar* text, int length);
int SysFindFirstWide(const WideChar* path, unsigned* attributes);  // FindFirstFileW, as SysFindFirst
int SysMakeFolderWide(const WideChar* path);                       // CreateDirectoryW: 1 on success
FileHandle SysCreateWide(const WideChar* path);                    // CreateFileW, as _lcreat opens
FileHandle SysCreateNewWide(const WideChar* path);                 // CreateFileW, as SysCreateNew
int SysReplaceFileWide(const WideChar* from, const WideChar* to);   // MoveFileExW, as SysReplaceFile
int SysDeleteFileWide(const WideChar* path);                        // DeleteFileW: 1 on success

// ---- Process --------------------------------------------------------------
// GetModuleFileNameA: length stored (cut to size - 1), 0 on failure.
int SysModuleFileName(char* buffer, int size);
unsigned SysCodePage();  // GetACP
unsigned SysVersion();   // GetVersion
void SysSetErrorMode();  // SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)
// Keeps every library loaded from now on out of the program's own folder and
// the current directory (a self-extractor typically runs from a download
// folder): SetDllDirectoryA("") and SetDefaultDllDirectories(
// LOAD_LIBRARY_SEARCH_SYSTEM32), each looked up at run time and called where
// the system has it. The first thing the main routine does; nothing on the
// host.
void SysHardenLibrarySearch();
[[noreturn]] void SysExitProcess(unsigned code);
// A system library by its bare name ("shell32.dll") from the system folder
// and nowhere else, so that one of that name planted beside the program or
// in the current directory is never loaded in its place:
// LoadLibraryExA(LOAD_LIBRARY_SEARCH_SYSTEM32) where the system has it,
// else LoadLibraryA on the full path. The module (an HMODULE), or null.
void* SysLoadSystemLibrary(const char* fileName);
// WinVerifyTrust(WINTRUST_ACTION_GENERIC_VERIFY_V2) on the file's
// Authenticode signature: no user interface, no revocation check, nothing
// fetched from the network. wintrust.dll is loaded from the system folder
// only, for the call, and unloaded again. 1 and the call's result in
// *result (0 when the signature matches the file and its chain is trusted;
// otherwise an HRESULT such as TRUST_RESULT_BAD_DIGEST); 0 when the library
// or the function cannot be had and nothing was checked.
int SysVerifyFileTrust(const char* path, int32_t* result);
// A 32-bit value another process cannot foresee: RtlGenRandom
// (advapi32's SystemFunction036, looked up at run time) where the system has
// it, else the performance counter mixed with the process id and the tick
// count.
uint32_t SysRandom();
// GetEnvironmentVariableA: length of the value when it fits into size bytes;
// the size it needs (terminator included) when it does not; 0 when unset.
int SysGetEnv(const char* name, char* buffer, int size);
// GetWindowsDirectoryA: same result convention as SysGetEnv.
int SysWindowsFolder(char* buffer, int size);
// RegQueryValueA on HKEY_CLASSES_ROOT: 1 and the default value of the key
// (zero-terminated, at most size bytes) on success, 0 otherwise.
int SysReadClassesRootValue(const char* key, char* buffer, long size);

// ---- Starting programs ----------------------------------------------------
unsigned SysWinExec(const char* commandLine);  // WinExec(SW_SHOWNORMAL)
// FindExecutableA (file, no directory); only the result code is returned.
uintptr_t SysFindExecutable(const char* file);
// ShellExecuteA(owner, verb or null, file, parameters or null, no folder,
// SW_SHOWNORMAL); the result code.
uintptr_t SysShellExecute(WindowHandle owner, const char* verb, const char* file,
                          const char* parameters);
// The same through ShellExecuteExA with a process handle kept
// (SEE_MASK_NOCLOSEPROCESS, and SEE_MASK_FLAG_NO_UI with noUi): the result
// code (hInstApp); *process is the started process, or null when the shell
// started none of its own.
uintptr_t SysShellExecuteProcess(WindowHandle owner, const char* verb, const char* file,
                                 const char* parameters, int noUi, void** process);
// Waits for the process to end, closes its handle and returns its exit code
// (WaitForSingleObject, GetExitCodeProcess, CloseHandle).
unsigned SysWaitForProcess(void* process);
int SysShiftHeld();  // high bit of GetKeyState(VK_SHIFT)
// GetTickCount: milliseconds since the system started, wrapping at 2^32.
uint32_t SysTickCount();

// ---- Memory (zero-filled blocks) -----------------------------------------
void* SysAlloc(size_t size);  // null when there is no memory
void SysFree(void* block);    // null is allowed

// ---- User ------------------------------------------------------------------
int SysMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned style);
// From now on no message box appears: SysMessageBox returns 0 at once, as
// MessageBoxA does when it cannot show one (silent mode's last guard).
void SysSuppressMessageBoxes();
void SysShowWaitCursor();
void SysShowArrowCursor();
// CharNextA over the ANSI code page.
const char* SysCharNext(const char* text);
// OemToCharBuffA, in place.
void SysOemToAnsi(char* text, unsigned length);
