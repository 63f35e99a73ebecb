// Programs started after extraction: the command file, and the hand-off of
// the archive to an installed archive manager.
#pragma once

#include <stdint.h>

enum LaunchForm { LAUNCH_DIRECT, LAUNCH_COMMAND_FILE };

uintptr_t LaunchCommand(const char* command, const char* arguments, LaunchForm form);
int RunArchiveManager();
