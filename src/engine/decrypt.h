// Traditional PKWARE Zip decryption: the key state, the per-byte step the
// InputStage applies to each block, and the test of an entry's 12-byte
// encryption header.
#pragma once

#include <stdint.h>

extern uint32_t DecryptionKeys[3];
extern char* StoredPassword;  // null until the user confirms a password
const int PASSWORD_MAX_LENGTH = 254;

void InitKeys(const char* password);
void UpdateKeys(uint8_t plain);
uint8_t DecryptByte();
void DecryptBlock(uint8_t* block, int count);
// Reads and tests the current entry's encryption header against checkByte,
// the byte its last one decrypts to when the password fits (the walker
// knows which): 1 when it fits, 0 when there is no StoredPassword or it
// does not fit.
int CheckEncryptionHeader(uint8_t checkByte);
