// The program-wide state; start-up sets it.
#include "base/program_state.h"

char ModulePath[MODULE_PATH_CAPACITY];
char* FormatBuffer;
int UnattendedMode;
