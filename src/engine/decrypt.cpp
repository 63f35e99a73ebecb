// Traditional PKWARE decryption (Zip application note, section 6.1): the
// three-key stream cipher. Owns the DecryptionKeys and the StoredPassword
// pointer (the PasswordDialog fills it). The InputStage decrypts each block
// it reads with DecryptBlock; the walker calls CheckEncryptionHeader, with
// the entry's check byte, before the data of an encrypted entry.
#include "engine/decrypt.h"

#include "engine/crc32.h"
#include "engine/input_stage.h"
#include "format/zip_format.h"

uint32_t DecryptionKeys[3];
char* StoredPassword = nullptr;

void UpdateKeys(uint8_t plain) {
  DecryptionKeys[0] = CrcStep(DecryptionKeys[0], plain);
  DecryptionKeys[1] = (DecryptionKeys[1] + (DecryptionKeys[0] & 0xFF)) * KEY1_MULTIPLIER + 1;
  DecryptionKeys[2] = CrcStep(DecryptionKeys[2], (uint8_t)(DecryptionKeys[1] >> 24));
}

uint8_t DecryptByte() {
  uint32_t t = (DecryptionKeys[2] | 2) & 0xFFFF;
  return (uint8_t)((t * (t ^ 1)) >> 8);
}

void InitKeys(const char* password) {
  DecryptionKeys[0] = KEY0_START;
  DecryptionKeys[1] = KEY1_START;
  DecryptionKeys[2] = KEY2_START;
  for (const uint8_t* p = (const uint8_t*)password; *p; p++) UpdateKeys(*p);
}

// The keys live in locals for the length of a block: one block is up to
// 2,048 bytes, and the key update is the whole cost of decryption.
void DecryptBlock(uint8_t* block, int count) {
  uint32_t k0 = DecryptionKeys[0], k1 = DecryptionKeys[1], k2 = DecryptionKeys[2];
  for (int i = 0; i < count; i++) {
    uint32_t t = (k2 | 2) & 0xFFFF;
    uint8_t plain = block[i] ^ (uint8_t)((t * (t ^ 1)) >> 8);
    block[i] = plain;
    k0 = CrcStep(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * KEY1_MULTIPLIER + 1;
    k2 = CrcStep(k2, (uint8_t)(k1 >> 24));
  }
  DecryptionKeys[0] = k0;
  DecryptionKeys[1] = k1;
  DecryptionKeys[2] = k2;
}

int CheckEncryptionHeader(uint8_t checkByte) {
  if (!StoredPassword) return 0;
  uint8_t header[ENCRYPTION_HEADER_SIZE];
  // Straight from the file, not through the InputBuffer: the header is not
  // part of what the decoder sees.
  if (SysRead(ArchiveFile, header, ENCRYPTION_HEADER_SIZE) != ENCRYPTION_HEADER_SIZE)
    ReportReadError(READ_ERROR_ENCRYPTION_HEADER);
  EntryBytesLeft -= ENCRYPTION_HEADER_SIZE;
  InitKeys(StoredPassword);
  DecryptBlock(header, ENCRYPTION_HEADER_SIZE);
  return header[ENCRYPTION_HEADER_SIZE - 1] == checkByte;
}
