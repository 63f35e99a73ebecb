// Entry name rules shared by the folder and Zip inputs.
#include "entry_rules.h"

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDirectoryName(const std::string& name) { return !name.empty() && IsSeparator(name.back()); }

std::string NormaliseEntryName(const std::string& name) {
  if (!name.empty() && IsSeparator(name[0])) return name.substr(1);
  return name;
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
    if (ClimbsUp(name.substr(start, end - start))) return "name climbs out of the folder ('..')";
    start = end + 1;
  }
  return "";
}
