// The ArchiveHeader: reads the builder's compressed list of eight strings
// from between the program image and the Zip data, inflates it and copies
// each field into the buffer the rest of the program reads. Owns those
// buffers' definitions (start-up allocates the setting-string buffers and
// releases them, and releases the StartupMessage after its box). Called once,
// by Init.
//
// The builder never writes a header that does not fit; a header that does
// not is damaged or forged, and is refused with the header-corrupt text
// rather than cut: a cut folder or command would point at something the
// author never named. In detail:
//   - a stored length of 0, above HEADER_STORED_MAX, or with headerOffset
//     at or behind zipDataOffset: refused;
//   - an inflated stream of more than HEADER_INFLATED_MAX bytes: refused
//     (the decoder stops at that capacity, nothing is stored past it);
//   - a field longer than its buffer: refused (the unused fourth field, and
//     the caption when OPT_HEADER_CAPTION is clear, are stepped over
//     whatever their length);
//   - fewer than eight strings: the missing fields stay empty; a last field
//     without its zero byte ends where the inflated data ends.
#include "resources/archive_header.h"

#include "base/recovery.h"
#include "base/text.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "platform/platform.h"

char UnzipFolder[UNZIP_FOLDER_CAPACITY];
char* CaptionText;
char* CommandFile;
char* CommandArguments;
char* InfoText;
char* AboutText;
char* StartupMessage;

// One block: the inflated strings, then the stored bytes behind them.
const int HEADER_WORK_SIZE = HEADER_INFLATED_MAX + HEADER_STORED_MAX;
// Offsets above this cannot be handed to the 32-bit seek.
const uint32_t LARGEST_FILE_OFFSET = 0x7FFFFFFF;

static uint8_t* HeaderWork;

static void ReleaseHeaderWork() {
  SysFree(HeaderWork);
  HeaderWork = nullptr;
}

[[noreturn]] static void RefuseHeader() {
  ReleaseHeaderWork();
  SysFree(StartupMessage);  // the program ends before its box could show
  StartupMessage = nullptr;
  HeaderCorrupt();
}

// Copies a field into a buffer of capacity bytes, or refuses the header when
// it does not fit whole.
static void CopyField(char* destination, int capacity, const char* field) {
  if (!TextCopy(destination, capacity, field)) RefuseHeader();
}

void ReadArchiveHeader() {
  uint32_t headerOffset = Settings.headerOffset;
  uint32_t zipDataOffset = Settings.zipDataOffset;
  if (headerOffset == 0) return;
  if (zipDataOffset <= headerOffset || headerOffset > LARGEST_FILE_OFFSET ||
      zipDataOffset - headerOffset > static_cast<uint32_t>(HEADER_STORED_MAX))
    HeaderCorrupt();
  int storedLength = static_cast<int>(zipDataOffset - headerOffset);

  if (SpannedArchive) OpenProgramOnFirstDisk();
  if (SysSeek(ArchiveFile, static_cast<long>(headerOffset), SEEK_FROM_START) !=
      static_cast<long>(headerOffset))
    HeaderCorrupt();

  ReleaseHeaderWork();  // left over only if an earlier read was unwound mid-way
  HeaderWork = static_cast<uint8_t*>(SysAlloc(HEADER_WORK_SIZE));
  if (!HeaderWork) HeaderCorrupt();
  uint8_t* stored = HeaderWork + HEADER_INFLATED_MAX;
  if (SysRead(ArchiveFile, stored, storedLength) != storedLength) RefuseHeader();
  int inflated = InflateMemory(stored, storedLength, HeaderWork, HEADER_INFLATED_MAX);
  if (inflated < 0) RefuseHeader();
  // The stored bytes are no longer needed: clearing the first of them makes
  // a last field without its zero byte end with the inflated data.
  stored[0] = 0;

  const char* field = reinterpret_cast<const char*>(HeaderWork);
  const char* end = field + inflated;
  for (int number = 1; number <= HEADER_FIELD_COUNT; number++) {
    if (field >= end) break;  // fewer than eight strings: the rest stay empty
    switch (number) {
      case HEADER_FIELD_UNZIP_FOLDER: CopyField(UnzipFolder, UNZIP_FOLDER_CAPACITY, field); break;
      case HEADER_FIELD_COMMAND_FILE: CopyField(CommandFile, COMMAND_FILE_CAPACITY, field); break;
      case HEADER_FIELD_COMMAND_ARGUMENTS:
        CopyField(CommandArguments, COMMAND_ARGUMENTS_CAPACITY, field);
        break;
      case HEADER_FIELD_UNUSED: break;
      case HEADER_FIELD_STARTUP_MESSAGE:
        if (field[0] != 0) {
          StartupMessage = static_cast<char*>(SysAlloc(STARTUP_MESSAGE_CAPACITY));
          if (!StartupMessage) RefuseHeader();
          CopyField(StartupMessage, STARTUP_MESSAGE_CAPACITY, field);
        }
        break;
      case HEADER_FIELD_CAPTION:
        if (Settings.optionFlags & OPT_HEADER_CAPTION)
          CopyField(CaptionText, CAPTION_TEXT_CAPACITY, field);
        break;
      case HEADER_FIELD_ABOUT: CopyField(AboutText, ABOUT_TEXT_CAPACITY, field); break;
      case HEADER_FIELD_INFO: CopyField(InfoText, INFO_TEXT_CAPACITY, field); break;
    }
    field += TextLength(field) + 1;
  }
  ReleaseHeaderWork();
}
