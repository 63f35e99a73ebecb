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
//
// Where the processor multiplies without carries (x86's PCLMULQDQ, in
// processors from 2010 on), runs of 16 bytes are folded instead, several
// times as fast: the running value, as a polynomial over GF(2), is carried
// 128 bits further by multiplying its two halves with powers of x modulo
// the CRC's polynomial (FOLD_CONSTANTS; 64-byte runs go in four lanes
// carried 512 bits at a time, whose multiplications overlap), and the last
// 128 bits are reduced to 32 by
// Barrett's method (Intel's "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ Instruction", 2009, with the constants for the reflected
// polynomial).
#include "engine/crc32.h"

#include "engine/speed_build.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define CRC_CAN_FOLD 1
#else
#define CRC_CAN_FOLD 0
#endif

const uint32_t CRC_POLYNOMIAL = 0xEDB88320u;
const int CRC_SLICES = 8;

CrcState Crc;
static uint32_t SliceTables[CRC_SLICES - 1][256];  // tables 1..7
int CrcFolds = 0;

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
#if CRC_CAN_FOLD
  unsigned eax, ebx, ecx, edx;
  CrcFolds = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) && (edx & bit_SSE2);
#endif
}

static inline uint32_t LoadLittle32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}


#if CRC_CAN_FOLD
// Five 128-bit constants, each as its low and its high 64 bits.
alignas(16) static const uint64_t FOLD_CONSTANTS[10] = {
    0x01751997D0, 0x00CCAA009E,  // x^(128+32) and x^(128-32) mod P, bit-reflected: 128 bits on
    0x0163CD6124, 0,             // x^64 mod P: 64 bits into 32
    0x01DB710641, 0x01F7011641,  // P itself and x^64 / P: Barrett's reduction
    0xFFFFFFFF, 0xFFFFFFFF,      // the low 32 bits of each half
    0x0154442BD4, 0x01C6E41596,  // x^(512+32) and x^(512-32) mod P: 512 bits on
};

// The folding's instructions, which the rest of the program may not use:
// only a processor that has them runs these routines (CrcFolds).
#define FOLD_BUILD __attribute__((target("sse2,pclmul")))

// x carried 128 (or, with the 512-bit constants, 512) bits on.
FOLD_BUILD static inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

FOLD_BUILD static inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The CRC register c carried over count bytes, count a non-zero multiple of
// 16. Runs of 64 bytes go as four independent lanes, each carried 512 bits
// at a time, so that the multiplications overlap; the lanes are then
// folded into one.
FOLD_BUILD static uint32_t FoldBlocks(const uint8_t* data, unsigned count, uint32_t c) {
  const __m128i* k = reinterpret_cast<const __m128i*>(FOLD_CONSTANTS);
  // Held in a register: one address for the loader to relocate, not five.
  __asm__("" : "+r"(k));
  const __m128i onward = _mm_load_si128(k), low32 = _mm_load_si128(k + 3);
  __m128i x = _mm_xor_si128(Load16(data), _mm_cvtsi32_si128((int)c));
  if (count >= 64) {
    const __m128i far = _mm_load_si128(k + 4);
    __m128i x1 = Load16(data + 16), x2 = Load16(data + 32), x3 = Load16(data + 48);
    for (count -= 64; count >= 64; count -= 64) {
      data += 64;
      x = _mm_xor_si128(Fold(x, far), Load16(data));
      x1 = _mm_xor_si128(Fold(x1, far), Load16(data + 16));
      x2 = _mm_xor_si128(Fold(x2, far), Load16(data + 32));
      x3 = _mm_xor_si128(Fold(x3, far), Load16(data + 48));
    }
    x = _mm_xor_si128(Fold(x, onward), x1);
    x = _mm_xor_si128(Fold(x, onward), x2);
    x = _mm_xor_si128(Fold(x, onward), x3);
    data += 48;
  } else {
    count -= 16;
  }
  for (; count; count -= 16) {
    data += 16;
    x = _mm_xor_si128(Fold(x, onward), Load16(data));
  }
  // 128 bits to 64, then to 32 and a 32-bit rest, then Barrett's reduction.
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, onward, 0x10));
  __m128i rest = _mm_srli_si128(x, 4);
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_load_si128(k + 1), 0x00), rest);
  const __m128i barrett = _mm_load_si128(k + 2);
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
  return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, q), 4));
}
#endif

// Every extracted byte passes through the block update, so it is built for
// speed: its table loop then runs to an end pointer instead of counting
// down, a little faster for the same size of code.
BUILT_FOR_SPEED void CrcUpdate(const uint8_t* data, unsigned count) {
  uint32_t c = Crc.value;
  const uint32_t* t0 = Crc.table;
#if CRC_CAN_FOLD
  if (CrcFolds && count >= 16) {
    unsigned whole = count & ~15u;
    c = FoldBlocks(data, whole, c);
    data += whole;
    count -= whole;
  }
#endif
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
