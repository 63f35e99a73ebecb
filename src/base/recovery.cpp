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
  if (RecoveryOwnerNow == RECOVERY_NONE) SysExitProcess(0);
  longjmp(RecoveryPoint, code);
}

void FatalMessage(const char* text) {
  SysMessageBox(MainWindow, text, PROGRAM_CAPTION, MB_ICON_ERROR | MB_OK_ONLY);
  Unwind(UNWIND_FAILURE);
}

void HeaderCorrupt() { FatalMessage(HEADER_CORRUPT_TEXT); }

void AbortRun() { Unwind(UNWIND_FAILURE); }

int ConfirmBox(const char* text) {
  return SysMessageBox(MainWindow, text, PROGRAM_CAPTION, MB_OK_CANCEL) == ANSWER_OK;
}
