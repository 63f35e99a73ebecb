// The seam's host backend: each call the program makes of the system, done
// on the host. Files are POSIX files under the folders the Windows paths
// translate to (host_paths.cpp); volume labels come from a .windows-label
// file at a drive's root; the environment, the registry and the programs
// started are the test's, not the machine's (host_control.cpp), and so are
// the faults a test injects into allocation and writing.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <random>

#include "platform/host/host_platform.h"
#include "platform/host/host_state.h"
#include "platform/platform.h"

using namespace host_backend;

// ---- Files -------------------------------------------------------------------

// A file opened for reading is read ahead in pieces of this size: the
// program reads its archive a record's field or a 2,048-byte block at a
// time and asks for its position between reads, which the piece in memory
// answers without a call to the system. A file opened for reading is never
// written by the program.
const size_t READ_AHEAD_SIZE = 256 * 1024;

FileHandle SysOpen(const char* path, int mode) {
  std::string file = Translate(path);
  if (file.empty()) return NO_FILE;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NO_FILE;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return NO_FILE;
  }
  State().readAhead[fd] = ReadAhead();
  return fd;
}

// Reads up to count bytes at the file's position; the count read, -1 on an
// error.
static int ReadFile(int fd, char* buffer, size_t count) {
  size_t total = 0;
  while (total < count) {
    ssize_t got = read(fd, buffer + total, count - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += size_t(got);
  }
  return int(total);
}

// Creates the file behind a Windows path with the given open flags, and
// adds it to its folder's names.
static FileHandle CreateFile(const char* path, int flags) {
  std::string file = Translate(path);
  if (file.empty()) return NO_FILE;
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | flags, 0644);
  if (fd < 0) return NO_FILE;
  NoteCreated(file);
  return fd;
}

FileHandle SysCreate(const char* path) { return CreateFile(path, O_TRUNC); }

// O_EXCL refuses any existing name, a symbolic link (even a dangling one)
// included, as CREATE_NEW does.
FileHandle SysCreateNew(const char* path) { return CreateFile(path, O_EXCL); }

