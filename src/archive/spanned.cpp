// Spanned sets: an archive written across several removable disks, each
// labelled "PKBACK# nnn" with its place in the set and holding one volume
// file named like the program, with ".EXE" or ".ZIP". RequestDisk makes
// sure the asked-for disk is in the program's drive -- asking the user
// until it is, or until the user gives up -- and opens its volume as the
// ArchiveFile. Callers: start-up and each ExtractionRun (disk 1), the
// InputStage and the walker (the next disk, when a volume ends).
//
// Owns ExeVolumes and CurrentDisk (SpannedArchive is the InputStage's), and
// supplies the InputStage's OpenNextVolume and the ArchiveHeader reader's
// OpenProgramOnFirstDisk. The disks and their prompts live here, above the
// engine, because asking for a disk takes the MessageTable and its boxes;
// the InputStage knows only that its input comes in volumes, and asks for
// the next one when a volume ends inside an entry's data.
#include "archive/spanned.h"

#include "archive/path_utils.h"
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/input_stage.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "resources/message_table.h"
#include "resources/reports.h"

int ExeVolumes;
uint16_t CurrentDisk = 1;

namespace {
const int LABEL_CAPACITY = 32;
const int DRIVE_TEXT_CAPACITY = 3;  // "A:"
const int DRIVE_ROOT_CAPACITY = 4;  // "A:\"
const char LABEL_PREFIX[] = "PKBACK#";
const int LABEL_PREFIX_LENGTH = 7;

int IsDigit(char c) { return c >= '0' && c <= '9'; }

// The volume file of every disk: the program's own path with ".EXE" or
// ".ZIP" in place of its extension. 0 when it does not fit.
int BuildVolumeName(char* name, int capacity, int exeName) {
  if (!TextCopy(name, capacity, ModulePath)) return 0;
  int dot = -1;
  for (int i = 0; name[i]; i++) {
    if (name[i] == '.') dot = i;
    if (IsSeparator(name[i])) dot = -1;  // a dot in a folder name is no extension
  }
  if (dot >= 0) name[dot] = '\0';
  return TextAppend(name, capacity, exeName ? ".EXE" : ".ZIP");
}
}  // namespace

uint16_t ReadDiskNumber(const char* drive) {
  // GetVolumeInformationA wants the root with its backslash ("A:\").
  char root[DRIVE_ROOT_CAPACITY] = {drive[0], ':', '\\', '\0'};
  char label[LABEL_CAPACITY] = {};
  if (!SysVolumeLabel(root, label, sizeof label)) return NO_DISK_NUMBER;
  if (!MemoryEqual(label, LABEL_PREFIX, LABEL_PREFIX_LENGTH)) return NO_DISK_NUMBER;

  const char* p = label + LABEL_PREFIX_LENGTH;
  while (*p && *p != ' ' && *p != '.') p++;
  if (*p == '\0') return NO_DISK_NUMBER;
  while (*p && !IsDigit(*p)) p++;
  // A separator with no number behind it marks no disk of the set.
  if (*p == '\0') return NO_DISK_NUMBER;

  uint16_t number = 0;  // compared in 16 bits, as the set's numbers are
  for (; IsDigit(*p); p++) number = (uint16_t)(number * 10 + (*p - '0'));
  return number;
}

void RequestDisk(uint16_t number, int exeName) {
  if (ArchiveFile != NO_FILE) {
    SysClose(ArchiveFile);
    ArchiveFile = NO_FILE;
  }
  char drive[DRIVE_TEXT_CAPACITY] = {ModulePath[0], ':', '\0'};

  for (;;) {
    uint16_t found = ReadDiskNumber(drive);
    while (found == NO_DISK_NUMBER) {
      // Nobody can fetch a disk in silent mode: the set is incomplete.
      const char* question = QuestionText(MSG_BAD_DISK_LABEL, (int)number);
      int answer = SysMessageBox(MainWindow, question, PROGRAM_CAPTION,
                                 MB_ABORT_RETRY_IGNORE | MB_ICON_QUESTION);
      if (answer == ANSWER_RETRY) {
        found = ReadDiskNumber(drive);
      } else if (answer == ANSWER_IGNORE) {
        found = number;
      } else {
        AbortRun();
      }
    }
    CurrentDisk = found;
    if (found == number) break;
    if (!ConfirmBox(QuestionText(MSG_INSERT_DISK, (int)number, drive))) AbortRun();
  }

  char volume[MODULE_PATH_CAPACITY];
  if (!BuildVolumeName(volume, sizeof volume, exeName)) HeaderCorrupt();
  ArchiveFile = SysOpen(volume, OPEN_READ_DENY_WRITE);
  if (ArchiveFile == NO_FILE) HeaderCorrupt();
}

void OpenNextVolume() { RequestDisk(CurrentDisk + 1, ExeVolumes); }

// The program's file is the ".EXE" whichever form the set has.
void OpenProgramOnFirstDisk() { RequestDisk(1, 1); }
