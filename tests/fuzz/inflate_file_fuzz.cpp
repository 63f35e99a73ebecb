// Fuzz target: the decoder in file mode, through the InputStage reading the
// input as an entry's data in 2,048-byte blocks and the OutputStage writing
// a file. Its output must be what memory mode stores from the same input,
// its CRC-32 that of its output, and the archive file must never be read
// past the entry's data.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <vector>

#include "base/recovery.h"
#include "base/text.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/program_support.h"
#include "tests/support/reference_crc.h"

const size_t CAPACITY = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  const std::string& folder = FuzzRoot();
  {
    std::ofstream in(folder + "/entry.bin", std::ios::binary | std::ios::trunc);
    in.write("LOCAL", 5);  // bytes before the entry's data
    in.write(reinterpret_cast<const char*>(data), size);
    in.write("NEXT", 4);  // and the record behind it
  }
  ArchiveFile = SysOpen("C:\\entry.bin", OPEN_READ_DENY_WRITE);
  SysSeek(ArchiveFile, 5, SEEK_FROM_START);
  EntryBytesLeft = (int32_t)size;
  EntryEncrypted = 0;
  InputCount = 0;
  TextCopy(CurrentFilePath, PATH_CAPACITY, "C:\\out.bin");
  OutputFile = SysCreate("C:\\out.bin");
  // A distance reaching before the stream reads the Window's old content:
  // give both runs the same.
  static std::vector<uint8_t> windowBefore(WINDOW_SIZE);
  memcpy(windowBefore.data(), Window, WINDOW_SIZE);
  int fileResult = -1;
  uint32_t crc = 0;
  int unwind = RunGuarded([&] {
    BeginEntryOutput();
    fileResult = InflateStream();
    FinishEntryOutput();
    crc = CrcFinish();
  });
  SysClose(OutputFile);
  long end = SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT);
  SysClose(ArchiveFile);
  if (unwind != 0) __builtin_trap();  // no read or write error is possible here
  if (end < 5 || end > (long)(5 + size)) __builtin_trap();  // never past the entry's data

  static std::vector<uint8_t> written;
  FILE* outFile = fopen((folder + "/out.bin").c_str(), "rb");
  if (!outFile) __builtin_trap();
  fseek(outFile, 0, SEEK_END);
  written.resize((size_t)ftell(outFile));
  fseek(outFile, 0, SEEK_SET);
  if (fread(written.data(), 1, written.size(), outFile) != written.size()) __builtin_trap();
  fclose(outFile);
  if (written.size() > CAPACITY) return 0;  // beyond what memory mode is given here
  static std::vector<uint8_t> ours(CAPACITY);
  memcpy(Window, windowBefore.data(), WINDOW_SIZE);
  MemoryDecoding decoded = FuzzInflateInMemory(data, size, ours.data(), CAPACITY);
  int memoryResult = decoded.result;
  size_t stored = decoded.stored;
  if (!decoded.overrun) {
    if (memoryResult != fileResult || stored != written.size() ||
        (stored && memcmp(ours.data(), written.data(), stored) != 0)) {
      fprintf(stderr, "file mode: result %d, %zu bytes; memory mode: result %d, %zu bytes\n", fileResult,
              written.size(), memoryResult, stored);
      __builtin_trap();
    }
  }
  if (ReferenceCrc(written) != crc) __builtin_trap();
  return 0;
}
