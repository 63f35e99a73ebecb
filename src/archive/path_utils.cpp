// Placeholder until the archive module lands.
#include "archive/path_utils.h"
int PathExists(const char* path, unsigned* attributes) { return 1; }
char* GetCurrentFolder(char* buffer, int size) { return buffer; }
int ChangeFolder(char* path) { return 1; }
int MakeFolder(const char* path) { return 1; }
void TrimTrailingBackslash(char* path) {}
void AppendBackslash(char* path, int capacity) {}
const char* LastPathComponent(const char* path) {
  const char* last = path;
  for (const char* p = path + 1; *p; p++)
    if (p[-1] != 0 && (*p == '\\' || *p == '/')) last = p + 1;
  return last;
}
int IsValidDrive(const char* path) { return 1; }
