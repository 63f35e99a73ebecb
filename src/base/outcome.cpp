// The program's outcome and its silent mode: plain state that start-up sets
// and every layer reads.
#include "base/outcome.h"

int ProgramExitCode = EXIT_CODE_CANCELLED;
int SilentMode = 0;
