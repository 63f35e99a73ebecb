// The host backend's own state and its path translation, shared by the
// files that make up the backend: the test's controls and its script of
// answers (host_control.cpp), the translation of Windows paths onto host
// folders (host_paths.cpp) and the calls of the seam (platform_host.cpp).
// Nothing outside src/platform/host includes this.
#pragma once

#include <setjmp.h>
#include <stdio.h>
#include <stdint.h>
#include <sys/stat.h>

#include <deque>
#include <locale.h>

#include <map>
#include <string>
#include <vector>

namespace host_backend {

struct Drive {
  std::string folder;
  unsigned type;
};

// What has been read ahead of the program from a file it opened for
// reading: the bytes from the file position start, and how far into them
// the program has read.
struct ReadAhead {
  std::vector<char> bytes;
  long long start = 0;
  size_t length = 0;
  size_t next = 0;
};

struct HostState {
  std::map<char, Drive> drives;
  std::string uncRoot;
  std::string modulePath = "C:\\zsfx.exe";
  std::string currentFolder = "C:\\";
  std::map<std::string, std::string> environment;
  unsigned codePage = 1252;
  unsigned version = 0x1DB10106;  // 6.1
  std::string windowsFolder = "C:\\windows";
  std::map<std::string, std::string> registry;
  bool shiftHeld = false;
  unsigned commandExitCode = 0;
  bool boxesSuppressed = false;
  std::deque<int> answers;
  void (*boxHook)(int) = nullptr;
  int boxCount = 0;
  int patience = 0;
  int allocationsToFailure = 0;
  size_t failingSize = 0;
  long long writeLimit = -1;
  long long tickCount = -1;
  bool trustScripted = false;  // else SysVerifyFileTrust finds no wintrust.dll
  int32_t trustResult = 0;
  std::deque<uint32_t> randomValues;
  jmp_buf* exitPoint = nullptr;
  std::map<int, ReadAhead> readAhead;  // by file descriptor
  // Set while a wide call is made: its path is UTF-8 already, not ANSI.
  bool pathsInUtf8 = false;
  std::vector<std::string> transcript;
  FILE* echo = nullptr;
};

// The one state of the host machine, reset by HostReset.
HostState& State();

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The absolute Windows form of path, relative names taken from the current
// folder.
std::string AbsoluteWindowsPath(const std::string& path);
// What the translation of a path found out on the way.
struct PathStatus {
  bool found = false;      // the path leads somewhere: info is its status
  struct stat info = {};
  bool missing = false;    // its folder holds nothing by its last name, in any case, links included
  bool linkKnown = false;  // the last component was looked at itself:
  bool isLink = false;     // whether it is a symbolic link
};

// The host path of a Windows path, or "" when its drive is not mapped; what
// was found out about it on the way goes to *status.
std::string Translate(const char* windowsPath, PathStatus* status = nullptr);
// Adds a file or folder the program has just created to its folder's names.
void NoteCreated(const std::string& path, bool isFolder = false);
// Forgets every folder listing read so far.
void ForgetFolderNames();

// Appends code point c to out in UTF-8.
void AppendUtf8(std::string& out, unsigned long c);
// The C.UTF-8 locale, whose case mappings are Unicode's simple ones (as
// Windows folds names); null where the host lacks it.
locale_t UnicodeLocale();

}  // namespace host_backend
