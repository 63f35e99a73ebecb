// The OutputStage: gathers decoded bytes into 2,048-byte blocks and hands
// each full block, in this order, to the progress count (and the Meter every
// 65,536 bytes), the running CRC-32, the OutputFile and the write check, which
// also lets the user cancel. Owns the StagingBuffer, the output cursor and
// the progress counters. The DeflateDecoder hands over its Window
// (FlushWindow), the stored-entry copy single bytes (PutOutputByte); the
// walker brackets each entry with BeginEntryOutput and FinishEntryOutput.
//
// In memory mode the same calls store into the caller's buffer and do
// nothing else. The caller's capacity travels with the cursor (OutputLimit):
// nothing is stored past it, and a cut is recorded in OutputOverrun.
#include "engine/output_stage.h"

#include <string.h>

#include "base/recovery.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"

const uint32_t METER_STEP = 65536;  // bytes of output between Meter updates
const unsigned PERCENT_SCALE = 100;

uint8_t* StagingBuffer = nullptr;
int StagingCount = 0;
uint8_t* OutputCursor = nullptr;
uint8_t* OutputLimit = nullptr;
int OutputOverrun = 0;
FileHandle OutputFile = NO_FILE;
char CurrentFilePath[PATH_CAPACITY];
uint32_t BytesWritten = 0;
uint32_t LastMeterUpdate = 0;
int MeterShown = 0;
uint32_t EntryOutputLeft = 0xFFFFFFFFu;

unsigned ProgressPercent(uint32_t bytesWritten, uint32_t total) {
  if (total == 0) return NO_PERCENT;
  // Dividing the total first keeps bytesWritten * 100 from overflowing for
  // large archives; small totals need the product for any precision.
  if (total >= PERCENT_SCALE) return bytesWritten / (total / PERCENT_SCALE);
  return bytesWritten * PERCENT_SCALE / total;
}

void ShowProgress() {
  if (!MeterShown) return;
  unsigned percent = ProgressPercent(BytesWritten, Settings.totalSize);
  if (percent == NO_PERCENT) return;  // no total to measure against
  UpdateMeter(percent & 0xFFFF);
}

void CheckWrite(int result) {
  if (result == -1 || result != StagingCount) ReportWriteError();
  if (PumpMessages()) AbortRun();
}

void BeginEntryOutput() {
  EntryOutputLeft = 0xFFFFFFFFu;
  CrcBegin();
  StagingCount = 0;
  OutputCursor = StagingBuffer;
}

// A stream that decodes to more than its entry declares (a bomb behind a
// small size) is stopped at the block that would pass the size, before any
// byte past it is written.
static void TakeFromDeclaredSize() {
  if ((uint32_t)StagingCount > EntryOutputLeft) ReportInvalidEntry();
  EntryOutputLeft -= StagingCount;
}

// One full block of output, wherever it lies: counted, shown, added to the
// CRC, written and checked.
static void HandOnBlock(const uint8_t* block) {
  TakeFromDeclaredSize();
  BytesWritten += StagingCount;
  if (BytesWritten >= LastMeterUpdate + METER_STEP) {
    LastMeterUpdate = BytesWritten;
    ShowProgress();
  }
  CrcUpdate(block, StagingCount);
  CheckWrite(SysWrite(OutputFile, block, StagingCount));
  OutputCursor = StagingBuffer;
  StagingCount = 0;
}

void FlushStaging() {
  if (MemoryMode) {
    StagingCount = 0;
    return;
  }
  HandOnBlock(StagingBuffer);
}

// Memory mode: store up to the caller's capacity, no further.
static void StoreInMemory(const uint8_t* source, unsigned count) {
  unsigned room = (unsigned)(OutputLimit - OutputCursor);
  if (count > room) {
    count = room;
    OutputOverrun = 1;
  }
  memcpy(OutputCursor, source, count);
  OutputCursor += count;
}

void PutOutputByte(uint8_t b) {
  if (MemoryMode) {
    StoreInMemory(&b, 1);
    if (++StagingCount == STAGING_BLOCK_SIZE) StagingCount = 0;
    return;
  }
  *OutputCursor++ = b;
  if (++StagingCount == STAGING_BLOCK_SIZE) FlushStaging();
}

void FlushWindow(unsigned count) {
  const uint8_t* source = Window;
  if (MemoryMode) {
    StoreInMemory(source, count);
    StagingCount = (int)((StagingCount + count) % STAGING_BLOCK_SIZE);
    return;
  }
  while (count) {
    unsigned chunk = STAGING_BLOCK_SIZE - StagingCount;
    if (chunk > count) chunk = count;
    if (StagingCount == 0 && chunk == (unsigned)STAGING_BLOCK_SIZE) {
      // A whole block straight from the Window: the same count, CRC and
      // write as through the staging buffer, without the copy.
      StagingCount = STAGING_BLOCK_SIZE;
      HandOnBlock(source);
    } else {
      memcpy(OutputCursor, source, chunk);
      OutputCursor += chunk;
      StagingCount += chunk;
      if (StagingCount == STAGING_BLOCK_SIZE) FlushStaging();
    }
    count -= chunk;
    source += chunk;
  }
}

void FinishEntryOutput() {
  if (StagingCount == 0) return;
  TakeFromDeclaredSize();
  CrcUpdate(StagingBuffer, StagingCount);
  CheckWrite(SysWrite(OutputFile, StagingBuffer, StagingCount));
}
