// The headless window backend, for the host front end and the tests: what
// the MainDialog does on initialisation and on each Unzip press, without a
// window, so that whole extractions run on the host. Every text a window
// would show is written to the transcript; the user's input (presses, the
// folder typed, passwords, a click during the run) comes from the
// HeadlessScript. Message boxes go through the host backend of the
// platform seam, which records and answers them.
#include "ui/ui_backend.h"

#include <string.h>

#include <string>

#include "archive/destination.h"
#include "archive/path_utils.h"
#include "archive/walker.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/decrypt.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "format/settings_block.h"
#include "platform/host/host_platform.h"
#include "resources/archive_header.h"
#include "resources/message_table.h"
#include "ui/default_folder.h"
#include "ui/dialog_text.h"
#include "ui/headless/headless_ui.h"
#include "ui/launch.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"

namespace {

size_t passwordsUsed = 0;
WindowHandle const HEADLESS_WINDOW = reinterpret_cast<WindowHandle>(1);

void Say(const std::string& what, const char* text) { HostRecord(what + " " + HostQuote(text)); }

// One Unzip press; returns true when the dialog ends.
bool PressUnzip(bool overwrite) {
  OverwriteWithoutPrompt = overwrite ? 1 : 0;
  if (!UnzipFolder[0]) {
    SysMessageBox(MainWindow, GetMessageText(MSG_NO_FOLDER), PROGRAM_CAPTION, MB_ICON_ERROR);
    return false;
  }
  if (HasUnsupportedCharacters(UnzipFolder)) {
    SysMessageBox(MainWindow, GetMessageText(MSG_UNSUPPORTED_CHARACTERS), PROGRAM_CAPTION, MB_ICON_ERROR);
    return false;
  }
  if (!ShowPasswordDialog(MainWindow)) {
    ProgramExitCode = EXIT_CODE_CANCELLED;
    return false;
  }
  // Without a clock, a delayed Meter never comes: the timer's test is the
  // window code's alone.
  MeterShown = MeterShownAtOnce(Settings.eocdOffset, Settings.optionFlags);
  BytesWritten = LastMeterUpdate = 0;
  FilesUnzipped = 0;
  int result = ExtractionRun();
  HostRecord("run result=" + std::to_string(result) + " files=" + std::to_string(FilesUnzipped));
  if (result != 0) {
    Say("status", GetMessageText(MSG_UNZIP_ABORTED));
    return true;
  }
  char text[FORMAT_BUFFER_CAPACITY];
  FormatText(text, sizeof text, GetMessageText(MSG_FILES_UNZIPPED), FilesUnzipped);
  Say("status", text);
  if (!UnattendedMode) SysMessageBox(MainWindow, text, PROGRAM_CAPTION, MB_OK_ONLY);
  if (CommandFile[0] && Script().commandBox && StartCommandInFolder()) return true;
  return UnattendedMode != 0;
}

}  // namespace

HeadlessScript& Script() {
  static HeadlessScript script;
  return script;
}

void RunMainDialog(const void* dialogTemplate) {
  const char* name = LastPathComponent(ModulePath);
  char text[DIALOG_TEXT_CAPACITY];
  FormatDialogTitle(text, sizeof text, name, Settings.optionFlags, CaptionText);
  Say("title", text);
  FormatIntroduction(text, sizeof text, name);
  Say("introduction", text);
  if (!UnzipFolder[0]) ChooseDefaultFolder(UnzipFolder);
  else if (IsProgramFolderMark(UnzipFolder)) GetCurrentFolder(UnzipFolder, UNZIP_FOLDER_CAPACITY);
  Say("folder", UnzipFolder);
  if (CommandFile[0]) {
    FormatRunLabel(text, sizeof text, CommandFile);
    Say("run check box", text);
  }
  MainWindow = HEADLESS_WINDOW;
  RunInProgress = 0;
  bool overwrite = Script().overwriteBox >= 0 ? Script().overwriteBox != 0 : OverwriteWithoutPrompt != 0;
  int presses = Script().presses >= 0 ? Script().presses : 1;
  if (UnattendedMode && Script().presses < 0) presses = 1;
  for (int i = 0; i < presses; i++) {
    if (i == 0 && Script().typeFolder) {
      TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, Script().folder.c_str());
      Say("folder typed", UnzipFolder);
    }
    if (PressUnzip(overwrite)) break;
  }
  HostRecord("dialog closed");
  MainWindow = nullptr;
}

void RegisterMeterClass() {}

void UpdateMeter(unsigned percent) { HostRecord("meter " + std::to_string(percent)); }

void ShowStatusText() {
  if (MeterShown) return;
  char text[STATUS_TEXT_CAPACITY];
  FormatStatusText(text, sizeof text);
  Say("status", text);
}

int PumpMessages() {
  if (++Script().pumpCalls != Script().abortAtPump) return 0;
  return SysMessageBox(MainWindow, GetMessageText(MSG_ABORT_QUESTION), PROGRAM_CAPTION,
                       MB_YES_NO | MB_ICON_QUESTION | MB_DEFAULT_BUTTON2) == ANSWER_YES;
}

// The password is kept in memory only; the transcript says that a dialog
// was answered, never what was typed.
int ShowPasswordDialog(WindowHandle owner) {
  if (!EntryEncrypted) return 1;
  if (passwordsUsed >= Script().passwords.size()) {
    HostRecord("password dialog -> cancel");
    return 0;
  }
  const std::string& typed = Script().passwords[passwordsUsed++];
  HostRecord("password dialog -> ok");
  std::string password = typed.substr(0, PASSWORD_MAX_LENGTH);
  SysFree(StoredPassword);
  StoredPassword = static_cast<char*>(SysAlloc(password.size() + 1));
  if (StoredPassword) memcpy(StoredPassword, password.c_str(), password.size() + 1);
  return 1;
}

void CreateDialogFont(unsigned codePage) {}
void LoadShellFolderPicker() {}
void UnloadShellFolderPicker() {}
