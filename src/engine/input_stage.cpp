// Placeholder until the engine lands.
#include "engine/input_stage.h"
#include "app/recovery.h"
FileHandle ArchiveFile = NO_FILE;
uint8_t* InputBuffer;
const uint8_t* InputCursor;
int32_t InputCount;
int32_t EntryBytesLeft;
int EntryEncrypted;
int MemoryMode;
int RefillInput() { return 0; }
int32_t SkipEntryData() { return 0; }
void ReadField(int length, char* buffer) { buffer[0] = 0; }
void ReportReadError(int code) { Unwind(UNWIND_FAILURE); }
