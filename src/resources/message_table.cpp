// The MessageTable: inflates the program's texts and the MainDialog template
// once at start-up into the resident block that every text is fetched from,
// and owns that block until shutdown. Called by start-up (LoadMessageTable,
// ReleaseMessageTable) and by every module that shows a text.
//
// The working buffer ends in two guard bytes. The decoder is given a
// capacity that stops short of them, so a damaged or over-long stored stream
// is cut off before it reaches them and reported as a corrupt header; the
// guard bytes are checked as well, as the last word on whether the output
// stayed inside.
#include "resources/message_table.h"

#include "base/recovery.h"
#include "base/text.h"
#include "engine/inflate.h"
#include "platform/platform.h"

const int GUARD_POSITION = MESSAGE_TABLE_SIZE - 2;
const uint8_t GUARD_FIRST = 0xDE;
const uint8_t GUARD_SECOND = 0xAD;

static char* MessageTable;  // the resident block, null until loaded
static int LastMessageFetched = NO_MESSAGE;
// The working buffer while loading. Kept here rather than in a local so that
// it is still released when the decoder unwinds ("not enough memory").
static uint8_t* WorkBuffer;

static void ReleaseWorkBuffer() {
  SysFree(WorkBuffer);
  WorkBuffer = nullptr;
}

void LoadMessageTableFrom(const uint8_t* stored, int count) {
  ReleaseWorkBuffer();
  WorkBuffer = static_cast<uint8_t*>(SysAlloc(MESSAGE_TABLE_SIZE));
  if (!WorkBuffer) HeaderCorrupt();
  WorkBuffer[GUARD_POSITION] = GUARD_FIRST;
  WorkBuffer[GUARD_POSITION + 1] = GUARD_SECOND;
  int produced = InflateMemory(stored, count, WorkBuffer, GUARD_POSITION);
  if (produced < 0 || WorkBuffer[GUARD_POSITION] != GUARD_FIRST ||
      WorkBuffer[GUARD_POSITION + 1] != GUARD_SECOND) {
    ReleaseWorkBuffer();
    HeaderCorrupt();
  }
  // The texts are stored in the OEM code page; message boxes want ANSI. The
  // template behind them holds 16-bit strings and is left alone.
  SysOemToAnsi(reinterpret_cast<char*>(WorkBuffer), MessageOffsets[MSG_MAIN_DIALOG_TEMPLATE]);
  char* resident = static_cast<char*>(SysAlloc(MESSAGE_TABLE_SIZE));
  if (!resident) {
    ReleaseWorkBuffer();
    HeaderCorrupt();
  }
  MemoryCopy(resident, WorkBuffer, MESSAGE_TABLE_SIZE);
  ReleaseWorkBuffer();
  SysFree(MessageTable);  // a second load replaces the first
  MessageTable = resident;
}

void LoadMessageTable() { LoadMessageTableFrom(CompressedMessageTable, CompressedMessageTableSize); }

const char* GetMessageText(int number) {
  LastMessageFetched = number;
  return MessageTable + MessageOffsets[number];
}

int IsMessageText(const char* text) {
  return MessageTable && text >= MessageTable && text < MessageTable + MESSAGE_TABLE_SIZE;
}

int MessageNumberOf(const char* text) {
  if (IsMessageText(text)) {
    for (int number = 0; number < MESSAGE_COUNT; number++)
      if (text == MessageTable + MessageOffsets[number]) return number;
  }
  return LastMessageFetched;
}

void ReleaseMessageTable() {
  ReleaseWorkBuffer();
  SysFree(MessageTable);
  MessageTable = nullptr;
}
