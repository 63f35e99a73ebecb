// Entry name rules shared by the folder and Zip inputs.
#include "entry_rules.h"

#include <ctype.h>

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDirectoryName(const std::string& name) { return !name.empty() && IsSeparator(name.back()); }

std::string NormaliseEntryName(const std::string& name) {
  std::string normal = !name.empty() && IsSeparator(name[0]) ? name.substr(1) : name;
  // The extractor takes '\' as a separator; other readers expect '/'.
  for (char& c : normal)
    if (c == '\\') c = '/';
  return normal;
}

namespace {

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

// A component whose base name (before its first dot, trailing blanks
// dropped) is a reserved device name opens that device in any folder; the
// extractor refuses such entries, and so does the builder.
bool NamesDevice(const std::string& component) {
  size_t base = component.find('.');
  if (base == std::string::npos) base = component.size();
  while (base > 0 && component[base - 1] == ' ') base--;
  std::string upper;
  for (size_t i = 0; i < base; i++) upper += char(toupper((unsigned char)component[i]));
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string NameProblem(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.size() > MAX_ENTRY_NAME)
    return "name of " + std::to_string(name.size()) + " bytes; the extractor reads at most " +
           std::to_string(MAX_ENTRY_NAME);
  if (name.find('\0') != std::string::npos) return "name contains a zero byte";
  if (name.find(':') != std::string::npos) return "name contains ':' (a drive or stream name)";
  if (IsSeparator(name[0])) return "absolute name (starts with a separator)";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) end++;
    const std::string component = name.substr(start, end - start);
    if (ClimbsUp(component)) return "name climbs out of the folder ('..')";
    if (NamesDevice(component)) return "name uses a reserved device name (" + component + ")";
    start = end + 1;
  }
  return "";
}
