// The CRC-32: the standard table and check value, and the block update
// against zlib's over every length and alignment the OutputStage can hand
// it, folded and by the tables.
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

// Both block updates: folding 16 or 64 bytes at a time where the processor can,
// and the tables, which take the rest of every piece and older processors.
TEST(Crc32, BlockUpdateMatchesZlibInPiecesOfAnySize) {
  BuildCrcTable();
  const int folds = CrcFolds;
  Bytes data = MakeData(RANDOM, 5000, 42);
  for (int tablesOnly : {0, 1}) {
    CrcFolds = tablesOnly ? 0 : folds;
    for (unsigned offset = 0; offset < 17; offset++)
      for (unsigned piece : {1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 48u, 63u, 64u, 65u, 112u,
                             127u, 128u, 2047u, 2048u, 5000u}) {
        CrcBegin();
        for (size_t at = offset; at < data.size(); at += piece)
          CrcUpdate(data.data() + at, (unsigned)std::min<size_t>(piece, data.size() - at));
        Bytes part(data.begin() + offset, data.end());
        EXPECT_EQ(CrcFinish(), ReferenceCrc(part))
            << "tables only " << tablesOnly << " offset " << offset << " piece " << piece;
      }
  }
  CrcFolds = folds;
}

}  // namespace
