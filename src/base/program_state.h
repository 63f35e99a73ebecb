// Program-wide state that every layer reads: the program's own path, the
// shared FormatBuffer for texts built to be shown, and whether the run is
// unattended. Start-up fills them in and shutdown releases the buffer.
#pragma once

const int MODULE_PATH_CAPACITY = 261;
const int FORMAT_BUFFER_CAPACITY = 500;

extern char ModulePath[MODULE_PATH_CAPACITY];
extern char* FormatBuffer;
extern int UnattendedMode;
