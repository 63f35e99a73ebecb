// The one way failures are reported: a message box, then an unwind to the
// RecoveryPoint, a single saved context armed by start-up and by each
// ExtractionRun. The code between a raiser and the RecoveryPoint holds only
// plain data: nothing there relies on its own clean-up running.
#pragma once

#include <setjmp.h>

#include "platform/platform.h"

// Unwind codes: the arming yields 0, an unwind never does.
const int UNWIND_CANCEL = 1;   // Cancel at an overwrite prompt
const int UNWIND_FAILURE = 2;  // a reported failure, or an abort the user asked for

// Who armed the RecoveryPoint last, and whether that context still exists.
// Start-up's arming is given up when the MainDialog starts (a jump back would
// cross the dialog manager's frames), and a run's when the run returns.
enum RecoveryOwner { RECOVERY_NONE, RECOVERY_STARTUP, RECOVERY_RUN };

extern jmp_buf RecoveryPoint;
extern int RecoveryOwnerNow;  // a RecoveryOwner

// Arms the RecoveryPoint: yields 0 now and the unwind code when an unwind
// comes back. Set RecoveryOwnerNow just before; the arming function's frame
// must outlive every unwind to it.
#define ARM_RECOVERY_POINT() setjmp(RecoveryPoint)

extern WindowHandle MainWindow;  // the MainDialog, owner of every box; null before it
extern int RunInProgress;

const char* const PROGRAM_CAPTION = "Zorbex Self-Extractor";

// Unwinds with code. With no live arming (a fatal error in the dialog phase
// outside a run) the program ends instead, with exit code 0.
[[noreturn]] void Unwind(int code);
[[noreturn]] void FatalMessage(const char* text);
[[noreturn]] void HeaderCorrupt();
[[noreturn]] void AbortRun();
int ConfirmBox(const char* text);  // 1 for OK, 0 for anything else
