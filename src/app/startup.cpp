// Start-up and shutdown: the main routine runs the start-up steps in their
// fixed order, the checks that may refuse the file, the optional start-up
// message and the command-line words, then the MainDialog; shutdown
// releases what start-up created. The main routine's result is the
// process exit code (docs/exit-codes.md).
#include "app/startup.h"

#include "app/silent_mode.h"
#include "ui/launch.h"
#include "archive/destination.h"
#include "archive/end_record_check.h"
#include "archive/path_utils.h"
#include "archive/spanned.h"
#include "archive/walker.h"
#include "archive/zip_signatures.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "format/settings_block.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "resources/exit_codes.h"
#include "resources/message_table.h"
#include "resources/reports.h"
#include "resources/self_checks.h"
#include "ui/ui_backend.h"

const int PROGRAM_FOLDER_CAPACITY = 512;
const int UNZIP_FOLDER_MAX_LENGTH = UNZIP_FOLDER_CAPACITY - 1;
const unsigned MINIMUM_MAJOR_VERSION = 4;
// The word that asks for the InfoText, as written: case counts.
const char INFO_WORD[] = "-info";
const int INFO_WORD_LENGTH = sizeof INFO_WORD - 1;

const char* CommandTail(const char* commandLine) {
  const char* p = commandLine;
  if (!*p) return p;
  char terminator = *p == '"' ? '"' : ' ';
  p++;
  while (*p && *p != terminator) p++;
  if (*p) p++;
  return p;
}

// Compares the first count bytes of word with text, stopping at the first
// difference (so a word shorter than count is never read past its end).
static int WordStartsWith(const char* word, const char* text, int count) {
  for (int i = 0; i < count; i++)
    if (word[i] != text[i]) return 0;
  return 1;
}

int ApplyCommandLineWords(char* tail) {
  char* option = tail;
  while (*option && *option != '-' && *option != '/') option++;
  if (!*option) return 0;
  char* word = option + 1;
  if (TextLength(word) < TextLength(GetMessageText(MSG_WORD_AUTO))) return 0;
  for (char* p = word; *p && *p != ' '; p++) *p = char(*p & ~0x20);

  if (WordStartsWith(word, GetMessageText(MSG_WORD_NOAUTO), 6)) {
    UnattendedMode = 0;
    return 0;
  }
  if (!WordStartsWith(word, GetMessageText(MSG_WORD_AUTO), 4)) return 0;
  UnattendedMode = 1;

  const char* folder = word + 4;
  while (*folder == ' ') folder++;
  if (!*folder) return 0;
  int quoted = *folder == '"';
  if (quoted) folder++;
  int length = 0;
  while (folder[length] && !(quoted && folder[length] == '"')) length++;
  // A folder that does not fit is refused rather than cut: a cut path would
  // name a folder the user never gave. The dialog then asks for one.
  if (length > UNZIP_FOLDER_MAX_LENGTH) {
    UnattendedMode = 0;
    return 1;
  }
  MemoryCopy(UnzipFolder, folder, length);
  UnzipFolder[length] = 0;
  return 0;
}

int AllocateSettingStrings() {
  CaptionText = static_cast<char*>(SysAlloc(CAPTION_TEXT_CAPACITY));
  CommandFile = static_cast<char*>(SysAlloc(COMMAND_FILE_CAPACITY));
  CommandArguments = static_cast<char*>(SysAlloc(COMMAND_ARGUMENTS_CAPACITY));
  InfoText = static_cast<char*>(SysAlloc(INFO_TEXT_CAPACITY));
  AboutText = static_cast<char*>(SysAlloc(ABOUT_TEXT_CAPACITY));
  FormatBuffer = static_cast<char*>(SysAlloc(FORMAT_BUFFER_CAPACITY));
  return CaptionText && CommandFile && CommandArguments && InfoText && AboutText && FormatBuffer;
}

int AllocateWorkBuffers() {
  Window = static_cast<uint8_t*>(SysAlloc(WINDOW_ALLOCATION));
  InputBuffer = static_cast<uint8_t*>(SysAlloc(INPUT_BUFFER_SIZE));
  StagingBuffer = static_cast<uint8_t*>(SysAlloc(STAGING_BUFFER_SIZE));
  return Window && InputBuffer && StagingBuffer;
}

