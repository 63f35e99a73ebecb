// The host backend's translation of the extractor's Windows paths onto host
// folders, the way Wine maps them: a drive letter stands for a folder, UNC
// paths live under one folder, separators are turned round, and "." and ".."
// never climb above a drive's root. Names are found without regard to case,
// through a cache of folder listings.
#include <dirent.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/host_state.h"

namespace host_backend {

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
// folderInfo, when given, is the folder's status just read.
std::string FindWithoutCase(const std::string& folder, const std::string& name,
                            const struct stat* folderInfo = nullptr) {
  struct stat info;
  if (folderInfo) info = *folderInfo;
  else if (stat(folder.empty() ? "/" : folder.c_str(), &info) != 0) return "";
  if (!S_ISDIR(info.st_mode)) return "";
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
// status and *found is set, which spares the caller a second look. When
// nothing by its last name exists in its folder, in any case, not even a
// dangling link, *missing is set.
std::string MatchCase(const std::string& folder, const std::string& tail, struct stat* info,
                      bool* found, bool* missing) {
  struct stat whole;
  if (stat((folder + tail).c_str(), &whole) == 0) {
    if (info) *info = whole;
    if (found) *found = true;
    return folder + tail;
  }
  // A name about to be made in a folder that exists as written (every file
  // extracted into a known folder) needs only its last component looked
  // up: every folder on the way was found as written.
  std::string path = folder;
  size_t start = 1;
  struct stat parent;
  const struct stat* parentInfo = nullptr;
  size_t last = tail.rfind('/');
  if (last != std::string::npos && last > 0 && stat((folder + tail.substr(0, last)).c_str(), &parent) == 0 &&
      S_ISDIR(parent.st_mode)) {
    path = folder + tail.substr(0, last);
    start = last + 1;
    parentInfo = &parent;
  }
  while (start <= tail.size()) {
    size_t end = tail.find('/', start);
    if (end == std::string::npos) end = tail.size();
    std::string part = tail.substr(start, end - start);
    bool isLast = end == tail.size();
    struct stat info;
    if (lstat((path + "/" + part).c_str(), &info) != 0) {
      std::string found = FindWithoutCase(path, part, isLast ? parentInfo : nullptr);
      if (!found.empty()) part = found;
      else if (isLast && missing) *missing = true;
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

std::string Translate(const char* windowsPath, struct stat* info, bool* found, bool* missing) {
  if (found) *found = false;
  if (missing) *missing = false;
  std::string path = AbsoluteWindowsPath(windowsPath);
  HostState& s = State();
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    if (s.uncRoot.empty()) return "";
    return MatchCase(s.uncRoot, NormalisedTail(path.substr(2)), info, found, missing);
  }
  if (path.size() >= 2 && path[1] == ':') {
    auto drive = s.drives.find(Lower(path[0]));
    if (drive == s.drives.end()) return "";
    std::string tail = NormalisedTail(path.substr(2));
    return tail.empty() ? drive->second.folder + "/" : MatchCase(drive->second.folder, tail, info, found, missing);
  }
  return "";
}

void ForgetFolderNames() { FolderCache().clear(); }

}  // namespace host_backend
