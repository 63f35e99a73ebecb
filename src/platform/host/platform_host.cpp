// The seam's host backend. The extractor's Windows paths are mapped onto
// host folders the way Wine maps them: a drive letter stands for a folder,
// UNC paths live under one folder, separators are turned round, and "." and
// ".." never climb above a drive's root. Volume labels come from a
// .windows-label file at a drive's root. Message boxes are recorded in the
// transcript and answered from a script; the environment, the registry and
// the programs started are the test's, not the machine's.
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

#include <deque>
#include <fstream>
#include <map>

#include "platform/host/host_platform.h"
#include "platform/platform.h"

namespace {

struct Drive {
  std::string folder;
  unsigned type;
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
  jmp_buf* exitPoint = nullptr;
  std::vector<std::string> transcript;
  FILE* echo = nullptr;
};

HostState& State() {
  static HostState state;
  return state;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits rest into components, dropping "." and empty ones and letting ".."
// take back one component but never the root.
std::string NormalisedTail(const std::string& rest) {
  std::vector<std::string> parts;
  std::string part;
  auto take = [&]() {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : rest) {
    if (IsSeparator(c)) take();
    else part += c;
  }
  take();
  std::string out;
  for (auto& p : parts) out += "/" + p;
  return out;
}

// The names in a folder, folded to lower case, as last read; trusted while
// the folder's modification time is the one seen then. Names the program
// creates itself are added as it creates them, so that extracting many
// files into one folder does not read the folder again for each.
struct FolderNames {
  struct timespec modified;
  std::map<std::string, std::string> byFoldedName;
};

std::map<std::string, FolderNames>& FolderCache() {
  static std::map<std::string, FolderNames> cache;
  return cache;
}

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = Lower(c);
  return folded;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The name in folder that equals name without regard to case, or "".
std::string FindWithoutCase(const std::string& folder, const std::string& name) {
  struct stat info;
  if (stat(folder.empty() ? "/" : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  FolderNames& names = FolderCache()[folder];
  if (!SameTime(names.modified, info.st_mtim) || names.byFoldedName.empty()) {
    names.byFoldedName.clear();
    names.modified = info.st_mtim;
    if (DIR* dir = opendir(folder.empty() ? "/" : folder.c_str())) {
      while (dirent* entry = readdir(dir)) names.byFoldedName.emplace(Folded(entry->d_name), entry->d_name);
      closedir(dir);
    }
  }
  auto found = names.byFoldedName.find(Folded(name));
  return found == names.byFoldedName.end() ? "" : found->second;
}

// Adds a file or folder the program has just created to its folder's names.
void NoteCreated(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  std::string folder = path.substr(0, slash);
  auto cached = FolderCache().find(folder);
  if (cached == FolderCache().end()) return;
  struct stat info;
  if (stat(folder.empty() ? "/" : folder.c_str(), &info) != 0) {
    FolderCache().erase(cached);
    return;
  }
  std::string name = path.substr(slash + 1);
  cached->second.byFoldedName.emplace(Folded(name), name);
  cached->second.modified = info.st_mtim;
}

// Windows names are not case-sensitive: a component that does not exist as
// written is looked up without regard to case, as Wine does.
// When the path exists as written (the common case), *info receives its
// status and *found is set, which spares the caller a second look.
std::string MatchCase(const std::string& folder, const std::string& tail, struct stat* info,
                      bool* found) {
  struct stat whole;
  if (stat((folder + tail).c_str(), &whole) == 0) {
    if (info) *info = whole;
    if (found) *found = true;
    return folder + tail;
  }
  std::string path = folder;
  size_t start = 1;
  while (start <= tail.size()) {
    size_t end = tail.find('/', start);
    if (end == std::string::npos) end = tail.size();
    std::string part = tail.substr(start, end - start);
    struct stat info;
    if (lstat((path + "/" + part).c_str(), &info) != 0) {
      std::string found = FindWithoutCase(path, part);
      if (!found.empty()) part = found;
    }
    path += "/" + part;
    start = end + 1;
  }
  return path;
}

// The absolute Windows form of path, relative names taken from the current
// folder.
std::string AbsoluteWindowsPath(const std::string& path) {
  const std::string& current = State().currentFolder;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return path;
  if (path.size() >= 2 && path[1] == ':') {
    if (path.size() >= 3 && IsSeparator(path[2])) return path;
    return path.substr(0, 2) + "\\" + path.substr(2);  // "C:x" is taken from the root
  }
  if (!path.empty() && IsSeparator(path[0])) {
    if (current.size() >= 2 && current[1] == ':') return current.substr(0, 2) + path;
    return path;
  }
  std::string base = current;
  if (!base.empty() && !IsSeparator(base.back())) base += "\\";
  return base + path;
}

std::string Translate(const char* windowsPath, struct stat* info = nullptr, bool* found = nullptr) {
  if (found) *found = false;
  std::string path = AbsoluteWindowsPath(windowsPath);
  HostState& s = State();
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    if (s.uncRoot.empty()) return "";
    return MatchCase(s.uncRoot, NormalisedTail(path.substr(2)), info, found);
  }
  if (path.size() >= 2 && path[1] == ':') {
    auto drive = s.drives.find(Lower(path[0]));
    if (drive == s.drives.end()) return "";
    std::string tail = NormalisedTail(path.substr(2));
    return tail.empty() ? drive->second.folder + "/" : MatchCase(drive->second.folder, tail, info, found);
  }
  return "";
}

const char* ButtonsName(unsigned style) {
  switch (style & 0xF) {
    case MB_OK_ONLY: return "ok";
    case MB_OK_CANCEL: return "okcancel";
    case MB_ABORT_RETRY_IGNORE: return "abortretryignore";
    case MB_YES_NO_CANCEL: return "yesnocancel";
    case MB_YES_NO: return "yesno";
    default: return "other";
  }
}

const char* IconName(unsigned style) {
  switch (style & 0xF0) {
    case 0: return "none";
    case MB_ICON_ERROR: return "error";
    case MB_ICON_QUESTION: return "question";
    case 0x30: return "warning";
    case 0x40: return "information";
    default: return "other";
  }
}

const char* AnswerName(int answer) {
  static const char* names[] = {"?", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  return (answer >= 1 && answer <= 7) ? names[answer] : "?";
}

int GivingUpAnswer(unsigned style) {
  static const int answer[] = {ANSWER_OK, ANSWER_CANCEL, ANSWER_ABORT, ANSWER_CANCEL, ANSWER_NO};
  unsigned buttons = style & 0xF;
  return buttons > 4 ? ANSWER_CANCEL : answer[buttons];
}

int DefaultAnswer(unsigned style) {
  static const int first[] = {ANSWER_OK, ANSWER_OK, ANSWER_ABORT, ANSWER_YES, ANSWER_YES};
  static const int second[] = {ANSWER_OK, ANSWER_CANCEL, ANSWER_RETRY, ANSWER_NO, ANSWER_NO};
  unsigned buttons = style & 0xF;
  if (buttons > 4) return ANSWER_OK;
  return (style & 0xF00) == MB_DEFAULT_BUTTON2 ? second[buttons] : first[buttons];
}

}  // namespace

// ---- Control -----------------------------------------------------------------

void HostReset() {
  FolderCache().clear();
  FILE* echo = State().echo;
  State() = HostState();
  State().echo = echo;
}

void HostMapDrive(char letter, const std::string& folder, unsigned type) {
  State().drives[Lower(letter)] = Drive{folder, type};
}
void HostSetUncRoot(const std::string& folder) { State().uncRoot = folder; }
void HostSetModulePath(const std::string& windowsPath) { State().modulePath = windowsPath; }
void HostSetCurrentFolder(const std::string& windowsPath) { State().currentFolder = windowsPath; }
std::string HostPathOf(const std::string& windowsPath) { return Translate(windowsPath.c_str()); }
void HostSetEnv(const std::string& name, const std::string& value) { State().environment[name] = value; }
void HostSetCodePage(unsigned codePage) { State().codePage = codePage; }
void HostSetVersion(unsigned version) { State().version = version; }
void HostSetWindowsFolder(const std::string& windowsPath) { State().windowsFolder = windowsPath; }
void HostSetRegistryValue(const std::string& key, const std::string& value) { State().registry[key] = value; }
void HostSetShiftHeld(bool held) { State().shiftHeld = held; }
void HostSetCommandExitCode(unsigned code) { State().commandExitCode = code; }
void HostQueueAnswer(int answer) { State().answers.push_back(answer); }
int HostAnswersLeft() { return int(State().answers.size()); }
void HostSetBoxHook(void (*hook)(int)) { State().boxHook = hook; }
void HostSetPatience(int boxes) { State().patience = boxes; }
void HostFailAllocation(int nth) { State().allocationsToFailure = nth; }
void HostFailAllocationOfSize(size_t size) { State().failingSize = size; }
void HostSetWriteLimit(long long bytes) { State().writeLimit = bytes; }
void HostSetTickCount(long long ms) { State().tickCount = ms; }
void HostSetExitPoint(jmp_buf* point) { State().exitPoint = point; }
const std::vector<std::string>& HostTranscript() { return State().transcript; }
void HostSetEcho(FILE* echo) { State().echo = echo; }

int HostAnswerNamed(const std::string& name) {
  for (int a = 1; a <= 7; a++)
    if (name == AnswerName(a)) return a;
  return 0;
}

void HostRecord(const std::string& line) {
  State().transcript.push_back(line);
  if (State().echo) {
    fprintf(State().echo, "%s\n", line.c_str());
    fflush(State().echo);
  }
}

std::string HostQuote(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p; p++) {
    if (*p == '\n') out += "\\n";
    else if (*p == '"' || *p == '\\') out += std::string("\\") + *p;
    else out += *p;
  }
  return out + "\"";
}

// ---- Files -------------------------------------------------------------------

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
  return fd;
}

FileHandle SysCreate(const char* path) {
  std::string file = Translate(path);
  if (file.empty()) return NO_FILE;
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return NO_FILE;
  NoteCreated(file);
  return fd;
}

FileHandle SysCreateNew(const char* path) {
  std::string file = Translate(path);
  if (file.empty()) return NO_FILE;
  // O_EXCL refuses any existing name, a symbolic link (even a dangling one)
  // included, as CREATE_NEW does.
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return NO_FILE;
  NoteCreated(file);
  return fd;
}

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
  int total = 0;
  while (total < count) {
    ssize_t got = read(file, static_cast<char*>(buffer) + total, size_t(count - total));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += int(got);
  }
  return total;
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
  off_t position = lseek(file, offset, whence[origin]);
  return position < 0 ? -1 : long(position);
}

