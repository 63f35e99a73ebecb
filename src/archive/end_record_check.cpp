// The start-up check of the end-of-central-directory record: the builder
// stores where it wrote it (SettingsBlock.eocdOffset), and a file cut short
// or changed since then no longer has that record there. Called once, by
// start-up, after the image check; changes nothing.
//
// It sits in the archive layer, beside the walker, because it compares
// against the Zip signatures that start-up assembles in writable memory
// (zip_signatures.h): the image holds only their tails, and the walker is
// their main reader. The image checks proper stay in resources/self_checks.
#include "archive/end_record_check.h"

#include "archive/zip_signatures.h"
#include "base/recovery.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "format/zip_format.h"
#include "platform/platform.h"
#include "resources/message_table.h"

// Offsets above this cannot be handed to the 32-bit seek.
const uint32_t LARGEST_FILE_OFFSET = 0x7FFFFFFF;

void EndOfDirCheck() {
  uint32_t offset = Settings.eocdOffset;
  if (SpannedArchive || offset == 0) return;  // nothing to test
  const char* damaged = GetMessageText(MSG_DAMAGED);
  if (offset > LARGEST_FILE_OFFSET) FatalMessage(damaged);
  if (SysSeek(ArchiveFile, static_cast<long>(offset), SEEK_FROM_START) != static_cast<long>(offset))
    FatalMessage(damaged);
  uint8_t signature[ZIP_SIGNATURE_SIZE];
  if (SysRead(ArchiveFile, signature, ZIP_SIGNATURE_SIZE) != ZIP_SIGNATURE_SIZE) FatalMessage(damaged);
  if (!SignatureIs(signature, EndOfDirSig) && !SignatureIs(signature, DigitalSigSig))
    FatalMessage(damaged);
}
