// Placeholder until the engine lands.
#include "engine/output_stage.h"
uint8_t* StagingBuffer;
int StagingCount;
uint8_t* OutputCursor;
FileHandle OutputFile = NO_FILE;
char CurrentFilePath[PATH_CAPACITY];
uint32_t BytesWritten;
uint32_t LastMeterUpdate;
int MeterShown;
void BeginEntryOutput() {}
void PutOutputByte(uint8_t b) {}
void FlushWindow(unsigned count) {}
void FlushStaging() {}
void FinishEntryOutput() {}
void CheckWrite(int result) {}
void ShowProgress() {}
unsigned ProgressPercent(uint32_t bytesWritten, uint32_t total) { return 0; }
