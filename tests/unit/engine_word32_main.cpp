// The decoder as the 32-bit extractor builds it: compiled with -m32 on the
// host, so that its bit buffer is 32 bits wide and the hot loop refills as
// it does in zsfx.exe. Every pair of files named is a raw DEFLATE stream and
// the bytes it must give; each is decoded in memory mode and in file mode
// (2,048-byte refills and writes over in-memory files, with the CRC-32 the
// 32-bit build computes). Exit status 0 when every output and CRC is exact.
// Run by engine_word32.py, which makes the streams.
//   engine_word32 STREAM EXPECTED [STREAM EXPECTED]...
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "app/startup.h"
#include "base/recovery.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "format/settings_block.h"
#include "platform/platform.h"

typedef std::vector<unsigned char> Bytes;

// What the engine needs from the rest of the program, reduced to in-memory
// files and no windows.
SettingsBlock Settings;
char ModulePath[MODULE_PATH_CAPACITY];
char* FormatBuffer;
jmp_buf RecoveryPoint;
int RecoveryOwnerNow;
WindowHandle MainWindow;
static Bytes FileIn, FileOut;
static size_t FilePosition;

void FatalMessage(const char* text) {
  printf("unexpected box: %s\n", text);
  exit(3);
}
void FatalMessageWithCode(int, const char* text) { FatalMessage(text); }
void AbortRun() { exit(4); }
int PumpMessages() { return 0; }
uint32_t SysTickCount() { return 0; }
void UpdateMeter(unsigned) {}
void ReportReadError(int) { exit(6); }
void ReportWriteError() { exit(7); }
void ReportInvalidEntry() { exit(8); }
void OpenNextVolume() { exit(5); }
void* SysAlloc(size_t size) { return calloc(1, size); }
void SysFree(void* block) { free(block); }
int SysRead(FileHandle, void* buffer, int count) {
  size_t n = FileIn.size() - FilePosition;
  if ((size_t)count < n) n = (size_t)count;
  if (n) memcpy(buffer, FileIn.data() + FilePosition, n);
  FilePosition += n;
  return (int)n;
}
int SysWrite(FileHandle, const void* buffer, int count) {
  FileOut.insert(FileOut.end(), (const unsigned char*)buffer, (const unsigned char*)buffer + count);
  return count;
}
long SysSeek(FileHandle, long, int) { return -1; }

// The Zip CRC-32 bit by bit: what the engine's folding or table update must
// agree with.
static uint32_t BitwiseCrc(const Bytes& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

static Bytes ReadAll(const char* path) {
  Bytes bytes;
  FILE* f = fopen(path, "rb");
  if (!f) exit(2);
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back((unsigned char)c);
  fclose(f);
  return bytes;
}

int main(int argc, char** argv) {
  if (sizeof(size_t) != 4) {
    printf("not a 32-bit build\n");
    return 1;
  }
  BuildCrcTable();
  Window = (uint8_t*)SysAlloc(WINDOW_ALLOCATION);
  InputBuffer = (uint8_t*)SysAlloc(INPUT_BUFFER_SIZE);
  StagingBuffer = (uint8_t*)SysAlloc(STAGING_BUFFER_SIZE);
  int bad = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    Bytes stream = ReadAll(argv[i]), expected = ReadAll(argv[i + 1]);
    Bytes out(expected.size() + 1);
    int n = InflateMemory(stream.data(), (int)stream.size(), out.data(), (int)out.size());
    if (n != (int)expected.size() || (n && memcmp(out.data(), expected.data(), (size_t)n) != 0)) {
      printf("%s: memory mode gave %d bytes of %zu, or other bytes\n", argv[i], n, expected.size());
      bad++;
    }
    FileIn = stream;
    FilePosition = 0;
    FileOut.clear();
    ArchiveFile = 0;
    OutputFile = 0;
    EntryBytesLeft = (int32_t)stream.size();
    EntryEncrypted = 0;
    InputCount = 0;
    BeginEntryOutput();
    int result = InflateStream();
    FinishEntryOutput();
    if (result != 0 || FileOut != expected) {
      printf("%s: file mode gave result %d and %zu bytes of %zu\n", argv[i], result, FileOut.size(),
             expected.size());
      bad++;
    }
    if (CrcFinish() != BitwiseCrc(expected)) {
      printf("%s: file mode's CRC-32 is wrong (folding: %d)\n", argv[i], CrcFolds);
      bad++;
    }
  }
  printf("%d streams, %d wrong\n", (argc - 1) / 2, bad);
  return bad != 0;
}
