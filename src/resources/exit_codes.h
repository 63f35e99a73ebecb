// Which outcome each message stands for: the one table from a message
// number to the program's exit code. A failure reported with a message gets
// its exit code here, so a new failure message needs only its row.
#pragma once

#include "base/outcome.h"

// The exit code of a failure shown with message; EXIT_CODE_OTHER_FAILURE
// for a message without a row.
int ExitCodeForMessage(int message);
// Records the outcome of a failure that is shown without ending a run (the
// command afterwards could not be started).
void RecordFailure(int message);
