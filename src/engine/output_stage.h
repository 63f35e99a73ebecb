// The OutputStage: gathers decoded bytes in a 2,048-byte staging buffer and
// hands each full block on to progress, the CRC-32, the output file and the
// write check. In memory mode it stores into the caller's buffer instead,
// and never past the capacity the caller gave.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

const int STAGING_BLOCK_SIZE = 2048;
const int STAGING_BUFFER_SIZE = 2068;
const int PATH_CAPACITY = 260;  // 259 characters and the terminator

extern uint8_t* StagingBuffer;
extern int StagingCount;
extern uint8_t* OutputCursor;
// Memory mode: the end of the caller's buffer. Nothing is stored at or past
// it; output that would be is dropped and OutputOverrun set.
extern uint8_t* OutputLimit;
extern int OutputOverrun;
extern FileHandle OutputFile;
extern char CurrentFilePath[PATH_CAPACITY];
extern uint32_t BytesWritten;
extern uint32_t LastMeterUpdate;
extern int MeterShown;
// Bytes the current entry may still produce: its declared size, set by the
// walker after BeginEntryOutput (which lifts the limit). A block that would
// go past it ends the run with message 31 before it is written.
extern uint32_t EntryOutputLeft;

// Called at the start of every ExtractionRun.
void BeginRunOutput();
// Called when a run's walk has ended: the queue gets its last look.
void FinishRunOutput();
void BeginEntryOutput();
void PutOutputByte(uint8_t b);
void FlushWindow(unsigned count);
void FlushStaging();
void FinishEntryOutput();
void CheckWrite(int result);
void ShowProgress();
// The Meter's percentage for bytes written of total; NO_PERCENT when total
// is 0 (the Meter is then left as it is).
const unsigned NO_PERCENT = 0xFFFFFFFFu;
unsigned ProgressPercent(uint32_t bytesWritten, uint32_t total);

// Supplied above the engine, which declares what it asks of the rest of the
// program and never includes the layers that answer.
// Reports a failed write to CurrentFilePath and unwinds (the engine's
// reports, message 35).
[[noreturn]] void ReportWriteError();
// Reports an entry whose data does not agree with its header and unwinds
// (the engine's reports, message 31).
[[noreturn]] void ReportInvalidEntry();
// Sends the Meter (item 201 of the MainDialog) its new position and
// repaints it at once (the window backend).
void UpdateMeter(unsigned percent);
// The message pump that runs while an ExtractionRun holds the thread:
// dispatches what is queued; 1 when the user confirmed the abort question
// (the window backend).
int PumpMessages();
