// Placeholder until the engine lands.
#include "engine/inflate.h"
uint8_t* Window;
int InflateStream() { return 1; }
int InflateMemory(const uint8_t* source, int count, uint8_t* destination, int capacity) { return 0; }
