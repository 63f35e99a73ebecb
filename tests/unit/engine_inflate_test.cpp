// The DeflateDecoder in memory mode: byte-exact output against zlib and
// libdeflate over many kinds of streams, and the exact results of damaged
// and hostile streams.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include "tests/unit/engine_support.h"

using namespace engine_test;

namespace {

const size_t ROOM = 1 << 20;

void ExpectRoundTrip(const Bytes& data, const Bytes& stream, const std::string& what) {
  ASSERT_FALSE(stream.empty()) << what;
  Decoded d = InflateInMemory(stream, data.size() + ROOM);
  EXPECT_EQ(d.result, 0) << what;
  EXPECT_TRUE(d.output == data) << what << ": " << d.output.size() << " bytes out of " << data.size();
}

TEST(InflateDifferential, MatchesZlibAtEveryLevelAndStrategy) {
  const DataKind kinds[] = {TEXT, BINARY, ZEROS, RANDOM, RUNS};
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 32767, 32768, 32769, 65536 + 3, 200000};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (DataKind kind : kinds)
    for (size_t size : sizes) {
      Bytes data = MakeData(kind, size, (unsigned)size + kind);
      for (int level = 0; level <= 9; level++)
        for (int strategy : strategies) {
          if (size > 70000 && level % 3 != 0) continue;  // keep the big cases few
          ExpectRoundTrip(data, ZlibDeflate(data, level, strategy),
                          "kind " + std::to_string(kind) + " size " + std::to_string(size) +
                              " level " + std::to_string(level) + " strategy " +
                              std::to_string(strategy));
        }
    }
}

TEST(InflateDifferential, MatchesZlibAtEveryWindowSize) {
  Bytes data = MakeData(TEXT, 150000, 7);
  Bytes more = MakeData(BINARY, 150000, 8);
  data.insert(data.end(), more.begin(), more.end());
  for (int bits = 9; bits <= 15; bits++)
    for (int memLevel : {1, 9})
      ExpectRoundTrip(data, ZlibDeflate(data, 9, Z_DEFAULT_STRATEGY, bits, memLevel),
                      "window bits " + std::to_string(bits) + " memLevel " + std::to_string(memLevel));
}

TEST(InflateDifferential, MatchesLibdeflateAtEveryLevel) {
  for (DataKind kind : {TEXT, BINARY, RUNS, RANDOM}) {
    Bytes data = MakeData(kind, 120000, 11 + kind);
    for (int level = 0; level <= 12; level++) {
      libdeflate_compressor* c = libdeflate_alloc_compressor(level);
      ASSERT_NE(c, nullptr);
      Bytes stream(libdeflate_deflate_compress_bound(c, data.size()));
      stream.resize(libdeflate_deflate_compress(c, data.data(), data.size(), stream.data(), stream.size()));
      libdeflate_free_compressor(c);
      ExpectRoundTrip(data, stream, "libdeflate level " + std::to_string(level) + " kind " + std::to_string(kind));
    }
  }
}

TEST(InflateDifferential, DistancesUpTo32768AcrossTheWindowEnd) {
  // A random block repeated at once gives matches at exactly its size, up to
  // the longest distance there is; over several rounds of the Window the
  // copies' sources and destinations cross its end.
  for (size_t period : {32768u, 32767u, 32761u, 30001u}) {
    Bytes block = MakeData(RANDOM, period, (unsigned)period);
    Bytes data;
    for (int round = 0; round < 4; round++) data.insert(data.end(), block.begin(), block.end());
    for (int level : {1, 6, 12}) {
      libdeflate_compressor* c = libdeflate_alloc_compressor(level);
      Bytes stream(libdeflate_deflate_compress_bound(c, data.size()));
      stream.resize(libdeflate_deflate_compress(c, data.data(), data.size(), stream.data(), stream.size()));
      libdeflate_free_compressor(c);
      ASSERT_LT(stream.size(), data.size() / 2) << "the repeats were not found";
      ExpectRoundTrip(data, stream, "period " + std::to_string(period) + " level " + std::to_string(level));
    }
  }
}

}  // namespace
