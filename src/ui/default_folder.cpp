// The default UnzipFolder (TMP, else TEMP, else the Windows folder's TEMP
// subfolder, created when missing) and the one folder-name test the program
// applies. Called by the MainDialog at initialisation and on each Unzip
// press; everything goes through the platform seam, so the host build runs
// it too.
#include "ui/default_folder.h"

#include "archive/path_utils.h"
#include "base/text.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "resources/message_table.h"

// The Windows folder is read with a smaller limit so that "\TEMP" still
// fits within the 260 characters of a folder.
const int WINDOWS_FOLDER_LIMIT = 250;

int HasUnsupportedCharacters(const char* path) {
  if (!path) return 0;
  // A double-byte character whose lead or trail byte is a separator would be
  // taken apart by the byte-wise path handling elsewhere.
  for (const char* character = path; *character;) {
    const char* next = SysCharNext(character);
    if (next - character > 1) {
      for (const char* byte = character; byte < next; byte++)
        if (*byte == '\\' || *byte == '/') return 1;
    }
    if (next == character) break;
    character = next;
  }
  return 0;
}

// A value that does not fit the buffer counts as absent: a cut folder name
// would name some other folder.
int FolderFromEnvironment(const char* variable, char* buffer) {
  int length = SysGetEnv(variable, buffer, UNZIP_FOLDER_CAPACITY);
  if (length <= 0 || length >= UNZIP_FOLDER_CAPACITY) {
    buffer[0] = '\0';
    return 0;
  }
  return !HasUnsupportedCharacters(buffer);
}

int EnsureTempSubfolder(char* path) {
  AppendBackslash(path, UNZIP_FOLDER_CAPACITY);
  if (!TextAppend(path, UNZIP_FOLDER_CAPACITY, GetMessageText(MSG_TEMP))) return 0;
  unsigned attributes = 0;
  if (PathExists(path, &attributes) != 0) return MakeFolder(path) == 0;
  return (attributes & ATTRIBUTE_DIRECTORY) != 0;
}

int WindowsTempFolder(char* buffer) {
  int length = SysWindowsFolder(buffer, WINDOWS_FOLDER_LIMIT);
  if (length <= 0 || length >= WINDOWS_FOLDER_LIMIT) {
    buffer[0] = '\0';
    return 0;
  }
  if (!EnsureTempSubfolder(buffer)) return 0;
  return !HasUnsupportedCharacters(buffer);
}

int ChooseDefaultFolder(char* unzipFolder) {
  char candidate[UNZIP_FOLDER_CAPACITY] = "";
  if (!FolderFromEnvironment("TMP", candidate) && !FolderFromEnvironment("TEMP", candidate) &&
      !WindowsTempFolder(candidate))
    return 0;
  TrimTrailingBackslash(candidate);
  TextCopy(unzipFolder, UNZIP_FOLDER_CAPACITY, candidate);
  return 1;
}
