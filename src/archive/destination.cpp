// Where an entry lands and whether it may be written: the stored name is
// checked and joined under the UnzipFolder (JoinDestinationPath), the
// missing folders of the path are created one at a time
// (CreatePathDirectories), and an existing file is replaced only with the
// user's consent (ConfirmOverwrite), a file this run wrote under a name
// Windows takes for the same included; such a file is counted once
// (CountWrittenFile). Owns OverwriteWithoutPrompt and, for
// silent mode, KeepExistingFiles; the walker calls the three steps for
// every entry, in that order.
//
// Nothing is ever created outside the UnzipFolder: a stored name that could
// climb out of it or name another root (see StoredNameIsContained) is
// refused with the "can't create" message before any folder of that entry
// exists (a name with a part ending in a dot or blank among them); so is a
// path that leads through a link (symbolic link or
// junction) already present below the UnzipFolder, or onto an existing
// link, since its target may lie anywhere.
//
// A name marked UTF-8 must decode as UTF-8; its paths are then built and
// checked in UTF-8 and reach the file system through the wide calls
// (entry_paths.h). The checks read the same ASCII separators, dots and
// colons in either encoding.
#include "archive/destination.h"

#include "archive/entry_paths.h"
#include "base/outcome.h"
#include "archive/path_utils.h"
#include "archive/walker.h"
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/output_stage.h"
#include "format/windows_names.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "resources/message_table.h"
#include "resources/reports.h"

int OverwriteWithoutPrompt = 1;
int KeepExistingFiles = 0;
int ReplacingFile = 0;

namespace {
// A destination path: PATH_LENGTH_MAX characters, in UTF-8 up to three
// bytes each, and its terminator.
const int DESTINATION_CAPACITY = ENTRY_NAME_CAPACITY;

// The same, naming a stored name or a path of the current entry as a box
// can show it.
[[noreturn]] void FailNamingPath(int message, const char* path) {
  char shown[PATH_CAPACITY];
  ShowableEntryPath(shown, sizeof shown, path);
  FailWithArguments(message, shown);
}

// The stored name decodes and stays inside the UnzipFolder.
int StoredNameIsUsable(const char* storedName) {
  return EntryNameDecodes(storedName) && StoredNameIsContained(storedName);
}

// A component made of dots and blanks with at least two dots ("..", "...",
// ".. ") names the parent: Windows drops trailing dots and blanks from a
// component before it resolves it.
int ClimbsToParent(const char* component, int length) {
  int dots = 0;
  for (int i = 0; i < length; i++) {
    if (component[i] == '.') {
      dots++;
    } else if (component[i] != ' ') {
      return 0;
    }
  }
  return dots >= 2;
}

// The stored name without its one optional leading separator: the form
// that is joined to the UnzipFolder.
const char* RelativeName(const char* storedName) {
  return IsSeparator(storedName[0]) ? storedName + 1 : storedName;
}
// The UnzipFolder and, unless it is empty or ends with one, a separator:
// the prefix of every destination path. 0 when it does not fit whole.
int CopyFolderPrefix(char (&path)[DESTINATION_CAPACITY]) {
  if (!CopyEntryFolder(path, DESTINATION_CAPACITY)) return 0;
  int length = TextLength(path);
  if (length == 0 || IsSeparator(path[length - 1])) return 1;
  return TextAppend(path, DESTINATION_CAPACITY, "\\");
}
// The folder of the last entry: this run has found or made it and every
// folder above it, and found none of them to be a link. An entry in the
// same folder, or in one below it, checks only the folders that are new;
// entries come from the archive folder by folder, so most check none.
// Compared as written (case counts), so a folder is never taken for
// another; forgotten at the start of every run.
char KnownFolder[DESTINATION_CAPACITY];
// The encoding KnownFolder is written in. The same bytes name another
// folder in the other encoding ("\xC3\xA9" is one character in UTF-8, two in
// the ANSI code page), so a path in the other encoding knows nothing.
int KnownFolderUtf8;

// The files this run has written, by EntryPathKey: an open-addressed table
// of 64-bit keys (8 bytes a file, where the paths would take hundreds),
// 0 marking an empty slot. Two different paths share a key once in about
// 2^64 / files² runs; the file is then counted once too few.
const uint64_t EMPTY_SLOT = 0;
const unsigned WRITTEN_FILES_FIRST_SLOTS = 1024;
uint64_t* WrittenFiles;
unsigned WrittenSlots;  // a power of two
unsigned WrittenCount;

// The slot of table that holds key, or the empty one where it would go.
uint64_t* WrittenSlot(uint64_t* table, unsigned slots, uint64_t key) {
  unsigned i = (unsigned)(key ^ (key >> 32)) & (slots - 1);
  while (table[i] != EMPTY_SLOT && table[i] != key) i = (i + 1) & (slots - 1);
  return &table[i];
}

// How far path agrees with KnownFolder, separators of either kind alike.
int KnownLength(const char* path) {
  if (KnownFolderUtf8 != EntryNameUtf8) return 0;
  int n = 0;
  while (KnownFolder[n] != '\0' &&
         (path[n] == KnownFolder[n] || (IsSeparator(path[n]) && IsSeparator(KnownFolder[n])))) {
    n++;
  }
  return n;
}

// 1 when the folder that ends before the separator at i is KnownFolder or
// one above it; known is KnownLength of the path.
int IsKnownFolder(int i, int known) {
  return i < known || (i == known && (KnownFolder[i] == '\0' || IsSeparator(KnownFolder[i])));
}
}  // namespace

