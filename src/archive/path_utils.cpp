// Small path helpers shared by the destination code, the MainDialog, the
// default-folder choice and start-up. They follow the program's rule that
// 0 means success (PathExists, ChangeFolder, MakeFolder); IsValidDrive is a
// predicate. Paths are Windows paths: '\' on disk, '/' accepted in names.
#include "archive/path_utils.h"

#include "base/text.h"
#include "platform/platform.h"

namespace {
const int DRIVE_ROOT_SIZE = 4;  // "X:\" and the terminator
// A root such as "D:\" keeps its backslash: SetCurrentDirectoryA needs it.
const int ROOT_LENGTH = 3;
}  // namespace

int PathExists(const char* path, unsigned* attributes) {
  unsigned found = 0;
  if (!SysFindFirst(path, nullptr, &found)) return 1;
  // Only the two bits callers ask about: a folder, and a link (whose target
  // the program must never write through).
  unsigned kept = found & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_REPARSE_POINT);
  if (attributes && kept) *attributes = kept;
  return 0;
}

char* GetCurrentFolder(char* buffer, int size) {
  // GetCurrentDirectoryA leaves the buffer undefined when it fails or the
  // folder does not fit; callers then see an empty text.
  if (SysGetCurrentFolder(buffer, size) == 0 && size > 0) buffer[0] = '\0';
  return buffer;
}

int ChangeFolder(char* path) {
  int length = TextLength(path);
  int trimmed = length > ROOT_LENGTH && path[length - 1] == '\\';
  if (trimmed) path[length - 1] = '\0';
  int changed = SysSetCurrentFolder(path);
  if (trimmed) path[length - 1] = '\\';
  return changed ? 0 : 1;
}

int MakeFolder(const char* path) { return SysMakeFolder(path) ? 0 : 1; }

void TrimTrailingBackslash(char* path) {
  int length = TextLength(path);
  if (length > 2 && path[length - 1] == '\\' && path[length - 2] != '\\' &&
      path[length - 2] != ':') {
    path[length - 1] = '\0';
  }
}

void AppendBackslash(char* path, int capacity) {
  int length = TextLength(path);
  if (length == 0 || !IsSeparator(path[length - 1])) TextAppend(path, capacity, "\\");
}

const char* LastPathComponent(const char* path) {
  // A separator in the first position is not a split point: "\name" is
  // one component.
  for (int i = TextLength(path) - 1; i >= 1; i--) {
    if (IsSeparator(path[i])) return path + i + 1;
  }
  return path;
}

int IsValidDrive(const char* path) {
  char root[DRIVE_ROOT_SIZE] = {path[0], ':', '\\', '\0'};
  unsigned type = SysDriveType(root);
  return type != DRIVE_TYPE_UNKNOWN && type != DRIVE_TYPE_NO_ROOT;
}
