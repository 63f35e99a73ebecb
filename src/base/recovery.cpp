// The RecoveryPoint and the reporting operations.
#include "base/recovery.h"

#include "platform/platform.h"

jmp_buf RecoveryPoint;
int RecoveryOwnerNow = RECOVERY_NONE;
WindowHandle MainWindow = nullptr;
int RunInProgress = 0;

static const char HEADER_CORRUPT_TEXT[] =
    "Zorbex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

void Unwind(int code) {
  if (RecoveryOwnerNow == RECOVERY_NONE) SysExitProcess(unsigned(ProgramExitCode));
  longjmp(RecoveryPoint, code);
}

// The code is taken before the box: its modal loop repaints the Meter,
// which fetches a message of its own.
void FatalMessage(const char* text) { FatalMessageWithCode(FailureExitCode(text), text); }

void FatalMessageWithCode(int exitCode, const char* text) {
  ProgramExitCode = exitCode;
  if (!SilentMode) SysMessageBox(MainWindow, text, PROGRAM_CAPTION, MB_ICON_ERROR | MB_OK_ONLY);
  Unwind(UNWIND_FAILURE);
}

void HeaderCorrupt() { FatalMessageWithCode(EXIT_CODE_DAMAGED_PROGRAM, HEADER_CORRUPT_TEXT); }

void AbortRun() {
  ProgramExitCode = EXIT_CODE_CANCELLED;
  Unwind(UNWIND_FAILURE);
}

int ConfirmBox(const char* text) {
  return SysMessageBox(MainWindow, text, PROGRAM_CAPTION, MB_OK_CANCEL) == ANSWER_OK;
}