void ForgetKnownFolders() {
  KnownFolder[0] = '\0';
  SysFree(WrittenFiles);
  WrittenFiles = nullptr;
  WrittenSlots = WrittenCount = 0;
}

int CountWrittenFile() {
  uint64_t key = EntryPathKey(EntryName);
  if (key == EMPTY_SLOT) key = 1;
  if (2 * (WrittenCount + 1) > WrittenSlots) {
    // Kept at most half full, so that a probe soon meets an empty slot.
    unsigned slots = WrittenSlots ? 2 * WrittenSlots : WRITTEN_FILES_FIRST_SLOTS;
    uint64_t* grown = static_cast<uint64_t*>(SysAlloc(slots * sizeof(uint64_t)));
    // Without memory the file is counted as new: the count may then be one
    // too high, the run goes on.
    if (!grown) return 1;
    for (unsigned i = 0; i < WrittenSlots; i++) {
      if (WrittenFiles[i] != EMPTY_SLOT) *WrittenSlot(grown, slots, WrittenFiles[i]) = WrittenFiles[i];
    }
    SysFree(WrittenFiles);
    WrittenFiles = grown;
    WrittenSlots = slots;
  }
  uint64_t* slot = WrittenSlot(WrittenFiles, WrittenSlots, key);
  if (*slot == key) return 0;
  *slot = key;
  WrittenCount++;
  return 1;
}

int StoredNameIsContained(const char* storedName) {
  const char* name = RelativeName(storedName);
  // A second leading separator would make a UNC or root path of it.
  if (IsSeparator(name[0])) return 0;
  const char* component = name;
  for (const char* p = name;; p++) {
    if (*p == ':') return 0;  // a drive prefix or a stream name
    if (*p == '\0' || IsSeparator(*p)) {
      int length = (int)(p - component);
      // A device name ("nul.txt", "COM1") would be opened as that device,
      // not created in the folder.
      if (ClimbsToParent(component, length) || NamesWindowsDevice(component, length)) return 0;
      // Windows drops trailing dots and blanks when it opens a name, but
      // not every call does: "docs " would be made and checked as "docs"
      // and written into as "docs ". Only "." (the folder it is in) stays.
      if (EndsWithDotOrBlank(component, length) && !(length == 1 && component[0] == '.')) return 0;
      if (*p == '\0') return 1;
      component = p + 1;
    }
  }
}

void JoinDestinationPath() {
  char storedName[ENTRY_NAME_CAPACITY];
  TextCopy(storedName, sizeof storedName, EntryName);
  if (!StoredNameIsUsable(storedName)) FailNamingPath(MSG_CANT_CREATE_FILE, storedName);

  // With no folder (never during a run) the name stays relative to the
  // current folder rather than naming the root.
  char path[DESTINATION_CAPACITY];
  const char* name = RelativeName(storedName);
  if (!CopyFolderPrefix(path) || !TextAppend(path, sizeof path, name) || EntryPathLength(path) > PATH_LENGTH_MAX) {
    FailNamingPath(MSG_CANT_CREATE_FILE, storedName);
  }
  TextCopy(EntryName, ENTRY_NAME_CAPACITY, path);
  for (char* p = EntryName; *p; p++) {
    if (*p == '/') *p = '\\';
  }
}

