// Shared helpers for the decoding-engine tests: reference compressors, a
// bit writer for hand-made DEFLATE streams, and runs of the decoder in
// memory mode and in file mode through both stages.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "platform/platform.h"
#include "tests/support/reference_crc.h"
#include "tests/unit/archive_support.h"

namespace engine_test {

typedef std::vector<uint8_t> Bytes;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Raw DEFLATE by zlib with the given parameters.
inline Bytes ZlibDeflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY,
                         int windowBits = 15, int memLevel = 8) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy) != Z_OK) return {};
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = data.size();
  z.next_out = out.data();
  z.avail_out = out.size();
  int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return r == Z_STREAM_END ? out : Bytes();
}

// Data of several kinds, reproducible from the seed.
enum DataKind { TEXT, BINARY, ZEROS, RANDOM, RUNS };
inline Bytes MakeData(DataKind kind, size_t size, unsigned seed = 1) {
  std::mt19937 rng(seed);
  Bytes d(size);
  static const char* words[] = {"the ", "zorbex ", "extractor ", "window ", "of ", "data ",
                                "and ", "bytes ", "\n", "archive ", "a ", "deflate "};
  switch (kind) {
    case TEXT:
      for (size_t i = 0; i < size;) {
        const char* w = words[rng() % 12];
        for (; *w && i < size; w++) d[i++] = (uint8_t)*w;
      }
      break;
    case BINARY:  // structured with small integers, like code or tables
      for (size_t i = 0; i < size; i++) d[i] = (uint8_t)((i % 7 == 0) ? rng() % 256 : (i * 13 + rng() % 4) % 64);
      break;
    case ZEROS:
      break;
    case RANDOM:
      for (auto& b : d) b = (uint8_t)rng();
      break;
    case RUNS:
      for (size_t i = 0; i < size;) {
        uint8_t v = (uint8_t)rng();
        size_t n = 1 + rng() % 300;
        for (; n && i < size; n--) d[i++] = v;
      }
      break;
  }
  return d;
}

// Writes a DEFLATE bit stream, least significant bit first.
struct BitWriter {
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; i++) {
      acc |= ((value >> i) & 1) << n;
      if (++n == 8) Flush();
    }
  }
  // A Huffman code goes most significant bit first.
  void PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) Put((code >> i) & 1, 1);
  }
  void Flush() {
    out.push_back((uint8_t)acc);
    acc = 0;
    n = 0;
  }
  void AlignToByte() {
    if (n) Flush();
  }
  Bytes Done() {
    AlignToByte();
    return out;
  }
};

// Fixed-code helpers (RFC 1951, 3.2.6).
inline void PutFixedLiteral(BitWriter& w, unsigned symbol) {
  if (symbol < 144) w.PutCode(0x30 + symbol, 8);
  else if (symbol < 256) w.PutCode(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.PutCode(symbol - 256, 7);
  else w.PutCode(0xC0 + symbol - 280, 8);
}

// The result of one decoder run.
struct Decoded {
  int result = -9;
  Bytes output;
};

// Memory mode, as the resource loaders run it.
inline Decoded InflateInMemory(const Bytes& stream, size_t capacity) {
  PrepareProgram();
  Decoded d;
  d.output.assign(capacity + 16, 0xA5);
  InputCursor = stream.data();
  InputCount = (int32_t)stream.size();
  OutputCursor = d.output.data();
  OutputLimit = d.output.data() + capacity;
  OutputOverrun = 0;
  MemoryMode = 1;
  d.result = InflateStream();
  MemoryMode = 0;
  InputCursor = nullptr;
  size_t stored = OutputCursor - d.output.data();
  for (size_t i = capacity; i < d.output.size(); i++)
    if (d.output[i] != 0xA5) d.result = -2;  // something stored past the capacity
  d.output.resize(stored);
  return d;
}

}  // namespace engine_test

namespace engine_test {

// A single-file archive entry in a host file: its data starts at offset and
// is count bytes long.
struct EntryInFile {
  std::string windowsPath;
  long offset = 0;
  int32_t count = 0;
  int encrypted = 0;
};

// Opens the archive file for an entry and primes the InputStage for it.
inline void OpenEntry(const EntryInFile& entry) {
  ArchiveFile = SysOpen(entry.windowsPath.c_str(), OPEN_READ_DENY_WRITE);
  SysSeek(ArchiveFile, entry.offset, SEEK_FROM_START);
  EntryBytesLeft = entry.count;
  EntryEncrypted = entry.encrypted;
  InputCount = 0;
  MemoryMode = 0;
}

struct FileDecoded {
  int unwind = 0;     // the unwind code, 0 when the run returned
  int result = -9;    // InflateStream's result
  uint32_t crc = 0;   // the entry's CRC-32 as the OutputStage computed it
  long endPosition = -1;  // the archive file's position afterwards
};

// File mode, as the walker runs a deflated entry: the InputStage reads the
// entry's data (already primed by OpenEntry or CheckEncryptionHeader), the
// OutputStage writes outputPath. Leaves the archive file open.
inline FileDecoded InflateEntryToFile(const std::string& outputPath) {
  FileDecoded d;
  TextCopy(CurrentFilePath, PATH_CAPACITY, outputPath.c_str());
  OutputFile = SysCreate(outputPath.c_str());
  d.unwind = RunGuarded([&] {
    BeginEntryOutput();
    d.result = InflateStream();
    FinishEntryOutput();
    d.crc = CrcFinish();
  });
  SysClose(OutputFile);
  OutputFile = NO_FILE;
  d.endPosition = SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT);
  return d;
}

// The same for a stored entry: the byte copy the walker runs.
inline FileDecoded CopyEntryToFile(const std::string& outputPath) {
  FileDecoded d;
  TextCopy(CurrentFilePath, PATH_CAPACITY, outputPath.c_str());
  OutputFile = SysCreate(outputPath.c_str());
  d.unwind = RunGuarded([&] {
    BeginEntryOutput();
    uint16_t cell = 0;
    while (ReadInputByte(&cell)) PutOutputByte((uint8_t)cell);
    FinishEntryOutput();
    d.crc = CrcFinish();
    d.result = 0;
  });
  SysClose(OutputFile);
  OutputFile = NO_FILE;
  d.endPosition = SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT);
  return d;
}

inline void CloseArchive() {
  SysClose(ArchiveFile);
  ArchiveFile = NO_FILE;
}

}  // namespace engine_test
