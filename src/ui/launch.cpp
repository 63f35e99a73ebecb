// Programs started by the self-extractor: the command file after a
// successful run (through the shell, so that its file type decides what
// runs it) and the hand-off of the archive to an installed archive manager
// (the open command registered for it). The MainDialog is the only caller.
#include "ui/launch.h"

#include "archive/path_utils.h"
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "format/settings_block.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "resources/exit_codes.h"
#include "resources/message_table.h"

namespace {

// The command started with OPT_WAIT_COMMAND, until it is waited for.
void* CommandProcess = nullptr;

// A failure to start the command; in silent mode its exit code alone
// tells it.
void ShowFailureBox(const char* text, unsigned style) {
  if (!SilentMode) SysMessageBox(MainWindow, text, PROGRAM_CAPTION, style);
}

const char MANAGER_OPEN_COMMAND_KEY[] = "zorbex\\shell\\open\\command";
const char INSTALL_VERB[] = "Install";

// WinExec and ShellExecute results up to these values are failures.
const uintptr_t LAST_EXEC_FAILURE = 31;
const uintptr_t LAST_SHELL_FAILURE = 32;
const uintptr_t NO_ASSOCIATION = 31;  // SE_ERR_NOASSOC

// A command message: message 46 or 14 with a CommandFile of up to 256
// characters.
const int COMMAND_MESSAGE_CAPACITY = 400;
// The direct form joins the longest command (an archive-manager line) and
// the longest arguments with one blank.
const int LAUNCH_LINE_CAPACITY = MANAGER_COMMAND_CAPACITY + 1 + COMMAND_ARGUMENTS_CAPACITY;

void ShowCommandError(uintptr_t code, const char* command) {
  RecordFailure(MSG_COMMAND_ERROR);
  char text[COMMAND_MESSAGE_CAPACITY];
  FormatText(text, sizeof text, GetMessageText(MSG_COMMAND_ERROR), static_cast<int>(code), command);
  ShowFailureBox(text, MB_OK_ONLY);
}

uintptr_t LaunchCommandFile(const char* command, const char* arguments) {
  uintptr_t found = SysFindExecutable(command);
  if (found == NO_ASSOCIATION) {
    RecordFailure(MSG_NO_ASSOCIATION);
    char text[COMMAND_MESSAGE_CAPACITY];
    FormatText(text, sizeof text, GetMessageText(MSG_NO_ASSOCIATION), command);
    ShowFailureBox(text, MB_ICON_ERROR | MB_OK_ONLY);
    return 0;
  }
  if (found <= LAST_SHELL_FAILURE) {
    ShowCommandError(found, command);
    return 0;
  }
  const char* verb = (Settings.optionFlags & OPT_INSTALL_VERB) ? INSTALL_VERB : nullptr;
  const char* parameters = arguments && arguments[0] ? arguments : nullptr;
  uintptr_t started =
      (Settings.optionFlags & OPT_WAIT_COMMAND)
          ? SysShellExecuteProcess(MainWindow, verb, command, parameters, SilentMode, &CommandProcess)
          : SysShellExecute(MainWindow, verb, command, parameters);
  if (started > LAST_SHELL_FAILURE) return started;
  ShowCommandError(started, command);
  return 0;
}

void ShowManagerNotFound() {
  SysMessageBox(MainWindow, GetMessageText(MSG_MANAGER_NOT_FOUND), PROGRAM_CAPTION, MB_OK_ONLY);
}

}  // namespace

