// Fuzz target: the ArchiveHeader reader over arbitrary stored bytes. No
// buffer may be overrun, whatever the stream inflates to.
#include <string.h>

#include "app/recovery.h"
#include "app/settings_block.h"
#include "archive/spanned.h"
#include "engine/input_stage.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  FuzzPrepare(data, size);
  memset(&Settings, 0, sizeof Settings);
  // The stored header is the input from its second byte on (an offset of
  // 0 would mean "no header").
  Settings.headerOffset = 1;
  Settings.zipDataOffset = uint32_t(size);
  Settings.optionFlags = OPT_HEADER_CAPTION;
  SpannedArchive = 0;
  ArchiveFile = SysOpen("C:\\fuzz.exe", OPEN_READ_DENY_WRITE);
  RecoveryOwnerNow = RECOVERY_STARTUP;
  if (ARM_RECOVERY_POINT() == 0) ReadArchiveHeader();
  RecoveryOwnerNow = RECOVERY_NONE;
  SysFree(StartupMessage);
  StartupMessage = nullptr;
  if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
  ArchiveFile = NO_FILE;
  return 0;
}
