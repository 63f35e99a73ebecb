// The DeflateDecoder in memory mode: byte-exact output against zlib and
// libdeflate over many kinds of streams, and the exact results of damaged
// and hostile streams.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include "tests/unit/engine_support.h"

using namespace engine_test;

namespace {

// Output room allowed beyond the expected size, so an over-long decode shows as a size mismatch
// instead of a cut-off output.
const size_t ROOM = 1 << 20;

void ExpectRoundTrip(const Bytes& data, const Bytes& stream, const std::string& what) {
  // An empty stream means the compressor failed. The ASSERT returns from this helper only, and the
  // calling loop goes on to the next case.
  ASSERT_FALSE(stream.empty()) << what;
  Decoded d = InflateInMemory(stream, data.size() + ROOM);
  EXPECT_EQ(d.result, 0) << what;
  // The sizes are printed so a short or long output can be told apart from corrupted bytes.
  EXPECT_TRUE(d.output == data) << what << ": " << d.output.size() << " bytes out of " << data.size();
}

TEST(InflateDifferential, MatchesZlibAtEveryLevelAndStrategy) {
  const DataKind kinds[] = {TEXT, BINARY, ZEROS, RANDOM, RUNS};
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 32767, 32768, 32769, 65536 + 3, 200000};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (DataKind kind : kinds)
    for (size_t size : sizes) {
      // Seeding with size plus kind gives each combination different data.
      Bytes data = MakeData(kind, size, (unsigned)size + kind);
      for (int level = 0; level <= 9; level++)
        for (int strategy : strategies) {
          // Only 200000 exceeds 70000; for it just levels 0, 3, 6 and 9 run, with every strategy.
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
  // 300,000 bytes of text followed by binary, so matches reach as far back as each window size
  // allows.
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
      // libdeflate_deflate_compress returns 0 on failure; the resized empty stream is then caught
      // by ExpectRoundTrip's first assertion.
      Bytes stream(libdeflate_deflate_compress_bound(c, data.size()));
      stream.resize(libdeflate_deflate_compress(c, data.data(), data.size(), stream.data(), stream.size()));
      libdeflate_free_compressor(c);
      ExpectRoundTrip(data, stream, "libdeflate level " + std::to_string(level) + " kind " + std::to_string(kind));
    }
  }
}

TEST(InflateDifferential, DistancesUpTo32768AcrossTheWindowEnd) {
  // Stored random bytes, then fixed-code matches of 258 bytes at one long
  // distance, over several rounds of the Window: the copies' sources and
  // destinations cross its end, and the longest distances read the bytes
  // just ahead of the current position.
  static const unsigned base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  for (unsigned distance : {32768u, 32767u, 32761u, 30001u, 5u}) {
    Bytes data = MakeData(RANDOM, 40000, distance);
    BitWriter w;
    // Two non-final stored blocks of 20000 bytes each. NLEN is the one's complement of LEN, cut to
    // 16 bits.
    for (size_t at = 0; at < data.size(); at += 20000) {  // two stored blocks
      w.Put(0, 1);
      w.Put(0, 2);
      w.AlignToByte();
      w.Put(20000, 16);
      w.Put(~20000u & 0xFFFF, 16);
      for (size_t i = at; i < at + 20000; i++) w.Put(data[i], 8);
    }
    w.Put(1, 1);
    w.Put(1, 2);
    // Picks the highest code whose base does not exceed the distance. For 30001 that is code 29:
    // base 24577, 13 extra bits holding 5424. For 5 it is code 4: 1 extra bit holding 0.
    int code = 29;
    while (base[code] > distance) code--;
    for (int m = 0; m < 500; m++) {
      PutFixedLiteral(w, 285);  // length 258
      w.PutCode(code, 5);
      w.Put(distance - base[code], code < 4 ? 0 : code / 2 - 1);
      // The expected bytes are built one at a time, as the decoder copies them. At distance 5 each
      // match overlaps its own output and repeats the last 5 bytes.
      for (int i = 0; i < 258; i++) data.push_back(data[data.size() - distance]);
    }
    PutFixedLiteral(w, 256);
    ExpectRoundTrip(data, w.Done(), "distance " + std::to_string(distance));
  }
}

}  // namespace
