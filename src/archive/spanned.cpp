// Placeholder until the archive module lands.
#include "archive/spanned.h"
int SpannedArchive;
int ExeVolumes;
uint16_t CurrentDisk = 1;
uint16_t ReadDiskNumber(const char* drive) { return NO_DISK_NUMBER; }
void RequestDisk(uint16_t number, int exeName) {}
