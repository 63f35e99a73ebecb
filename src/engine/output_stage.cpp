// The OutputStage: gathers decoded bytes into 2,048-byte blocks and hands
// each full block, in this order, to the progress count (and the Meter every
// 65,536 bytes, when its percentage has changed), the running CRC-32, the
// OutputFile and the write check, which also lets the user cancel (at most
// every 50 ms, and once more at the end of the run). Owns the StagingBuffer, the output cursor and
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
const uint32_t PUMP_INTERVAL_MS = 50;  // longest wait between looks at the queue within an entry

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

static uint32_t LastPumpTick = 0;           // when the queue was last looked at
static int PumpOwed = 0;                    // a block was written since then
static unsigned ShownPercent = NO_PERCENT;  // the Meter's position as last sent this run

unsigned ProgressPercent(uint32_t bytesWritten, uint32_t total) {
  if (total == 0) return NO_PERCENT;
  // Dividing the total first keeps bytesWritten * 100 from overflowing for
  // large archives; small totals need the product for any precision.
  if (total >= PERCENT_SCALE) return bytesWritten / (total / PERCENT_SCALE);
  return bytesWritten * PERCENT_SCALE / total;
}

void BeginRunOutput() {
  // The first block of a run looks at the queue at once.
  LastPumpTick = SysTickCount() - PUMP_INTERVAL_MS;
  PumpOwed = 0;
  ShownPercent = NO_PERCENT;
}

void ShowProgress() {
  if (!MeterShown) return;
  unsigned percent = ProgressPercent(BytesWritten, Settings.totalSize);
  if (percent == NO_PERCENT) return;  // no total to measure against
  // The Meter already shows this position: a repaint would change nothing.
  if (percent == ShownPercent) return;
  ShownPercent = percent;
  UpdateMeter(percent & 0xFFFF);
}

// Looks at the message queue, and ends the run when the user confirms the
// abort question. Looking costs far more than writing a block (a round trip
// to the window system), so between an entry's first and last block it
// looks only when PUMP_INTERVAL_MS have passed since it last did.
static void LetUserCancel(int always) {
  uint32_t now = SysTickCount();
  if (!always && now - LastPumpTick < PUMP_INTERVAL_MS) {
    PumpOwed = 1;
    return;
  }
  LastPumpTick = now;
  PumpOwed = 0;
  if (PumpMessages()) AbortRun();
}

// A write of length bytes that did not take them all is message 35.
static void CheckWriteResult(int result, int length) {
  if (result == -1 || result != length) ReportWriteError();
}

void CheckWrite(int result) {
  CheckWriteResult(result, StagingCount);
  LetUserCancel(0);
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

// Full blocks of output, wherever they lie, length a multiple of the block
// size: each taken from the declared size, counted and shown as it would be
// alone, then all added to the CRC and written with one call and one check.
// A write that falls short leaves the file as far as the system took it, as
// block-sized writes would; the blocks before one that would pass the
// declared size are written before that is reported.
static void HandOnBlocks(const uint8_t* blocks, unsigned length) {
  unsigned taken = 0;
  for (; taken < length; taken += STAGING_BLOCK_SIZE) {
    if ((uint32_t)STAGING_BLOCK_SIZE > EntryOutputLeft) break;
    EntryOutputLeft -= STAGING_BLOCK_SIZE;
    BytesWritten += STAGING_BLOCK_SIZE;
    if (BytesWritten >= LastMeterUpdate + METER_STEP) {
      LastMeterUpdate = BytesWritten;
      ShowProgress();
    }
  }
  if (taken) {
    CrcUpdate(blocks, taken);
    CheckWriteResult(SysWrite(OutputFile, blocks, (int)taken), (int)taken);
  }
  if (taken < length) ReportInvalidEntry();
  LetUserCancel(0);
  OutputCursor = StagingBuffer;
  StagingCount = 0;
}

void FlushStaging() {
  if (MemoryMode) {
    StagingCount = 0;
    return;
  }
  HandOnBlocks(StagingBuffer, STAGING_BLOCK_SIZE);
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
    if (StagingCount == 0 && count >= (unsigned)STAGING_BLOCK_SIZE) {
      // Whole blocks straight from the Window: the same counts and CRC as
      // through the staging buffer, without the copy, in one write.
      chunk = count - count % STAGING_BLOCK_SIZE;
      HandOnBlocks(source, chunk);
    } else {
      if (chunk > count) chunk = count;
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

void FinishRunOutput() {
  // A click in the run's last moments is answered by the abort question,
  // never left for the dialog to act on.
  if (PumpOwed) LetUserCancel(1);
}
