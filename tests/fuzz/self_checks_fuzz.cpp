// Fuzz target: the start-up self-checks over an arbitrary file. The first
// 60 bytes of the input become the program's SettingsBlock; the rest is the
// program file. No read may leave the blocks the checks allocate.
#include <string.h>

#include "app/recovery.h"
#include "app/settings_block.h"
#include "engine/input_stage.h"
#include "platform/platform.h"
#include "resources/self_checks.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  if (size < sizeof(SettingsBlock)) return 0;
  memcpy(&Settings, data, sizeof Settings);
  // The image CRC block is as large as zipDataOffset says: keep it sane.
  Settings.zipDataOffset %= 1 << 20;
  FuzzPrepare(data + sizeof Settings, size - sizeof Settings);
  ArchiveFile = SysOpen("C:\\fuzz.exe", OPEN_READ_DENY_WRITE);
  RecoveryOwnerNow = RECOVERY_STARTUP;
  if (ARM_RECOVERY_POINT() == 0) {
    ImageCrcCheck();
    EndOfDirCheck();
    EntryPointCheck();
  }
  RecoveryOwnerNow = RECOVERY_NONE;
  if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
  ArchiveFile = NO_FILE;
  return 0;
}
