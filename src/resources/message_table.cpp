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

#include "app/recovery.h"
#include "app/text.h"
#include "engine/inflate.h"
#include "platform/platform.h"

const int GUARD_POSITION = MESSAGE_TABLE_SIZE - 2;
const uint8_t GUARD_FIRST = 0xDE;
const uint8_t GUARD_SECOND = 0xAD;

static char* MessageTable;  // the resident block, null until loaded

void LoadMessageTableFrom(const uint8_t* stored, int count) {
  uint8_t* work = static_cast<uint8_t*>(SysAlloc(MESSAGE_TABLE_SIZE));
  if (!work) HeaderCorrupt();
  work[GUARD_POSITION] = GUARD_FIRST;
  work[GUARD_POSITION + 1] = GUARD_SECOND;
  int produced = InflateMemory(stored, count, work, GUARD_POSITION);
  if (produced < 0 || work[GUARD_POSITION] != GUARD_FIRST ||
      work[GUARD_POSITION + 1] != GUARD_SECOND) {
    SysFree(work);
    HeaderCorrupt();
  }
  // The texts are stored in the OEM code page; message boxes want ANSI. The
  // template behind them holds 16-bit strings and is left alone.
  SysOemToAnsi(reinterpret_cast<char*>(work), MessageOffsets[MSG_MAIN_DIALOG_TEMPLATE]);
  char* resident = static_cast<char*>(SysAlloc(MESSAGE_TABLE_SIZE));
  if (!resident) {
    SysFree(work);
    HeaderCorrupt();
  }
  MemoryCopy(resident, work, MESSAGE_TABLE_SIZE);
  SysFree(work);
  SysFree(MessageTable);  // a second load replaces the first
  MessageTable = resident;
}

void LoadMessageTable() { LoadMessageTableFrom(CompressedMessageTable, CompressedMessageTableSize); }

const char* GetMessageText(int number) { return MessageTable + MessageOffsets[number]; }

void ReleaseMessageTable() {
  SysFree(MessageTable);
  MessageTable = nullptr;
}
