// Programs started after extraction: the command file, and the hand-off of
// the archive to an installed archive manager.
#pragma once

#include <stdint.h>

#include "base/outcome.h"
#include "base/program_state.h"

enum LaunchForm { LAUNCH_DIRECT, LAUNCH_COMMAND_FILE };

// The registered open command is read into 261 bytes; the line made from it
// holds its program part (at most 260 characters), a blank and the quoted
// ModulePath, so it fits whatever the registry holds.
const int MANAGER_VALUE_CAPACITY = 261;
// The program (quoted when it holds a blank), a blank, the quoted path.
const int MANAGER_COMMAND_CAPACITY = 2 + MANAGER_VALUE_CAPACITY + 1 + 2 + MODULE_PATH_CAPACITY;

// Direct form: WinExec of "command arguments"; returns WinExec's result
// (above 31 when started). Command-file form: the shell's start result
// (above 32) when started, else 0 after an error box.
uintptr_t LaunchCommand(const char* command, const char* arguments, LaunchForm form);
// After a successful run: enters the UnzipFolder and starts the CommandFile
// there with its arguments. 0 when the folder could not be entered
// (message 15 shown, nothing started); 1 otherwise, started or not (a
// failed start has shown its box). A failure records its exit code.
int StartCommandInFolder();
// With OPT_WAIT_COMMAND: waits for the command started (if its start gave a
// process) and makes its exit code the program's, through
// ExitCodeForCommand. Called once the MainDialog has gone.
void WaitForCommand();
// The program's exit code for a command's: unchanged, except 1 to
// LAST_OWN_EXIT_CODE (the program's own codes, 1 to 10), which become 1001
// to 1010.
const unsigned COMMAND_EXIT_CODE_OFFSET = 1000;
unsigned ExitCodeForCommand(unsigned code);
// Shows the not-found notice and returns 0 when Shift is held or no archive
// manager is registered; else starts it and returns 1 when it started.
int RunArchiveManager();
// The archive manager's command line: the registered value up to its first
// blank, then ModulePath in double quotes (with a .zip ending for a spanned
// set whose volumes are .ZIP files).
void ComposeManagerCommand(char* line, int capacity, const char* registered,
                           const char* modulePath, uint32_t optionFlags);
