// The InputStage: the one reader of archive data. Owns the ArchiveFile
// handle, the InputBuffer and the byte cursor; the DeflateDecoder and the
// stored-entry copy pull bytes from it (ReadInputByte, inline in the
// header), the walker skips and reads fields through it, and memory-mode
// callers point its cursor at bytes already in memory.
//
// A refill asks for at most what the entry still has, so after the last
// block the file stands exactly behind the entry's data, where the walker
// reads the next record.
#include "engine/input_stage.h"

#include "engine/decrypt.h"

FileHandle ArchiveFile = NO_FILE;
uint8_t* InputBuffer = nullptr;
const uint8_t* InputCursor = nullptr;
int32_t InputCount = 0;
int32_t EntryBytesLeft = 0;
int EntryEncrypted = 0;
int MemoryMode = 0;
int SpannedArchive = 0;

int RefillInput() {
  if (EntryBytesLeft <= 0) {
    InputCount = 0;
    return 0;
  }
  int want = EntryBytesLeft < INPUT_BLOCK_SIZE ? EntryBytesLeft : INPUT_BLOCK_SIZE;
  int got = SysRead(ArchiveFile, InputBuffer, want);
  if (got == -1 || (!SpannedArchive && got != want)) ReportReadError(READ_ERROR_DATA);
  if (SpannedArchive && got < want) {
    // The volume ended inside the data. A part block from the old volume is
    // delivered as it is; the next refill reads from the new one.
    OpenNextVolume();
    if (got == 0) {
      got = SysRead(ArchiveFile, InputBuffer, want);
      if (got == -1) ReportReadError(READ_ERROR_DATA);
    }
  }
  if (got == 0) {
    InputCount = 0;
    return 0;
  }
  EntryBytesLeft -= got;
  InputCursor = InputBuffer;
  InputCount = got;
  if (EntryEncrypted) DecryptBlock(InputBuffer, got);
  return got;
}

// Measures from the current position to the end of the open volume, leaving
// the position at the end; a span longer than the entry's data is clamped to
// it, and the position with it. A failed seek gives -1 for both the span and
// *end.
static int32_t MeasureVolume(long* end) {
  long here = SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT);
  *end = here == -1 ? -1 : SysSeek(ArchiveFile, 0, SEEK_FROM_END);
  if (*end == -1) return -1;
  int32_t span = (int32_t)(*end - here);
  if (span > EntryBytesLeft) {
    long target = here + EntryBytesLeft;
    if (SysSeek(ArchiveFile, target, SEEK_FROM_START) != target) {
      *end = -1;
      return -1;
    }
    span = EntryBytesLeft;
  }
  return span;
}

int32_t SkipEntryData() {
  if (EntryBytesLeft <= 0) return 0;
  long end;
  int32_t span = MeasureVolume(&end);
  int accepted = 0;
  if (SpannedArchive && end != -1 && span >= 0 && span < EntryBytesLeft) {
    OpenNextVolume();
    if (span == 0) span = MeasureVolume(&end);
    accepted = end != -1;
  }
  if (!accepted && span != EntryBytesLeft) ReportReadError(READ_ERROR_DATA);
  EntryBytesLeft -= span;
  return span;
}

void ReadField(int length, char* buffer) {
  if (SysRead(ArchiveFile, buffer, length) != length) ReportReadError(READ_ERROR_NAME);
  buffer[length] = 0;
}
