// The seam's wide-name calls on Windows: the W twins of the ANSI calls in
// platform_win32.cpp, for entries whose names are marked UTF-8.
#include <windows.h>

#include "platform/platform.h"

static LPCWSTR Wide(const WideChar* text) { return reinterpret_cast<LPCWSTR>(text); }

int SysAnsiToWide(const char* text, WideChar* out, int capacity) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<LPWSTR>(out), capacity);
  return n > 0 ? n - 1 : -1;
}

void SysWideToAnsi(const WideChar* text, char* out, int capacity) {
  if (capacity <= 0) return;
  // Best fit would show U+FF0F as '/': a box must not show a name as a path
  // it is not. A UTF-8 system code page takes no such flags.
  if (!WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide(text), -1, out, capacity, "?", nullptr) &&
      GetLastError() == ERROR_INVALID_PARAMETER) {
    WideCharToMultiByte(CP_ACP, 0, Wide(text), -1, out, capacity, nullptr, nullptr);
  }
  out[capacity - 1] = '\0';  // a cut text comes back unterminated
}

void SysUpperWide(WideChar* text, int length) { CharUpperBuffW(reinterpret_cast<LPWSTR>(text), DWORD(length)); }

int SysFindFirstWide(const WideChar* path, unsigned* attributes) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(path), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  if (attributes) *attributes = found.dwFileAttributes;
  return 1;
}

int SysMakeFolderWide(const WideChar* path) { return CreateDirectoryW(Wide(path), nullptr) ? 1 : 0; }

// The handle is the file's HFILE, as _lcreat's is: _lwrite and _lclose take it.
FileHandle SysCreateWide(const WideChar* path) {
  HANDLE file = CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? NO_FILE : FileHandle(reinterpret_cast<INT_PTR>(file));
}

FileHandle SysCreateNewWide(const WideChar* path) {
  HANDLE file = CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? NO_FILE : FileHandle(reinterpret_cast<INT_PTR>(file));
}

int SysReplaceFileWide(const WideChar* from, const WideChar* to) {
  return MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING) ? 1 : 0;
}

int SysDeleteFileWide(const WideChar* path) { return DeleteFileW(Wide(path)) ? 1 : 0; }