void CreatePathDirectories() {
  char path[DESTINATION_CAPACITY];
  int length = TextLength(EntryName);
  if (length > 0 && IsSeparator(EntryName[length - 1])) {
    // A directory entry: EntryName still holds the stored name.
    if (!StoredNameIsUsable(EntryName)) FailNamingPath(MSG_CANT_CREATE_FILE, EntryName);
    // The leading separator is dropped as for a file, so that "/docs/"
    // lands in the same place as "/docs/a.txt".
    const char* name = RelativeName(EntryName);
    if (!CopyFolderPrefix(path) || !TextAppend(path, sizeof path, name) || EntryPathLength(path) > PATH_LENGTH_MAX) {
      FailNamingPath(MSG_CANT_CREATE_FOLDER, EntryName);
    }
  } else {
    TextCopy(path, sizeof path, EntryName);
  }

  // The drive of the known folder has passed this test in this run (asking
  // for a drive's type is slow: under Wine it takes milliseconds).
  int known = KnownLength(path);
  if (path[0] != '\0' && path[1] == ':' && known < 2 && !IsValidDrive(path)) {
    path[1] = '\0';
    FailWithArguments(MSG_INVALID_DRIVE, path);
  }

  int start = 0;
  if (path[0] == '\\' && path[1] == '\\') {
    // \\server\share is never created: begin behind the share's separator.
    start = 2;
    for (int part = 0; part < 2; part++) {
      while (path[start] != '\0' && !IsSeparator(path[start])) start++;
      if (path[start] != '\0') start++;
    }
  } else if (IsSeparator(path[0])) {
    start = 1;
  }

  // The UnzipFolder itself, chosen by the user or the publisher, may be a
  // link; every folder below it must be a real one, or a link planted in
  // the folder would carry the entry wherever it points.
  char folder[DESTINATION_CAPACITY];
  CopyEntryFolder(folder, sizeof folder);
  int folderEnd = TextLength(folder);
  if (folderEnd > 0 && IsSeparator(folder[folderEnd - 1])) folderEnd--;

  int stop = (int)(LastPathComponent(path) - path);
  for (int i = start; i < stop; i++) {
    if (!IsSeparator(path[i])) continue;
    // An empty component ("a\\b") names the folder before it again; a
    // folder this run has already checked needs no second look.
    if (i == 0 || IsSeparator(path[i - 1]) || IsKnownFolder(i, known)) {
      path[i] = '\\';
      continue;
    }
    path[i] = '\0';
    int bareDrive = i == 2 && path[1] == ':';
    unsigned attributes = 0;
    // A folder that can be made was missing, so it is no link: only one
    // that cannot be made is looked up (under Wine a look-up of a missing
    // name reads the whole folder above it, as making it does once more).
    if (!bareDrive && MakeEntryFolder(path) != 0 && EntryPathExists(path, &attributes) != 0) {
      FailNamingPath(MSG_CANT_CREATE_FOLDER, path);
    }
    // CurrentFilePath still holds the stored name.
    if (i > folderEnd && (attributes & ATTRIBUTE_REPARSE_POINT)) {
      FailWithArguments(MSG_CANT_CREATE_FILE, CurrentFilePath);
    }
    path[i] = '\\';
  }
  // Every folder up to the last separator now exists and is no link.
  if (stop > 0) {
    path[stop - 1] = '\0';
    TextCopy(KnownFolder, DESTINATION_CAPACITY, path);
    KnownFolderUtf8 = EntryNameUtf8;
  }
}

int ConfirmOverwrite() {
  // An existing link is never replaced, nor written through: its target may
  // lie anywhere. CurrentFilePath still holds the stored name.
  unsigned attributes = 0;
  int exists = EntryPathExists(EntryName, &attributes) == 0;
  if (attributes & ATTRIBUTE_REPARSE_POINT) FailWithArguments(MSG_CANT_CREATE_FILE, CurrentFilePath);
  // A folder of that name is not replaced: creating the file fails.
  ReplacingFile = exists && !(attributes & ATTRIBUTE_DIRECTORY);
  if (OverwriteWithoutPrompt || !exists) return 1;
  if (SilentMode) {
    // Nobody to ask. Keeping the old file and going on would report success
    // over an install that replaced nothing (and might start the old setup
    // program): only the caller's -skip keeps it. Otherwise the run ends
    // here, the file untouched, and the exit code tells the caller to say
    // which it wants.
    if (KeepExistingFiles) return 0;
    FatalMessageWithCode(EXIT_CODE_FILE_EXISTS, "");
  }

  ShowProgress();
  ShowableEntryPath(CurrentFilePath, PATH_CAPACITY, EntryName);
  const char* question = MessageWithArguments(MSG_OVERWRITE_QUESTION, CurrentFilePath);
  int answer = SysMessageBox(MainWindow, question, PROGRAM_CAPTION, MB_YES_NO_CANCEL);
  if (answer == ANSWER_YES) return 1;
  if (answer == ANSWER_NO) return 0;
  Unwind(UNWIND_CANCEL);
}
