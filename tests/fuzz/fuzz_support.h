// Support for the fuzz targets: a host machine with drive C: on a scratch
// folder, the extractor's start-up state in place once, and the fuzz input
// written as a file there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Once per process: scratch folder, CRC table, signatures, work buffers
// and the MessageTable.
void FuzzStartUp();
// Per input: a fresh transcript and answers, an empty output folder, and the
// input written to C:\fuzz.exe, which becomes the program's own file.
void FuzzPrepare(const uint8_t* data, size_t size);
// Decodes size bytes at data in memory mode into out, storing at most
// capacity bytes; the decoder's result, the count stored and whether the
// stream wanted to store more.
struct MemoryDecoding {
  int result;
  size_t stored;
  int overrun;
};
MemoryDecoding FuzzInflateInMemory(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);
// The scratch folder's host path (behind C:).
const std::string& FuzzRoot();
