// Spanned archives: the right disk in the drive and its volume file open as
// the ArchiveFile.
#pragma once

#include <stdint.h>

#include "engine/input_stage.h"  // SpannedArchive

extern int ExeVolumes;
extern uint16_t CurrentDisk;

const uint16_t NO_DISK_NUMBER = 0xFFFF;

uint16_t ReadDiskNumber(const char* drive);
void RequestDisk(uint16_t number, int exeName);
