// What the extractor can read, as rules on one entry's name. The extractor
// joins a stored name to the destination folder after dropping one leading
// separator, and treats '/' and '\' alike; it never joins a name that could
// lead outside the folder, and the builder refuses such names up front.
#pragma once

#include <map>
#include <string>

const size_t MAX_ENTRY_NAME = 200;  // bytes, the extractor's name limit

// The reason the name cannot be stored, or an empty string when it can.
// name is the name as it will be written (after NormaliseEntryName).
std::string NameProblem(const std::string& name);

// The name as the builder writes it: one leading separator dropped (the
// extractor drops it too; other readers warn about it) and '\' written as
// '/', the separator every reader knows.
std::string NormaliseEntryName(const std::string& name);

bool IsDirectoryName(const std::string& name);

// Windows compares names without regard to letter case, so "README" and
// "readme" are one file there, and a file "docs" leaves no room for a folder
// "Docs/". NameClashes takes the entries' names in turn and reports the
// first that Windows would create on top of an earlier one. Folders may
// meet: two directory entries that differ in case make one folder.
class NameClashes {
 public:
  // name as NormaliseEntryName writes it (it has passed NameProblem); shown
  // is how messages quote it; utf8: the entry is marked UTF-8 (and its name
  // well-formed), so that letters beyond ASCII are compared without case
  // too. Returns the clash, naming both entries, or an empty string.
  std::string Add(const std::string& name, const std::string& shown, bool utf8 = false);

 private:
  std::map<std::string, std::string> files_;    // key -> shown name of the file
  std::map<std::string, std::string> folders_;  // key -> shown name of the first entry that needs it
};
// A name marked UTF-8 must decode as the extractor decodes it (strictly).
bool IsWellFormedUtf8(const std::string& name);
