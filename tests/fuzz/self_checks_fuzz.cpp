// Fuzz target: the start-up self-checks over an arbitrary file. The first
// 60 bytes of the input become the program's SettingsBlock; the rest is the
// program file. No read may leave the blocks the checks allocate, and each
// check's verdict must agree with its rule, worked out here independently.
#include <string.h>

#include <algorithm>
#include <vector>

#include "archive/end_record_check.h"
#include "archive/spanned.h"
#include "base/recovery.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "platform/platform.h"
#include "resources/self_checks.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/program_support.h"
#include "tests/support/reference_crc.h"

namespace {

const uint32_t PE_HEADERS_SIZE = 248;
const uint32_t LARGEST_OFFSET = 0x7FFFFFFF;

uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// Whether the image CRC test passes: the first marker's CRC field counted
// as zero, the range from 0 or from the sections, a range that leaves the
// image failing.
bool ImageCrcPasses(const std::vector<uint8_t>& file) {
  if (Settings.imageCrc == 0) return true;
  size_t n = Settings.zipDataOffset;
  if (n == 0 || n > file.size()) return false;
  std::vector<uint8_t> image(file.begin(), file.begin() + long(n));
  size_t p = 0;
  while (p + SETTINGS_MARKER_SIZE <= n && memcmp(&image[p], Settings.marker, SETTINGS_MARKER_SIZE)) p++;
  if (p + SETTINGS_MARKER_SIZE > n || p + 12 > n) return false;
  memset(&image[p + 8], 0, 4);
  uint64_t start = 0;
  if (Settings.optionFlags & OPT_CRC_FROM_SECTIONS) {
    if (n < 64) return false;
    start = uint64_t(U32(&image[0x3C])) + PE_HEADERS_SIZE;
    if (start > n) return false;
  }
  return ReferenceCrc(image.data() + start, n - size_t(start)) == Settings.imageCrc;
}

bool EndOfDirPasses(const std::vector<uint8_t>& file) {
  uint32_t e = Settings.eocdOffset;
  if (e == 0) return true;
  if (e > LARGEST_OFFSET || uint64_t(e) + 4 > file.size()) return false;
  return !memcmp(&file[e], "PK\5\6", 4) || !memcmp(&file[e], "PK\5\5", 4);
}

bool EntryPointMatches(const std::vector<uint8_t>& file) {
  if (file.size() < 64) return false;
  uint64_t pe = U32(&file[0x3C]);
  if (pe + PE_HEADERS_SIZE > file.size()) return false;
  return U32(&file[size_t(pe) + 40]) == Settings.entryPoint;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  if (size < sizeof(SettingsBlock)) return 0;
  memcpy(&Settings, data, sizeof Settings);
  // The image CRC block is as large as zipDataOffset says: keep it sane.
  Settings.zipDataOffset %= 1 << 20;
  SpannedArchive = 0;
  std::vector<uint8_t> file(data + sizeof Settings, data + size);
  FuzzPrepare(file.data(), file.size());
  ArchiveFile = SysOpen("C:\\fuzz.exe", OPEN_READ_DENY_WRITE);
  Check((RunGuarded(ImageCrcCheck, RECOVERY_STARTUP) == 0) == ImageCrcPasses(file));
  Check((RunGuarded(EndOfDirCheck, RECOVERY_STARTUP) == 0) == EndOfDirPasses(file));
  Check(EntryPointCheck() == (EntryPointMatches(file) ? 1 : 0));
  if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
  ArchiveFile = NO_FILE;
  return 0;
}
