// The one way failures are reported: a message box, then an unwind to the
// RecoveryPoint, a single saved context armed by start-up and by each
// ExtractionRun. The code between a raiser and the RecoveryPoint holds only
// plain data: nothing there relies on its own clean-up running.
#pragma once

#include <setjmp.h>

#include "base/outcome.h"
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
// outside a run) the program ends instead, with ProgramExitCode.
[[noreturn]] void Unwind(int code);
// A failure: its box, the exit code the text stands for (FailureExitCode:
// a message of the MessageTable, as fetched or as formatted into the
// FormatBuffer just before, gives its row's code; any other text 9), then
// the unwind.
[[noreturn]] void FatalMessage(const char* text);
// The same with the exit code given: for a message that stands for more
// than one outcome, or a text that is no message but has a class.
[[noreturn]] void FatalMessageWithCode(int exitCode, const char* text);
[[noreturn]] void HeaderCorrupt();
// The user gave up (a disk prompt, the abort question): no box.
[[noreturn]] void AbortRun();
int ConfirmBox(const char* text);  // 1 for OK, 0 for anything else
