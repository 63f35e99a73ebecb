// Fuzz target: the decoder in memory mode. Any input must end (no hang),
// store nothing past the capacity, and, whenever zlib inflates the input
// completely, give zlib's output exactly with result 0.
#include <string.h>
#include <zlib.h>

#include <vector>

#include "base/recovery.h"
#include "base/text.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

const size_t CAPACITY = 1 << 18;
const size_t GUARD = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  static std::vector<uint8_t> ours(CAPACITY + GUARD), theirs(CAPACITY);
  memset(ours.data() + CAPACITY, 0x5A, GUARD);
  MemoryDecoding decoded = FuzzInflateInMemory(data, size, ours.data(), CAPACITY);
  int result = decoded.result;
  size_t stored = decoded.stored;
  if (stored > CAPACITY) __builtin_trap();
  for (size_t i = 0; i < GUARD; i++)
    if (ours[CAPACITY + i] != 0x5A) __builtin_trap();

  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = (uInt)size;
  z.next_out = theirs.data();
  z.avail_out = (uInt)theirs.size();
  int r = inflate(&z, Z_FINISH);
  size_t made = z.total_out;
  inflateEnd(&z);
  if (r == Z_STREAM_END) {
    if (result != 0 || decoded.overrun || stored != made || memcmp(ours.data(), theirs.data(), made) != 0)
      __builtin_trap();
  }
  return 0;
}
