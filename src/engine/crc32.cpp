// Placeholder until the engine lands.
#include "engine/crc32.h"
CrcState Crc;
void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    Crc.table[n] = c;
  }
}
void CrcUpdate(const uint8_t* data, unsigned count) {
  while (count--) Crc.value = CrcStep(Crc.value, *data++);
}
