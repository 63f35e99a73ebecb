// The current entry's paths as the file system and the message boxes see
// them. An entry whose name the archive marks as UTF-8 (general-purpose
// bit 11) keeps its name, and the paths built from it, in UTF-8: the
// program's checks read the separators, dots and colons of those bytes as
// they read an ANSI name's, and the file system gets the path in UTF-16
// through the wide calls. Any other entry keeps the ANSI calls.
#pragma once

#include "platform/platform.h"

// The longest destination path, in the characters the file system counts
// (bytes of an ANSI path, UTF-16 units of a wide one): MAX_PATH less the
// terminator.
const int PATH_LENGTH_MAX = 259;
// Room for a path of PATH_LENGTH_MAX UTF-16 units written as UTF-8 (at most
// three bytes a unit), and its terminator.
const int UTF8_PATH_CAPACITY = 3 * PATH_LENGTH_MAX + 1;

// 1 while the current entry's name is marked UTF-8. The walker sets it from
// each local header.
extern int EntryNameUtf8;

// 1 when the stored name can be used as a name at all: an ANSI name always
// can; a UTF-8 one must be well-formed UTF-8.
int EntryNameDecodes(const char* storedName);
// The UnzipFolder in the current entry's encoding; 0 when it does not fit.
int CopyEntryFolder(char* out, int capacity);
// The length of path as the file system counts it; PATH_LENGTH_MAX + 1 for
// a UTF-8 path that does not decode or is longer.
int EntryPathLength(const char* path);

// PathExists, MakeFolder (0 on success) and the output file's creation on
// the current entry's paths.
int EntryPathExists(const char* path, unsigned* attributes);
int MakeEntryFolder(const char* path);
// The output file is always made new (SysCreateNew): never through a name
// that exists, a link included.
FileHandle CreateEntryFile(const char* path);
// SysReplaceFile and SysDeleteFile on the current entry's paths: the new
// file that replaces an existing one is renamed over it or removed under
// the same kind of name.
int ReplaceEntryFile(const char* from, const char* to);
void DeleteEntryFile(const char* path);

// A 64-bit hash of path as Windows compares names: in UTF-16 whatever its
// encoding, letters in upper case, empty and "." parts left out. Two paths
// that open the same file have the same key.
uint64_t EntryPathKey(const char* path);

// path as a box names it: a UTF-8 path in the ANSI code page ('?' for what
// the code page lacks), anything else (a name that does not decode too) as
// it stands. Cut to capacity.
void ShowableEntryPath(char* out, int capacity, const char* path);
