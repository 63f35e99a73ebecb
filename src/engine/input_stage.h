// The InputStage: the one reader of archive data. It hands out one byte at a
// time from 2,048-byte blocks that never reach past the current entry's
// data, decrypts each block as it arrives, and moves to the next disk of a
// spanned set when a volume ends inside the data. In memory mode it serves
// bytes already in memory instead.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

const int INPUT_BLOCK_SIZE = 2048;
const int INPUT_BUFFER_SIZE = 2068;

extern FileHandle ArchiveFile;
extern uint8_t* InputBuffer;
extern const uint8_t* InputCursor;
extern int32_t InputCount;
extern int32_t EntryBytesLeft;
extern int EntryEncrypted;
extern int MemoryMode;
// 1 when the ArchiveFile is one volume of a spanned set, so that a volume
// may end inside an entry's data; start-up sets it.
extern int SpannedArchive;

// Read error codes shown with message 36.
const int READ_ERROR_NAME = 1;
const int READ_ERROR_DATA = 2;
const int READ_ERROR_LOCAL_HEADER_SPANNED = 3;
const int READ_ERROR_LOCAL_HEADER = 4;
const int READ_ERROR_CENTRAL_HEADER = 6;
const int READ_ERROR_END_RECORD = 7;
const int READ_ERROR_SIGNATURE_SPANNED = 8;
const int READ_ERROR_SIGNATURE = 9;
const int READ_ERROR_ENCRYPTION_HEADER = 14;

int RefillInput();

// Stores the next byte, zero-extended, into *cell and returns 8; at the end
// of the input returns 0 and leaves *cell as it was.
inline int ReadInputByte(uint16_t* cell) {
  if (InputCount == 0) {
    if (MemoryMode || RefillInput() == 0) return 0;
  }
  *cell = *InputCursor++;
  InputCount--;
  return 8;
}

int32_t SkipEntryData();
// Reads exactly length bytes at the current ArchiveFile position into buffer
// and stores a NUL behind them (buffer holds length + 1 bytes).
void ReadField(int length, char* buffer);

// Supplied above the engine, which declares what it asks of the rest of the
// program and never includes the layers that answer.
// Closes the volume read to its end and opens the next one of the spanned
// set as the ArchiveFile (the spanned-set module, asking for its disk).
void OpenNextVolume();
// Reports a read of the archive that failed, with its code, and unwinds
// (the engine's reports, message 36).
[[noreturn]] void ReportReadError(int code);
