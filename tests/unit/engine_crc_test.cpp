// The CRC-32: the standard table and check value, and the block update
// against zlib's over every length and alignment the OutputStage can hand
// it.
#include <gtest/gtest.h>

#include "tests/unit/engine_support.h"

using namespace engine_test;

namespace {

TEST(Crc32, TableAndCheckValueAreTheStandardOnes) {
  BuildCrcTable();
  EXPECT_EQ(Crc.table[0], 0x00000000u);
  EXPECT_EQ(Crc.table[1], 0x77073096u);
  EXPECT_EQ(Crc.table[128], 0xEDB88320u);
  EXPECT_EQ(Crc.table[255], 0x2D02EF8Du);
  CrcBegin();
  CrcUpdate(reinterpret_cast<const uint8_t*>("123456789"), 9);
  EXPECT_EQ(CrcFinish(), 0xCBF43926u);
  EXPECT_EQ(Crc.value, 0xCBF43926u) << "the result stays in the running value";
}

TEST(Crc32, BlockUpdateMatchesZlibInPiecesOfAnySize) {
  BuildCrcTable();
  Bytes data = MakeData(RANDOM, 5000, 42);
  for (unsigned offset = 0; offset < 8; offset++)
    for (unsigned piece : {1u, 3u, 7u, 8u, 9u, 15u, 2047u, 2048u}) {
      CrcBegin();
      for (size_t at = offset; at < data.size(); at += piece)
        CrcUpdate(data.data() + at, (unsigned)std::min<size_t>(piece, data.size() - at));
      Bytes part(data.begin() + offset, data.end());
      EXPECT_EQ(CrcFinish(), ReferenceCrc(part)) << "offset " << offset << " piece " << piece;
    }
}

}  // namespace
