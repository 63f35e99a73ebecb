// The silent mode. Its words follow SILENT, each with '-' or '/' and in any
// case; the first word without one begins the folder, which runs to the end
// of the line (or to its closing quote), as with AUTO:
//
//   SETUP.EXE -silent [-overwrite | -skip] [-password TEXT | -passwordfile FILE] [FOLDER]
//
// Start-up applies them after the ArchiveHeader has given the default
// folder, and runs RunSilently in place of the MainDialog.
#include "app/silent_mode.h"

#include "archive/path_utils.h"
#include "archive/destination.h"
#include "base/outcome.h"
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/decrypt.h"
#include "format/settings_block.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "resources/message_table.h"
#include "resources/reports.h"
#include "ui/default_folder.h"
#include "ui/dialog_text.h"
#include "ui/launch.h"
#include "ui/main_dialog.h"

namespace {

const int PASSWORD_CAPACITY = PASSWORD_MAX_LENGTH + 1;

int IsBlank(char c) { return c == ' ' || c == '\t'; }
int IsOptionMark(char c) { return c == '-' || c == '/'; }

// 1 when the word at p is name (upper case), in any case, ending at a blank
// or the end of the line.
int WordIs(const char* p, const char* name) {
  for (; *name; p++, name++)
    if ((*p & ~0x20) != *name) return 0;
  return !*p || IsBlank(*p);
}

// A word that is not understood, a value that is empty or does not fit, a
// password file that cannot be read: nothing is shown in silent mode.
[[noreturn]] void RefuseCommandLine() { FatalMessageWithCode(EXIT_CODE_USAGE, ""); }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) p++;
  return p;
}

// Copies the value at p into out: up to its closing quote when quoted, else
// up to the next blank (or to the end of the line with toEnd). Returns
// where the value ends. A value that is empty or does not fit is refused,
// never cut: a cut folder would name one the user never gave.
const char* ReadValue(const char* p, char* out, int capacity, int toEnd) {
  int quoted = *p == '"';
  if (quoted) p++;
  int length = 0;
  while (p[length] && (quoted ? p[length] != '"' : toEnd || !IsBlank(p[length]))) length++;
  if (length == 0 || length >= capacity) RefuseCommandLine();
  MemoryCopy(out, p, length);
  out[length] = 0;
  p += length;
  return quoted && *p ? p + 1 : p;
}

// The first line of the file, at most PASSWORD_MAX_LENGTH characters.
void ReadPasswordFile(const char* path, char* password) {
  FileHandle file = SysOpen(path, OPEN_READ_DENY_NONE);
  int got = file == NO_FILE ? -1 : SysRead(file, password, PASSWORD_CAPACITY - 1);
  if (file != NO_FILE) SysClose(file);
  if (got < 0) RefuseCommandLine();
  password[got] = 0;
  for (char* p = password; *p; p++)
    if (*p == '\r' || *p == '\n') *p = 0;
}

void StorePassword(const char* password) {
  int length = TextLength(password);
  if (length == 0) return;  // an encrypted entry then gives message 5
  StoredPassword = static_cast<char*>(SysAlloc(length + 1));
  if (StoredPassword) TextCopy(StoredPassword, length + 1, password);
}

}  // namespace

int IsSilentRequest(const char* tail) {
  while (*tail && !IsOptionMark(*tail)) tail++;
  return *tail && WordIs(tail + 1, "SILENT");
}

void ApplySilentWords(const char* tail) {
  while (!IsOptionMark(*tail)) tail++;
  const char* p = SkipBlanks(tail + 1 + 6);  // behind SILENT
  char value[PASSWORD_CAPACITY] = "";
  int password = 0;
  while (IsOptionMark(*p)) {
    const char* word = p + 1;
    while (*p && !IsBlank(*p)) p++;
    p = SkipBlanks(p);
    if (WordIs(word, "OVERWRITE")) {
      OverwriteWithoutPrompt = 1;  // checked first: it outweighs an earlier -skip
    } else if (WordIs(word, "SKIP")) {
      OverwriteWithoutPrompt = 0;
      KeepExistingFiles = 1;
    } else if (WordIs(word, "PASSWORD")) {
      p = ReadValue(p, value, PASSWORD_CAPACITY, 0);
      password = 1;
    } else if (WordIs(word, "PASSWORDFILE")) {
      char path[UNZIP_FOLDER_CAPACITY];
      p = ReadValue(p, path, sizeof path, 0);
      ReadPasswordFile(path, value);
      password = 1;
    } else {
      RefuseCommandLine();
    }
    p = SkipBlanks(p);
  }
  if (password) StorePassword(value);
  if (*p) ReadValue(p, UnzipFolder, UNZIP_FOLDER_CAPACITY, 1);
}

void RunSilently() {
  if (IsProgramFolderMark(UnzipFolder)) GetCurrentFolder(UnzipFolder, UNZIP_FOLDER_CAPACITY);
  // No folder from the command line or the archive: a silent install never
  // picks a temporary folder by itself.
  if (!UnzipFolder[0]) FailWithMessage(MSG_NO_FOLDER);
  if (HasUnsupportedCharacters(UnzipFolder)) FailWithMessage(MSG_UNSUPPORTED_CHARACTERS);
  if (ExtractionRun() == 0 && CommandFile[0]) StartCommandInFolder();
}
