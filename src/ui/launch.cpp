// Placeholder until the user interface lands.
#include "ui/launch.h"
uintptr_t LaunchCommand(const char* command, const char* arguments, LaunchForm form) { return 0; }
int RunArchiveManager() { return 0; }
