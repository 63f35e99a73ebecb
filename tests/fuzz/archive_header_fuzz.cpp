// Fuzz target: the ArchiveHeader reader over arbitrary stored bytes. No
// buffer may be overrun, whatever the stream inflates to, and the outcome
// is one of two: the header-corrupt box (or the decoder's "not enough
// memory"), or the fields exactly as zlib inflates the same stream, each
// within its buffer and none that fits refused.
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "archive/spanned.h"
#include "base/recovery.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/program_support.h"

namespace {

const int FIELD_COUNT = 8;

// The inflated list by zlib; false when zlib does not end the stream
// cleanly within the 4,100 bytes the reader allows.
bool ReferenceList(const uint8_t* data, size_t size, std::string* list) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::vector<uint8_t> out(HEADER_INFLATED_MAX + 1);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = uInt(size);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int result = inflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  inflateEnd(&z);
  if (result != Z_STREAM_END || produced > size_t(HEADER_INFLATED_MAX)) return false;
  list->assign(reinterpret_cast<char*>(out.data()), produced);
  return true;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  FuzzPrepare(data, size);
  memset(&Settings, 0, sizeof Settings);
  // The stored header is the input from its second byte on (an offset of
  // 0 would mean "no header").
  Settings.headerOffset = 1;
  Settings.zipDataOffset = uint32_t(size);
  Settings.optionFlags = OPT_HEADER_CAPTION;
  SpannedArchive = 0;
  UnzipFolder[0] = CaptionText[0] = CommandFile[0] = CommandArguments[0] = 0;
  InfoText[0] = AboutText[0] = 0;
  ArchiveFile = SysOpen("C:\\fuzz.exe", OPEN_READ_DENY_WRITE);
  int unwind = RunGuarded(ReadArchiveHeader, RECOVERY_STARTUP);
  if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
  ArchiveFile = NO_FILE;

  struct Field {
    const char* value;
    int capacity;
  } fields[FIELD_COUNT] = {{UnzipFolder, UNZIP_FOLDER_CAPACITY},
                           {CommandFile, COMMAND_FILE_CAPACITY},
                           {CommandArguments, COMMAND_ARGUMENTS_CAPACITY},
                           {nullptr, 0},  // read past, used nowhere
                           {StartupMessage, STARTUP_MESSAGE_CAPACITY},
                           {CaptionText, CAPTION_TEXT_CAPACITY},
                           {AboutText, ABOUT_TEXT_CAPACITY},
                           {InfoText, INFO_TEXT_CAPACITY}};
  for (const Field& f : fields)
    if (f.value) Check(strnlen(f.value, size_t(f.capacity)) < size_t(f.capacity));

  // What the reader must make of a list zlib reads: the fields in order,
  // missing ones empty, a used field longer than its buffer refused.
  std::string list;
  size_t stored = size > 0 ? size - 1 : 0;
  bool readable = stored > 0 && stored <= size_t(HEADER_STORED_MAX) &&
                  ReferenceList(data + 1, stored, &list);
  bool fits = true;
  std::vector<std::string> expected(FIELD_COUNT);
  size_t at = 0;
  for (int n = 0; n < FIELD_COUNT && at < list.size(); n++) {
    size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    expected[n] = list.substr(at, end - at);
    if (fields[n].capacity && expected[n].size() >= size_t(fields[n].capacity)) fits = false;
    at = end + 1;
  }
  if (unwind != 0) {
    Check(!HostTranscript().empty());
    const std::string& box = HostTranscript().back();
    Check(box.find("header corrupt") != std::string::npos ||
          box.find("not enough memory") != std::string::npos);
    Check(!readable || !fits);
  } else if (readable) {
    for (int n = 0; n < FIELD_COUNT; n++) {
      if (!fields[n].capacity) continue;
      if (n == 4 && expected[n].empty()) {
        Check(StartupMessage == nullptr);
        continue;
      }
      Check(fields[n].value != nullptr && expected[n] == fields[n].value);
    }
  }
  SysFree(StartupMessage);
  StartupMessage = nullptr;
  return 0;
}
