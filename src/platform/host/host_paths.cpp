// The host backend's translation of the extractor's Windows paths onto host
// folders, the way Wine maps them: a drive letter stands for a folder, UNC
// paths live under one folder, separators are turned round, and "." and ".."
// never climb above a drive's root. As on Windows, a component loses its
// trailing dots and blanks, ANSI names are read in the code page (Latin-1
// here) and stored, like the wide calls' names, as UTF-8, and names are found
// without regard to case (Unicode's simple case mapping), through a cache of
// folder listings.
#include <dirent.h>
#include <locale.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <wctype.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/host_state.h"

namespace host_backend {

// Splits rest into components, dropping "." and empty ones and letting ".."
// take back one component but never the root. Trailing dots and blanks go
// first, as Windows drops them: "..." and ".. " are "..", "docs. " is "docs".
std::string NormalisedTail(const std::string& rest) {
  std::vector<std::string> parts;
  std::string part;
  auto take = [&]() {
    size_t dots = 0, kept = part.size();
    while (kept > 0 && (part[kept - 1] == '.' || part[kept - 1] == ' ')) dots += part[--kept] == '.';
    if (kept == 0) part = dots >= 2 ? ".." : "";
    else part.resize(kept);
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

void AppendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// A host name in lower case: each two- or three-byte UTF-8 character
// through Unicode's simple mapping (the C.UTF-8 locale's), any other byte
// ASCII's, so that "É.txt" and "é.txt" are one name as they are on Windows.
locale_t UnicodeLocale() {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return unicode;
}

std::string Folded(const std::string& name) {
  const locale_t unicode = UnicodeLocale();
  std::string folded;
  for (size_t i = 0; i < name.size(); i++) {
    unsigned char b = (unsigned char)name[i];
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 0;
    unsigned long c = b & (extra == 1 ? 0x1F : 0x0F);
    bool whole = unicode && extra > 0 && i + extra < name.size();
    for (int k = 1; whole && k <= extra; k++) {
      unsigned char next = (unsigned char)name[i + k];
      whole = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!whole) {
      folded += Lower(name[i]);
      continue;
    }
    AppendUtf8(folded, (unsigned long)towlower_l(wint_t(c), unicode));
    i += extra;
  }
  return folded;
}

// The host name of a folder: "" stands for the root.
const char* HostName(const std::string& folder) { return folder.empty() ? "/" : folder.c_str(); }

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The name in folder that equals name without regard to case, or "".
// folderInfo, when given, is the folder's status just read.
std::string FindWithoutCase(const std::string& folder, const std::string& name,
                            const struct stat* folderInfo = nullptr) {
  struct stat info;
  if (folderInfo) info = *folderInfo;
  else if (stat(HostName(folder), &info) != 0) return "";
  if (!S_ISDIR(info.st_mode)) return "";
  FolderNames& names = FolderCache()[folder];
  if (!SameTime(names.modified, info.st_mtim) || names.byFoldedName.empty()) {
    names.byFoldedName.clear();
    names.modified = info.st_mtim;
    if (DIR* dir = opendir(HostName(folder))) {
      while (dirent* entry = readdir(dir)) names.byFoldedName.emplace(Folded(entry->d_name), entry->d_name);
      closedir(dir);
    }
  }
  auto found = names.byFoldedName.find(Folded(name));
  return found == names.byFoldedName.end() ? "" : found->second;
}

// Adds a file or folder the program has just created to its folder's names;
// a folder just made is known to hold nothing.
void NoteCreated(const std::string& path, bool isFolder) {
  if (isFolder) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
      FolderNames& names = FolderCache()[path];
      names.modified = info.st_mtim;
      names.byFoldedName = {{".", "."}, {"..", ".."}};
    }
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  std::string folder = path.substr(0, slash);
  auto cached = FolderCache().find(folder);
  if (cached == FolderCache().end()) return;
  struct stat info;
  if (stat(HostName(folder), &info) != 0) {
    FolderCache().erase(cached);
    return;
  }
  std::string name = path.substr(slash + 1);
  cached->second.byFoldedName.emplace(Folded(name), name);
  cached->second.modified = info.st_mtim;
}

// The last component of a path whose folder exists as written: a name
// about to be made in a folder that is there (every file extracted into a
// known folder), or one being checked, costs a look at the folder and at the
// name, and a look in the folder's cached names when it is not there as
// written.
std::string MatchLast(const std::string& parent, const std::string& name, const struct stat& parentInfo,
                      PathStatus* status) {
  std::string whole = parent + "/" + name;
  struct stat itself;
  if (lstat(whole.c_str(), &itself) == 0) {
    if (status) {
      status->linkKnown = true;
      status->isLink = S_ISLNK(itself.st_mode);
      if (!status->isLink) status->info = itself, status->found = true;
      else status->found = stat(whole.c_str(), &status->info) == 0;
    }
    return whole;
  }
  std::string found = FindWithoutCase(parent, name, &parentInfo);
  if (found.empty()) {
    if (status) status->missing = true;
    return whole;
  }
  return parent + "/" + found;
}

// Windows names are not case-sensitive: a component that does not exist as
// written is looked up without regard to case, as Wine does.
std::string MatchCase(const std::string& folder, const std::string& tail, PathStatus* status) {
  if (tail.empty()) {
    if (status) status->found = stat(HostName(folder), &status->info) == 0;
    return folder;
  }
  size_t last = tail.rfind('/');
  std::string parent = folder + tail.substr(0, last);
  struct stat parentInfo;
  if (stat(HostName(parent), &parentInfo) == 0 && S_ISDIR(parentInfo.st_mode))
    return MatchLast(parent, tail.substr(last + 1), parentInfo, status);
  // A folder on the way is not there as written: each component in turn.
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
      else if (end == tail.size() && status) status->missing = true;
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

// An ANSI text (Latin-1 on the host) in UTF-8.
std::string AnsiAsUtf8(const char* text) {
  std::string out;
  for (const char* p = text; *p; p++) AppendUtf8(out, (unsigned char)*p);
  return out;
}

std::string Translate(const char* windowsPath, PathStatus* status) {
  if (status) *status = PathStatus();
  // A wide call's path is whole (the program builds it from the
  // UnzipFolder): only an ANSI one may be relative to the current folder.
  std::string path = AbsoluteWindowsPath(windowsPath);
  if (!State().pathsInUtf8) path = AnsiAsUtf8(path.c_str());
  HostState& s = State();
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    if (s.uncRoot.empty()) return "";
    return MatchCase(s.uncRoot, NormalisedTail(path.substr(2)), status);
  }
  if (path.size() >= 2 && path[1] == ':') {
    auto drive = s.drives.find(Lower(path[0]));
    if (drive == s.drives.end()) return "";
    std::string tail = NormalisedTail(path.substr(2));
    return tail.empty() ? drive->second.folder + "/" : MatchCase(drive->second.folder, tail, status);
  }
  return "";
}

void ForgetFolderNames() { FolderCache().clear(); }

}  // namespace host_backend
