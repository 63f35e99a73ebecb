// The Zip CRC-32 (reflected polynomial 0xEDB88320, Zip application note
// 4.4.7). Owns the shared table and running value (Crc) and seven derived
// tables for the block update. Start-up builds the tables once (Init); the
// OutputStage, the self-checks and the walker run the running value, and the
// traditional decryption uses table 0 through CrcStep.
//
// The block update is "slicing by 8": eight tables, where table k holds the
// CRC of byte n followed by k zero bytes, let one step fold eight input bytes
// with eight independent lookups instead of eight dependent ones. Table 0 is
// the plain byte table every other user of Crc.table expects.
#include "engine/crc32.h"

const uint32_t CRC_POLYNOMIAL = 0xEDB88320u;
const int CRC_SLICES = 8;

CrcState Crc;
static uint32_t SliceTables[CRC_SLICES - 1][256];  // tables 1..7

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ CRC_POLYNOMIAL : c >> 1;
    Crc.table[n] = c;
  }
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = Crc.table[n];
    for (int k = 0; k < CRC_SLICES - 1; k++) {
      c = Crc.table[c & 0xFF] ^ (c >> 8);
      SliceTables[k][n] = c;
    }
  }
}

static inline uint32_t LoadLittle32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The block update is the one loop every extracted byte passes through, so
// where the compiler allows a level per function (GCC, which builds the
// extractor) it is optimised for speed, without alignment padding: its loop
// then runs to an end pointer instead of counting down, a little faster for
// the same size of code.
#if defined(__GNUC__) && !defined(__clang__)
#define CRC_LOOP_BUILD                                                           \
  __attribute__((optimize("O2", "no-align-functions", "no-align-jumps", "no-align-loops", \
                          "no-align-labels")))
#else
#define CRC_LOOP_BUILD
#endif

CRC_LOOP_BUILD void CrcUpdate(const uint8_t* data, unsigned count) {
  uint32_t c = Crc.value;
  const uint32_t* t0 = Crc.table;
  while (count >= (unsigned)CRC_SLICES) {
    uint32_t low = c ^ LoadLittle32(data);
    uint32_t high = LoadLittle32(data + 4);
    c = SliceTables[6][low & 0xFF] ^ SliceTables[5][(low >> 8) & 0xFF] ^
        SliceTables[4][(low >> 16) & 0xFF] ^ SliceTables[3][low >> 24] ^
        SliceTables[2][high & 0xFF] ^ SliceTables[1][(high >> 8) & 0xFF] ^
        SliceTables[0][(high >> 16) & 0xFF] ^ t0[high >> 24];
    data += CRC_SLICES;
    count -= CRC_SLICES;
  }
  while (count--) c = t0[(c ^ *data++) & 0xFF] ^ (c >> 8);
  Crc.value = c;
}
