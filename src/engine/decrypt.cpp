// Placeholder until the engine lands.
#include "engine/decrypt.h"
uint32_t DecryptionKeys[3];
char* StoredPassword;
void InitKeys(const char* password) {}
void UpdateKeys(uint8_t plain) {}
uint8_t DecryptByte() { return 0; }
void DecryptBlock(uint8_t* block, int count) {}
int CheckEncryptionHeader() { return 0; }
