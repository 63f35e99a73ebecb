// The Zip CRC-32 (reflected polynomial 0xEDB88320): a 256-entry table built
// once at start-up and one running value.
#pragma once

#include <stdint.h>

struct CrcState {
  uint32_t table[256];  // entry n: the CRC of the single byte n
  uint32_t value;       // the running value, directly behind the table
};
extern CrcState Crc;

void BuildCrcTable();
// 1 when CrcUpdate folds 16 bytes at a time (the processor multiplies
// without carries); BuildCrcTable finds out.
extern int CrcFolds;
inline void CrcBegin() { Crc.value = 0xFFFFFFFFu; }
void CrcUpdate(const uint8_t* data, unsigned count);
// Complements the running value, stores it back and returns it.
inline uint32_t CrcFinish() { return Crc.value = ~Crc.value; }
// One step of the CRC of x with byte b (also the cipher's key step).
inline uint32_t CrcStep(uint32_t x, uint8_t b) { return Crc.table[(x ^ b) & 0xFF] ^ (x >> 8); }