// Where the registered program's name ends. A quoted name ends at its
// closing quote. An unquoted one ends behind the first ".exe" that a blank
// or the end follows, as the name of the program Windows would be asked to
// start: cutting "C:\Program Files\Zorbex\zorbex.exe" at its first blank
// would start C:\Program.exe when such a file exists. Without ".exe" the
// name ends at the first blank.
int ProgramNameLength(const char* registered) {
  if (registered[0] == '"') {
    int end = 1;
    while (registered[end] && registered[end] != '"') end++;
    return registered[end] ? end + 1 : end;
  }
  for (int i = 0; registered[i]; i++) {
    const char* p = registered + i;
    if (p[0] == '.' && (p[1] | 0x20) == 'e' && (p[2] | 0x20) == 'x' && (p[3] | 0x20) == 'e' &&
        (p[4] == ' ' || p[4] == '\0')) {
      return i + 4;
    }
  }
  int end = 0;
  while (registered[end] && registered[end] != ' ') end++;
  return end;
}

void ComposeManagerCommand(char* line, int capacity, const char* registered,
                           const char* modulePath, uint32_t optionFlags) {
  // The registered program, then one blank; what follows (typically a
  // placeholder for the file) is replaced by the quoted path. A program
  // name that holds a blank is quoted, so that it is taken whole.
  int program = ProgramNameLength(registered);
  int quoted = 0;
  for (int i = 0; i < program && registered[0] != '"'; i++) quoted |= registered[i] == ' ';
  line[0] = '\0';
  if (quoted) TextAppend(line, capacity, "\"");
  int start = TextLength(line);
  for (int i = 0; i < program && start + i < capacity - 1; i++) {
    line[start + i] = registered[i];
    line[start + i + 1] = '\0';
  }
  if (quoted) TextAppend(line, capacity, "\"");
  TextAppend(line, capacity, " ");
  int pathStart = TextLength(line) + 1;
  TextAppend(line, capacity, "\"");
  TextAppend(line, capacity, modulePath);
  int complete = TextAppend(line, capacity, "\"");
  // A spanned set with .ZIP volumes is handed over by its .zip name.
  int length = TextLength(line);
  if (complete && (optionFlags & OPT_SPANNED) && !(optionFlags & OPT_EXE_VOLUMES) &&
      length - 1 - pathStart >= 3) {
    MemoryCopy(line + length - 4, "zip", 3);
  }
}

uintptr_t LaunchCommand(const char* command, const char* arguments, LaunchForm form) {
  if (form == LAUNCH_COMMAND_FILE) return LaunchCommandFile(command, arguments);
  char line[LAUNCH_LINE_CAPACITY];
  TextCopy(line, sizeof line, command);
  if (arguments && arguments[0]) {
    TextAppend(line, sizeof line, " ");
    TextAppend(line, sizeof line, arguments);
  }
  return SysWinExec(line);
}

int RunArchiveManager() {
  char registered[MANAGER_VALUE_CAPACITY] = "";
  if (SysShiftHeld() || !SysReadClassesRootValue(MANAGER_OPEN_COMMAND_KEY, registered,
                                                 MANAGER_VALUE_CAPACITY)) {
    ShowManagerNotFound();
    return 0;
  }
  registered[MANAGER_VALUE_CAPACITY - 1] = '\0';
  char line[MANAGER_COMMAND_CAPACITY];
  ComposeManagerCommand(line, sizeof line, registered, ModulePath, Settings.optionFlags);
  return LaunchCommand(line, "", LAUNCH_DIRECT) > LAST_EXEC_FAILURE;
}

int StartCommandInFolder() {
  if (ChangeFolder(UnzipFolder) != 0) {
    RecordFailure(MSG_CHANGE_FOLDER_ERROR);
    ShowFailureBox(GetMessageText(MSG_CHANGE_FOLDER_ERROR), MB_OK_ONLY);
    return 0;
  }
  LaunchCommand(CommandFile, CommandArguments, LAUNCH_COMMAND_FILE);
  return 1;
}

unsigned ExitCodeForCommand(unsigned code) {
  return (code >= 1 && code <= unsigned(LAST_OWN_EXIT_CODE)) ? COMMAND_EXIT_CODE_OFFSET + code : code;
}

void WaitForCommand() {
  if (!CommandProcess) return;
  ProgramExitCode = int(ExitCodeForCommand(SysWaitForProcess(CommandProcess)));
  CommandProcess = nullptr;
}