void SysClose(FileHandle file) {
  if (file >= 0) close(file);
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
  struct stat info;
  bool found;
  std::string file = Translate(path, &info, &found);
  // The last component is reported as itself, as FindFirstFileA does: a
  // symbolic link is a reparse point (with the directory bit when it leads
  // to a folder), and a dangling one is found too.
  struct stat link;
  bool isLink = !file.empty() && lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  if (!found && !isLink && (file.empty() || stat(file.c_str(), &info) != 0)) return 0;
  if (foundName) {
    std::string name = file.substr(file.find_last_of('/') + 1);
    strncpy(foundName, name.c_str(), 259);
    foundName[259] = 0;
  }
  if (attributes) {
    bool folder = (found || stat(file.c_str(), &info) == 0) && S_ISDIR(info.st_mode);
    if (isLink) *attributes = ATTRIBUTE_REPARSE_POINT | (folder ? ATTRIBUTE_DIRECTORY : 0);
    else *attributes = folder ? ATTRIBUTE_DIRECTORY : 0x80;
  }
  return 1;
}

int SysMakeFolder(const char* path) {
  std::string folder = Translate(path);
  if (folder.empty() || mkdir(folder.c_str(), 0755) != 0) return 0;
  NoteCreated(folder);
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

int SysMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) {
  HostState& s = State();
  int number = ++s.boxCount;
  std::string line = "box caption=" + HostQuote(caption) + " text=" + HostQuote(text) +
                     " buttons=" + ButtonsName(style) + " icon=" + IconName(style) +
                     " owner=" + (owner ? "main" : "none");
  if (style & MB_TASK_MODAL) line += " taskmodal";
  if (s.boxesSuppressed) {
    // Recorded, so that a test sees the box that silent mode kept back.
    HostRecord(line + " -> suppressed");
    return 0;
  }
  if (s.boxHook) s.boxHook(number);
  int answer;
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.pop_front();
    line += std::string(" -> ") + AnswerName(answer);
  } else if (s.patience && number > s.patience) {
    answer = GivingUpAnswer(style);
    line += std::string(" -> ") + AnswerName(answer) + " (giving up)";
  } else {
    answer = DefaultAnswer(style);
    line += std::string(" -> ") + AnswerName(answer) + " (default)";
  }
  HostRecord(line);
  return answer;
}

void SysSuppressMessageBoxes() { State().boxesSuppressed = true; }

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