// Makes the program's own folder the current directory. A program at the
// root of a drive keeps the root's backslash: "C:" alone would name the
// folder current on that drive, wherever that is.
static void EnterProgramFolder() {
  char folder[PROGRAM_FOLDER_CAPACITY];
  if (!SysModuleFileName(folder, PROGRAM_FOLDER_CAPACITY)) return;
  char* cut = nullptr;
  for (char* p = folder; *p; p++)
    if (*p == '\\') cut = p;
  if (cut == folder + 2 && folder[1] == ':') cut++;
  if (cut) *cut = 0;
  SysSetCurrentFolder(folder);
}

// The loader may report the program under its short 8.3 name; messages and
// volume names use the long one.
static void ReadModulePath() {
  SysModuleFileName(ModulePath, MODULE_PATH_CAPACITY);
  char found[PATH_CAPACITY];
  if (!SysFindFirst(ModulePath, found, nullptr)) return;
  char* name = const_cast<char*>(LastPathComponent(ModulePath));
  TextCopy(name, int(ModulePath + MODULE_PATH_CAPACITY - name), found);
}

void Init() {
  AssembleZipSignatures();
  BuildCrcTable();
  ArchiveFile = SysOpen(ModulePath, OPEN_READ_DENY_WRITE);
  if (ArchiveFile == NO_FILE) HeaderCorrupt();
  if (Settings.imageCrc != 0) ImageCrcCheck();
  SpannedArchive = (Settings.optionFlags & OPT_SPANNED) ? 1 : 0;
  ExeVolumes = (Settings.optionFlags & OPT_EXE_VOLUMES) ? 1 : 0;
  if (!AllocateWorkBuffers()) HeaderCorrupt();
  LoadMessageTable();
  // Before anything of the archive is read: a signed file changed since it
  // was signed is refused whatever the change. ArchiveFile keeps others
  // from writing to the file from here on.
  if (!SignatureCheck()) FailWithMessage(MSG_DAMAGED);
  if (SpannedArchive) OpenProgramOnFirstDisk();
  ReadArchiveHeader();
  if (!SpannedArchive && Settings.eocdOffset != 0) {
    EndOfDirCheck();
    RefuseUnreadableArchive(Settings.eocdOffset, Settings.zipDataOffset);
  }
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

int ContainsInfoRequest(const char* tail) {
  int quoted = 0;
  int wordStart = 1;
  for (const char* p = tail; *p; p++) {
    if (wordStart && !quoted && WordStartsWith(p, INFO_WORD, INFO_WORD_LENGTH) &&
        (!p[INFO_WORD_LENGTH] || IsBlank(p[INFO_WORD_LENGTH]))) {
      return 1;
    }
    if (*p == '"') quoted = !quoted;
    wordStart = IsBlank(*p);
  }
  return 0;
}

// Shows the StartupMessage; 0 when the user answered No or Cancel.
static int ShowStartupMessage() {
  uint32_t flags = Settings.optionFlags;
  unsigned buttons = MB_OK_ONLY;
  if (flags & OPT_STARTUP_BUTTONS) buttons = (flags & OPT_STARTUP_OKCANCEL) ? MB_OK_CANCEL : MB_YES_NO;
  const char* caption = ((flags & OPT_HEADER_CAPTION) && CaptionText[0]) ? CaptionText : PROGRAM_CAPTION;
  int answer = SysMessageBox(nullptr, StartupMessage, caption, MB_TASK_MODAL | buttons);
  if (answer == ANSWER_NO || answer == ANSWER_CANCEL) return 0;
  SysFree(StartupMessage);
  StartupMessage = nullptr;
  return 1;
}

static void ShowMainDialog() {
  void* dialogTemplate = SysAlloc(MAIN_TEMPLATE_COPY_SIZE);
  if (!dialogTemplate) {
    ProgramExitCode = EXIT_CODE_OTHER_FAILURE;  // no memory; nothing is shown
    return;
  }
  MemoryCopy(dialogTemplate, GetMessageText(MSG_MAIN_DIALOG_TEMPLATE), MAIN_TEMPLATE_COPY_SIZE);
  // From here on a jump back to start-up would cross the dialog manager's
  // frames; a fatal error outside a run ends the program instead.
  RecoveryOwnerNow = RECOVERY_NONE;
  RunMainDialog(dialogTemplate);
  SysFree(dialogTemplate);
}

int MainRoutine(char* tail) {
  SysHardenLibrarySearch();
  CreateDialogFont(SysCodePage());
  EnterProgramFolder();
  SysSetErrorMode();
  unsigned version = SysVersion();
  LoadShellFolderPicker();
  int settingStringsReady = AllocateSettingStrings();
  ReadModulePath();

  SilentMode = IsSilentRequest(tail);
  if (SilentMode) SysSuppressMessageBoxes();
  RecoveryOwnerNow = RECOVERY_STARTUP;
  if (ARM_RECOVERY_POINT() != 0) return ProgramExitCode;
  // Without the setting strings or FormatBuffer nothing can be reported in
  // the program's own words; treat it like a missing work buffer.
  if (!settingStringsReady) HeaderCorrupt();
  Init();

  if (!EntryPointCheck()) FailWithMessage(MSG_DAMAGED);
  // "-info" counts only as a word of its own: in a folder's name
  // ("C:\sales-info") it would end the program with 0 and nothing
  // extracted. In silent mode it is never looked for, so that it cannot end
  // an install unseen.
  if (!SilentMode && ContainsInfoRequest(tail)) {
    SysMessageBox(nullptr, InfoText, PROGRAM_CAPTION, MB_OK_ONLY);
    return EXIT_CODE_SUCCESS;
  }
  if ((version & 0xFF) < MINIMUM_MAJOR_VERSION) {
    RecordFailure(MSG_NEEDS_WINDOWS_95);
    SysMessageBox(nullptr, GetMessageText(MSG_NEEDS_WINDOWS_95), PROGRAM_CAPTION, MB_OK_ONLY);
    return ProgramExitCode;
  }
  if (Settings.completeMarker == 0) FailWithMessage(MSG_INCOMPLETE);
  OverwriteWithoutPrompt = (Settings.optionFlags & OPT_OVERWRITE) ? 1 : 0;
  EntryEncrypted = (Settings.optionFlags & OPT_ENCRYPTED) ? 1 : 0;
  RegisterMeterClass();
  // In silent mode nobody reads the start-up message: it counts as accepted.
  if (StartupMessage && !SilentMode && !ShowStartupMessage()) return EXIT_CODE_CANCELLED;
  if (Settings.optionFlags & OPT_UNATTENDED) UnattendedMode = 1;
  if (SilentMode) {
    ApplySilentWords(tail);
    RunSilently();
    WaitForCommand();
    Shutdown();
    return ProgramExitCode;
  }
  if (ApplyCommandLineWords(tail) != 0) {
    // Say why the dialog waits where an unattended run was asked for.
    SysMessageBox(nullptr, GetMessageText(MSG_FOLDER_TOO_LONG), PROGRAM_CAPTION,
                  MB_ICON_ERROR | MB_OK_ONLY);
  }
  ShowMainDialog();
  WaitForCommand();
  Shutdown();
  return ProgramExitCode;
}

void Shutdown() {
  SysFree(Window);
  SysFree(InputBuffer);
  SysFree(StagingBuffer);
  Window = InputBuffer = StagingBuffer = nullptr;
  if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
  ArchiveFile = NO_FILE;
  if (OutputFile != NO_FILE) SysClose(OutputFile);
  OutputFile = NO_FILE;
  SysFree(CaptionText);
  SysFree(CommandFile);
  SysFree(CommandArguments);
  SysFree(InfoText);
  SysFree(AboutText);
  SysFree(FormatBuffer);
  CaptionText = CommandFile = CommandArguments = InfoText = AboutText = FormatBuffer = nullptr;
  ReleaseMessageTable();
  UnloadShellFolderPicker();
}
