// The current entry's paths on their way to the file system: through the
// ANSI calls, or for a name marked UTF-8 through the wide calls under its
// Unicode name. See entry_paths.h.
//
// A UTF-8 path never meets a best-fit conversion: it goes to the wide calls
// whole, so a fullwidth solidus (U+FF0F), reverse solidus (U+FF3C), full
// stop (U+FF0E), colon (U+FF1A) or a division slash (U+2215) stays the
// character it is in the file's name, never a separator, a parent step or
// a stream name. Only a box shows a name in the ANSI code page, and that
// conversion asks for no best fit either.
#include "archive/entry_paths.h"

#include "archive/path_utils.h"
#include "base/text.h"
#include "base/utf8.h"
#include "resources/archive_header.h"

int EntryNameUtf8;

namespace {
// The wide form of a path: PATH_LENGTH_MAX units and the terminator.
const int WIDE_PATH_CAPACITY = PATH_LENGTH_MAX + 1;
// A name decoded only to be tested: a stored name has at most 200 bytes.
const int WIDE_NAME_CAPACITY = UTF8_PATH_CAPACITY;
}  // namespace

int EntryNameDecodes(const char* storedName) {
  if (!EntryNameUtf8) return 1;
  WideChar decoded[WIDE_NAME_CAPACITY];
  return Utf8ToWide(storedName, decoded, WIDE_NAME_CAPACITY) >= 0;
}

int CopyEntryFolder(char* out, int capacity) {
  if (!EntryNameUtf8) return TextCopy(out, capacity, UnzipFolder);
  WideChar wide[UNZIP_FOLDER_CAPACITY];
  if (SysAnsiToWide(UnzipFolder, wide, UNZIP_FOLDER_CAPACITY) < 0) return 0;
  return WideToUtf8(wide, out, capacity) >= 0;
}

int EntryPathLength(const char* path) {
  if (!EntryNameUtf8) return TextLength(path);
  WideChar wide[WIDE_PATH_CAPACITY];
  int length = Utf8ToWide(path, wide, WIDE_PATH_CAPACITY);
  return length < 0 ? PATH_LENGTH_MAX + 1 : length;
}

int EntryPathExists(const char* path, unsigned* attributes) {
  if (!EntryNameUtf8) return PathExists(path, attributes);
  WideChar wide[WIDE_PATH_CAPACITY];
  unsigned found = 0;
  if (Utf8ToWide(path, wide, WIDE_PATH_CAPACITY) < 0 || !SysFindFirstWide(wide, &found)) return 1;
  unsigned kept = found & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_REPARSE_POINT);
  if (attributes && kept) *attributes = kept;
  return 0;
}

int MakeEntryFolder(const char* path) {
  if (!EntryNameUtf8) return MakeFolder(path);
  WideChar wide[WIDE_PATH_CAPACITY];
  return Utf8ToWide(path, wide, WIDE_PATH_CAPACITY) >= 0 && SysMakeFolderWide(wide) ? 0 : 1;
}

// Always a new file: an entry's file that exists is replaced through one
// written beside it, so a name that is taken here is one that appeared
// since it was looked up, or a link the lookup did not report (Wine lists
// no dangling link), and creating through it would write wherever it leads.
FileHandle CreateEntryFile(const char* path) {
  if (!EntryNameUtf8) return SysCreateNew(path);
  WideChar wide[WIDE_PATH_CAPACITY];
  if (Utf8ToWide(path, wide, WIDE_PATH_CAPACITY) < 0) return NO_FILE;
  return SysCreateNewWide(wide);
}

int ReplaceEntryFile(const char* from, const char* to) {
  if (!EntryNameUtf8) return SysReplaceFile(from, to);
  WideChar wideFrom[WIDE_PATH_CAPACITY], wideTo[WIDE_PATH_CAPACITY];
  return Utf8ToWide(from, wideFrom, WIDE_PATH_CAPACITY) >= 0 &&
         Utf8ToWide(to, wideTo, WIDE_PATH_CAPACITY) >= 0 && SysReplaceFileWide(wideFrom, wideTo);
}

void DeleteEntryFile(const char* path) {
  if (!EntryNameUtf8) {
    SysDeleteFile(path);
    return;
  }
  WideChar wide[WIDE_PATH_CAPACITY];
  if (Utf8ToWide(path, wide, WIDE_PATH_CAPACITY) >= 0) SysDeleteFileWide(wide);
}

uint64_t EntryPathKey(const char* path) {
  // FNV-1a over the units of each part, each part ended by a separator.
  const uint64_t FNV_OFFSET = 14695981039346656037ULL, FNV_PRIME = 1099511628211ULL;
  WideChar wide[WIDE_PATH_CAPACITY];
  int length = EntryNameUtf8 ? Utf8ToWide(path, wide, WIDE_PATH_CAPACITY) : SysAnsiToWide(path, wide, WIDE_PATH_CAPACITY);
  if (length < 0) length = 0;
  SysUpperWide(wide, length);
  uint64_t key = FNV_OFFSET;
  int start = 0;
  for (int i = 0; i <= length; i++) {
    if (i < length && wide[i] != '\\' && wide[i] != '/') continue;
    int part = i - start;
    if (part > 0 && !(part == 1 && wide[start] == '.')) {
      for (int k = start; k < i; k++) key = (key ^ wide[k]) * FNV_PRIME;
      key = (key ^ '\\') * FNV_PRIME;
    }
    start = i + 1;
  }
  return key;
}

void ShowableEntryPath(char* out, int capacity, const char* path) {
  WideChar wide[WIDE_NAME_CAPACITY];
  if (EntryNameUtf8 && Utf8ToWide(path, wide, WIDE_NAME_CAPACITY) >= 0) {
    SysWideToAnsi(wide, out, capacity);
  } else {
    TextCopy(out, capacity, path);
  }
}
