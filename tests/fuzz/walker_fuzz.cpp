// Fuzz target: one ExtractionRun over an arbitrary archive, single-file or
// spanned (the first byte chooses), into a scratch folder. Every box is
// answered with its default button. Nothing may crash, hang or write
// outside C:\out.
#include <string.h>

#include "archive/destination.h"
#include "archive/spanned.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/decrypt.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "resources/archive_header.h"
#include "tests/fuzz/fuzz_support.h"
#include "ui/main_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  if (size < 1) return 0;
  uint8_t mode = data[0];
  FuzzPrepare(data + 1, size - 1);
  memset(&Settings, 0, sizeof Settings);
  // The builder names the end record; the last one in the input stands in.
  for (size_t at = size - 1; at >= 4 && !Settings.eocdOffset; at--) {
    if (memcmp(data + at - 3, "PK\x05\x06", 4) == 0) Settings.eocdOffset = uint32_t(at - 4);
  }
  SpannedArchive = (mode & 1) ? 1 : 0;
  ExeVolumes = (mode & 2) ? 1 : 0;
  OverwriteWithoutPrompt = (mode & 4) ? 1 : 0;
  static char password[] = "password";
  StoredPassword = (mode & 8) ? password : nullptr;
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, "C:\\out");
  ArchiveFile = SysOpen("C:\\fuzz.exe", OPEN_READ_DENY_WRITE);
  ExtractionRun();
  if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
  ArchiveFile = NO_FILE;
  StoredPassword = nullptr;
  return 0;
}
