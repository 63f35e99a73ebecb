// What the extractor can read, as rules on one entry's name. The extractor
// joins a stored name to the destination folder after dropping one leading
// separator, and treats '/' and '\' alike; it never joins a name that could
// lead outside the folder, and the builder refuses such names up front.
#pragma once

#include <string>

const size_t MAX_ENTRY_NAME = 200;  // bytes, the extractor's name limit

// The reason the name cannot be stored, or an empty string when it can.
// name is the name as it will be written (after NormaliseEntryName).
std::string NameProblem(const std::string& name);

// The name as the builder writes it: one leading separator dropped (the
// extractor drops it too; other readers warn about it) and '\' written as
// '/', the separator every reader knows.
std::string NormaliseEntryName(const std::string& name);

bool IsSeparator(char c);
bool IsDirectoryName(const std::string& name);
