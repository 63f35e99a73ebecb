// Entry name rules shared by the folder and Zip inputs.
#include "entry_rules.h"

#include <locale.h>
#include <stdio.h>
#include <wctype.h>

#include <vector>

#include "base/utf8.h"
#include "format/windows_names.h"

bool IsWellFormedUtf8(const std::string& name) {
  std::vector<WideChar> wide(name.size() + 1);
  return Utf8ToWide(name.c_str(), wide.data(), int(wide.size())) >= 0;
}

bool IsDirectoryName(const std::string& name) { return !name.empty() && IsSeparator(name.back()); }

std::string NormaliseEntryName(const std::string& name) {
  std::string normal = !name.empty() && IsSeparator(name[0]) ? name.substr(1) : name;
  // The extractor takes '\' as a separator; other readers expect '/'.
  for (char& c : normal)
    if (c == '\\') c = '/';
  return normal;
}

namespace {

// A character as a message shows it: printable ones quoted, others as hex.
std::string Shown(char c) {
  if ((unsigned char)c < 0x20) {
    char hex[8];
    snprintf(hex, sizeof hex, "0x%02X", (unsigned char)c);
    return std::string("the control character ") + hex;
  }
  return std::string("'") + c + "'";
}

// Windows drops trailing dots and blanks from a path component, so a
// component such as ".. " or "..." can act as "..": refuse every component
// made of dots and blanks only that holds two dots or more.
bool ClimbsUp(const std::string& component) {
  int dots = 0;
  for (char c : component) {
    if (c == '.')
      dots++;
    else if (c != ' ')
      return false;
  }
  return dots >= 2;
}

// The name as Windows compares it, one part at a time: letters in one case,
// trailing dots and blanks dropped, and the empty and "." parts (which name
// the folder they are in) left out.
// A name marked UTF-8 with its letters in one case, as Windows compares the
// names it creates through the wide calls: one UTF-16 unit at a time, each
// through Unicode's simple upper-case mapping (the C.UTF-8 locale's), the
// way a file system's table of upper-case units works. Without that locale,
// ASCII letters only.
std::string UpperUtf8(const std::string& name) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  std::vector<WideChar> wide(name.size() + 1);
  if (!unicode || Utf8ToWide(name.c_str(), wide.data(), int(wide.size())) < 0) return name;
  for (WideChar& unit : wide) {
    if (unit < 0xD800 || unit > 0xDFFF) unit = WideChar(towupper_l(wint_t(unit), unicode));
  }
  std::vector<char> upper(name.size() * 3 + 1);
  if (WideToUtf8(wide.data(), upper.data(), int(upper.size())) < 0) return name;
  return upper.data();
}

// The name as Windows compares it, one part at a time: letters in one case,
// trailing dots and blanks dropped, and the empty and "." parts (which name
// the folder they are in) left out. Beyond ASCII, letter case is known only
// for names marked UTF-8: other names are in the user's code page, which
// the builder cannot know.
std::vector<std::string> ComparedParts(const std::string& name, bool utf8) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) end++;
    std::string part = name.substr(start, end - start);
    while (EndsWithDotOrBlank(part.data(), int(part.size()))) part.pop_back();
    for (char& c : part) c = windows_name_detail::UpperAscii(c);
    if (utf8) part = UpperUtf8(part);
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string NameProblem(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.size() > MAX_ENTRY_NAME)
    return "name of " + std::to_string(name.size()) + " bytes; the extractor reads at most " +
           std::to_string(MAX_ENTRY_NAME);
  if (name.find('\0') != std::string::npos) return "name contains a zero byte";
  if (name.find(':') != std::string::npos) return "name contains ':' (a drive or stream name)";
  if (IsSeparator(name[0])) return "absolute name (starts with a separator)";
  for (char c : name) {
    if (IsForbiddenInWindowsName(c)) return "name contains " + Shown(c) + ", which Windows does not allow in file names";
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) end++;
    const std::string component = name.substr(start, end - start);
    if (ClimbsUp(component)) return "name climbs out of the folder ('..')";
    const int length = int(component.size());
    if (NamesWindowsDevice(component.data(), length)) return "name uses a reserved device name (" + component + ")";
    // "." names the folder it is in and is kept there; anything else ending
    // in a dot or blank would be created under another name.
    if (component == "." && end == name.size()) return "name of a file ends in \".\" (the folder itself)";
    if (component != "." && EndsWithDotOrBlank(component.data(), length))
      return "name has a part ending in a dot or blank (\"" + component + "\"), which Windows drops";
    start = end + 1;
  }
  return "";
}

std::string NameClashes::Add(const std::string& name, const std::string& shown, bool utf8) {
  const std::vector<std::string> parts = ComparedParts(name, utf8);
  if (parts.empty()) return "";  // the folder itself
  const size_t folderParts = IsDirectoryName(name) ? parts.size() : parts.size() - 1;
  std::string key;
  for (size_t i = 0; i < parts.size(); i++) {
    key += (i ? "/" : "") + parts[i];
    if (i >= folderParts) break;
    if (auto file = files_.find(key); file != files_.end())
      return "entry " + Quoted(shown) + " needs a folder where entry " + Quoted(file->second) +
             " is a file (Windows ignores letter case)";
    folders_.emplace(key, shown);
  }
  if (folderParts == parts.size()) return "";
  if (auto file = files_.find(key); file != files_.end())
    return "entries " + Quoted(file->second) + " and " + Quoted(shown) +
           " are the same file on Windows (which ignores letter case)";
  if (auto folder = folders_.find(key); folder != folders_.end())
    return "entry " + Quoted(shown) + " is a file where entry " + Quoted(folder->second) +
           " needs a folder (Windows ignores letter case)";
  files_.emplace(key, shown);
  return "";
}
