// Small path helpers shared by several modules. 0 means success.
#pragma once

#include "format/windows_names.h"  // IsSeparator

// 0 when path exists; then *attributes (if given) receives its directory
// and reparse-point bits when either is set, and is left alone otherwise.
int PathExists(const char* path, unsigned* attributes);
char* GetCurrentFolder(char* buffer, int size);
int ChangeFolder(char* path);
int MakeFolder(const char* path);
void TrimTrailingBackslash(char* path);
void AppendBackslash(char* path, int capacity);
const char* LastPathComponent(const char* path);
int IsValidDrive(const char* path);  // predicate: 1 or 0
