// How the program ends: the exit code a caller sees (a script, an installer
// chain, a deployment tool), and whether the program runs silently. Every
// layer may record an outcome; start-up returns ProgramExitCode to the
// process entry. docs/exit-codes.md is the caller's table of these codes.
#pragma once

enum ExitCode {
  EXIT_CODE_SUCCESS = 0,          // every entry extracted (and a waited-for command returned 0)
  EXIT_CODE_CANCELLED = 1,        // the user ended it before every entry was extracted
  EXIT_CODE_DAMAGED_PROGRAM = 2,  // the self-extractor itself is damaged or incomplete
  EXIT_CODE_PASSWORD = 3,         // an encrypted entry and no password, or a wrong one
  EXIT_CODE_DAMAGED_ARCHIVE = 4,  // a read error, or the archive is damaged or unsupported
  EXIT_CODE_WRITE_FAILED = 5,     // a file or folder could not be created or written (disk full)
  EXIT_CODE_NAME_REFUSED = 6,     // an entry's name was refused
  EXIT_CODE_COMMAND_FAILED = 7,   // the command after extraction could not be started
  EXIT_CODE_USAGE = 8,            // the folder or a command-line word cannot be used
  EXIT_CODE_OTHER_FAILURE = 9,    // not enough memory, an unsupported Windows version
  EXIT_CODE_FILE_EXISTS = 10,     // silent mode only: an existing file would be replaced; the
                                  // caller must pass -overwrite or -skip
};
// The highest of the codes above; a new code comes after it and takes its
// place here. A command waited for has its codes from 1 up to this one
// moved out of their way (ui/launch.h).
const int LAST_OWN_EXIT_CODE = EXIT_CODE_FILE_EXISTS;

// Starts as EXIT_CODE_CANCELLED: a program closed before any run has
// extracted nothing. A finished run, each failure and the command waited
// for replace it; the last one recorded is the one the process ends with.
extern int ProgramExitCode;

// 1 under the command line's silent word: no window and no box ever
// appears, every question is answered by the command line or the archive,
// and every failure ends the program with its exit code.
extern int SilentMode;

// The exit code a failure shown with text stands for. Declared here for the
// raisers (FatalMessage); supplied above, by the MessageTable's exit-code
// table, which knows which message a text is.
int FailureExitCode(const char* text);