int SysReplaceFile(const char* from, const char* to) {
  std::string source = Translate(from), target = Translate(to);
  struct stat info;
  // MoveFileExA does not replace a folder.
  if (source.empty() || target.empty() || (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
    return 0;
  if (rename(source.c_str(), target.c_str()) != 0) return 0;
  NoteCreated(target);
  return 1;
}

int SysDeleteFile(const char* path) {
  std::string file = Translate(path);
  return !file.empty() && unlink(file.c_str()) == 0 ? 1 : 0;
}

int SysRead(FileHandle file, void* buffer, int count) {
  if (file < 0 || count < 0) return -1;
  auto ahead = State().readAhead.find(file);
  if (ahead == State().readAhead.end()) return ReadFile(file, static_cast<char*>(buffer), size_t(count));
  ReadAhead& a = ahead->second;
  char* out = static_cast<char*>(buffer);
  size_t total = 0, wanted = size_t(count);
  while (total < wanted) {
    if (a.next == a.length) {
      // The piece is used up: the next one starts where it ended.
      if (a.bytes.empty()) a.bytes.resize(READ_AHEAD_SIZE);
      int got = ReadFile(file, a.bytes.data(), a.bytes.size());
      if (got < 0) return -1;
      a.start += (long long)a.length;
      a.length = size_t(got);
      a.next = 0;
      if (got == 0) break;
    }
    size_t n = std::min(wanted - total, a.length - a.next);
    memcpy(out + total, a.bytes.data() + a.next, n);
    a.next += n;
    total += n;
  }
  return int(total);
}

int SysWrite(FileHandle file, const void* buffer, int count) {
  if (file < 0 || count < 0) return -1;
  long long& limit = State().writeLimit;
  int allowed = count;
  if (limit >= 0 && limit < count) allowed = int(limit);
  int total = 0;
  while (total < allowed) {
    ssize_t put = write(file, static_cast<const char*>(buffer) + total, size_t(allowed - total));
    if (put < 0) {
      if (errno == EINTR) continue;
      return total ? total : -1;
    }
    total += int(put);
  }
  if (limit >= 0) limit -= total;
  return total;
}

long SysSeek(FileHandle file, long offset, int origin) {
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (file < 0 || origin < 0 || origin > 2) return -1;
  auto ahead = State().readAhead.find(file);
  if (ahead == State().readAhead.end() || origin == SEEK_FROM_END) {
    off_t position = lseek(file, offset, whence[origin]);
    if (position >= 0 && ahead != State().readAhead.end()) {
      ahead->second.start = (long long)position;
      ahead->second.length = ahead->second.next = 0;
    }
    return position < 0 ? -1 : long(position);
  }
  // The position the program sees is where its reads have got to in the
  // piece read ahead; a target inside the piece needs no call.
  ReadAhead& a = ahead->second;
  long long target = offset;
  if (origin == SEEK_FROM_CURRENT) target += a.start + (long long)a.next;
  if (target < 0) return -1;
  if (target >= a.start && target <= a.start + (long long)a.length) {
    a.next = size_t(target - a.start);
    return long(target);
  }
  off_t position = lseek(file, off_t(target), SEEK_SET);
  if (position < 0) return -1;
  a.start = (long long)position;
  a.length = a.next = 0;
  return long(position);
}

void SysClose(FileHandle file) {
  if (file < 0) return;
  State().readAhead.erase(file);
  close(file);
}

int SysSetFileDosTime(FileHandle file, unsigned dosDate, unsigned dosTime) {
  static const int monthLength[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  struct tm t = {};
  t.tm_sec = int(dosTime & 0x1F) * 2;
  t.tm_min = int((dosTime >> 5) & 0x3F);
  t.tm_hour = int(dosTime >> 11);
  t.tm_mday = int(dosDate & 0x1F);
  t.tm_mon = int((dosDate >> 5) & 0xF) - 1;
  t.tm_year = int(dosDate >> 9) + 80;
  int year = t.tm_year + 1900;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (t.tm_sec > 59 || t.tm_min > 59 || t.tm_hour > 23 || t.tm_mon < 0 || t.tm_mon > 11 ||
      t.tm_mday < 1 || t.tm_mday > monthLength[t.tm_mon] || (t.tm_mon == 1 && !leap && t.tm_mday > 28))
    return 0;
  t.tm_isdst = -1;
  time_t when = mktime(&t);
  if (when == time_t(-1)) return 0;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(file, times);
  return 1;
}

// ---- Names, folders and drives -----------------------------------------------

int SysFindFirst(const char* path, char* foundName, unsigned* attributes) {
  size_t n = strlen(path);
  if (n == 0 || IsSeparator(path[n - 1]) || (n == 2 && path[1] == ':')) return 0;
  PathStatus status;
  std::string file = Translate(path, &status);
  if (file.empty() || status.missing) return 0;
  // The last component is reported as itself, as FindFirstFileA does: a
  // symbolic link is a reparse point (with the directory bit when it leads
  // to a folder), and a dangling one is found too.
  struct stat link;
  bool isLink = status.linkKnown ? status.isLink : lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  struct stat info = status.info;
  bool resolved = status.found || stat(file.c_str(), &info) == 0;  // info is what it leads to
  if (!resolved && !isLink) return 0;
  if (foundName) {
    std::string name = file.substr(file.find_last_of('/') + 1);
    strncpy(foundName, name.c_str(), 259);
    foundName[259] = 0;
  }
  if (attributes) {
    bool folder = resolved && S_ISDIR(info.st_mode);
    if (isLink) *attributes = ATTRIBUTE_REPARSE_POINT | (folder ? ATTRIBUTE_DIRECTORY : 0);
    else *attributes = folder ? ATTRIBUTE_DIRECTORY : 0x80;
  }
  return 1;
}

int SysMakeFolder(const char* path) {
  std::string folder = Translate(path);
  if (folder.empty() || mkdir(folder.c_str(), 0755) != 0) return 0;
  NoteCreated(folder, true);
  return 1;
}

int SysSetCurrentFolder(const char* path) {
  std::string folder = Translate(path);
  struct stat info;
  if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  State().currentFolder = AbsoluteWindowsPath(path);
  return 1;
}

int SysGetCurrentFolder(char* buffer, int size) {
  const std::string& current = State().currentFolder;
  if (int(current.size()) + 1 > size) return 0;
  memcpy(buffer, current.c_str(), current.size() + 1);
  return int(current.size());
}

unsigned SysDriveType(const char* root) {
  if (root[0] && root[1] == ':') {
    auto drive = State().drives.find(Lower(root[0]));
    return drive == State().drives.end() ? DRIVE_TYPE_NO_ROOT : drive->second.type;
  }
  if (IsSeparator(root[0]) && IsSeparator(root[1]) && !State().uncRoot.empty()) return HOST_DRIVE_REMOTE;
  return DRIVE_TYPE_NO_ROOT;
}

int SysVolumeLabel(const char* root, char* label, int size) {
  if (!root[0] || root[1] != ':') return 0;
  auto drive = State().drives.find(Lower(root[0]));
  if (drive == State().drives.end() || size <= 0) return 0;
  std::string text;
  std::ifstream in(drive->second.folder + "/.windows-label");
  if (in) std::getline(in, text);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  strncpy(label, text.c_str(), size_t(size - 1));
  label[size - 1] = 0;
  return 1;
}

// ---- Process -----------------------------------------------------------------

int SysModuleFileName(char* buffer, int size) {
  if (size <= 0) return 0;
  strncpy(buffer, State().modulePath.c_str(), size_t(size - 1));
  buffer[size - 1] = 0;
  return int(strlen(buffer));
}

unsigned SysCodePage() { return State().codePage; }
unsigned SysVersion() { return State().version; }
void SysSetErrorMode() {}
void SysHardenLibrarySearch() {}

// The host front end loads no Windows library.
void* SysLoadSystemLibrary(const char*) { return nullptr; }

int SysVerifyFileTrust(const char* path, int32_t* result) {
  HostState& s = State();
  char verdict[32];
  if (s.trustScripted) snprintf(verdict, sizeof verdict, "0x%08x", unsigned(s.trustResult));
  HostRecord("trust " + HostQuote(path) + " -> " + (s.trustScripted ? verdict : "unavailable"));
  if (!s.trustScripted) return 0;
  *result = s.trustResult;
  return 1;
}

uint32_t SysRandom() {
  HostState& s = State();
  if (!s.randomValues.empty()) {
    uint32_t value = s.randomValues.front();
    s.randomValues.pop_front();
    return value;
  }
  static std::random_device device;
  return uint32_t(device());
}

void SysExitProcess(unsigned code) {
  HostRecord("exit " + std::to_string(code));
  if (State().exitPoint) longjmp(*State().exitPoint, int(code) + 1);
  exit(int(code));
}

static int CopyOut(const std::string& value, char* buffer, int size) {
  if (int(value.size()) + 1 > size) return int(value.size()) + 1;
  memcpy(buffer, value.c_str(), value.size() + 1);
  return int(value.size());
}

int SysGetEnv(const char* name, char* buffer, int size) {
  auto found = State().environment.find(name);
  if (found == State().environment.end()) return 0;
  return CopyOut(found->second, buffer, size);
}

int SysWindowsFolder(char* buffer, int size) { return CopyOut(State().windowsFolder, buffer, size); }

int SysReadClassesRootValue(const char* key, char* buffer, long size) {
  auto found = State().registry.find(key);
  if (found == State().registry.end() || size <= 0) return 0;
  strncpy(buffer, found->second.c_str(), size_t(size - 1));
  buffer[size - 1] = 0;
  return 1;
}

// ---- Starting programs ---------------------------------------------------------

unsigned SysWinExec(const char* commandLine) {
  HostRecord("exec " + HostQuote(commandLine));
  return 33;
}

uintptr_t SysFindExecutable(const char* file) {
  std::string path = Translate(file);
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return 2;  // file not found
  std::string name = file;
  std::string extension = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  for (char& c : extension) c = Lower(c);
  if (extension == ".exe" || extension == ".bat" || extension == ".com" || extension == ".txt") return 42;
  return 31;  // no association
}

uintptr_t SysShellExecute(WindowHandle owner, const char* verb, const char* file, const char* parameters) {
  HostRecord(std::string("shell verb=") + (verb ? HostQuote(verb) : "none") + " file=" + HostQuote(file) +
             " parameters=" + (parameters ? HostQuote(parameters) : "none") + " folder=" +
             HostQuote(State().currentFolder.c_str()));
  return 42;
}

uintptr_t SysShellExecuteProcess(WindowHandle owner, const char* verb, const char* file,
                                 const char* parameters, int noUi, void** process) {
  uintptr_t started = SysShellExecute(owner, verb, file, parameters);
  HostRecord(std::string("  with its process") + (noUi ? ", no error UI" : ""));
  *process = &State().commandExitCode;  // stands for the started process
  return started;
}

unsigned SysWaitForProcess(void* process) {
  unsigned code = *static_cast<unsigned*>(process);
  HostRecord("waited for the command: exit " + std::to_string(code));
  return code;
}

int SysShiftHeld() { return State().shiftHeld ? 1 : 0; }

uint32_t SysTickCount() {
  if (State().tickCount >= 0) return uint32_t(State().tickCount);
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint32_t(now.tv_sec * 1000u + now.tv_nsec / 1000000);
}

// ---- Memory ------------------------------------------------------------------

void* SysAlloc(size_t size) {
  int& countdown = State().allocationsToFailure;
  if (countdown > 0 && --countdown == 0) return nullptr;
  if (State().failingSize && size == State().failingSize) return nullptr;
  return calloc(1, size ? size : 1);
}

void SysFree(void* block) { free(block); }

// ---- User ----------------------------------------------------------------------

void SysShowWaitCursor() {}
void SysShowArrowCursor() {}

const char* SysCharNext(const char* text) {
  if (!*text) return text;
  unsigned char lead = static_cast<unsigned char>(*text);
  bool isLead = false;
  switch (State().codePage) {
    case 932: isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC); break;
    case 936: case 949: case 950: isLead = lead >= 0x81 && lead <= 0xFE; break;
  }
  if (isLead && text[1]) return text + 2;
  return text + 1;
}

void SysOemToAnsi(char* text, unsigned length) {}
