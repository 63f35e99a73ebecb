// The DeflateDecoder on hand-made streams: each kind of damage gives its
// exact result (1: invalid data, 2: block type 3 or an over-subscribed
// code), nothing decoded after a failure is handed on, and the end-of-input
// rule holds.
#include <gtest/gtest.h>

#include "tests/unit/engine_support.h"

using namespace engine_test;

namespace {

const size_t ROOM = 100000;

// Canonical codes for a list of code lengths (RFC 1951, 3.2.2).
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int count[16] = {0};
  for (int l : lengths) count[l]++;
  count[0] = 0;
  uint32_t next[16] = {0}, code = 0;
  for (int bits = 1; bits < 16; bits++) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); i++)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// A dynamic block written symbol by symbol. The code-length code gives
// symbols 0..12 four bits and 13..18 five (a complete code), unless the test
// sets its own.
struct DynamicBlock {
  std::vector<int> literal;   // NL lengths
  std::vector<int> distance;  // ND lengths
  std::vector<int> codeLength = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
  int announcedLiteral = -1, announcedDistance = -1;  // header counts, when not the sizes
  // The code-length symbols (with their extra bits); empty: plain lengths.
  std::vector<std::pair<int, int>> lengthSymbols;
  std::vector<uint32_t> literalCodes, distanceCodes;

  void WriteHeader(BitWriter& w, bool final) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Put(final, 1);
    w.Put(2, 2);
    int nl = announcedLiteral >= 0 ? announcedLiteral : (int)literal.size();
    int nd = announcedDistance >= 0 ? announcedDistance : (int)distance.size();
    w.Put(nl - 257, 5);
    w.Put(nd - 1, 5);
    w.Put(19 - 4, 4);
    for (int i = 0; i < 19; i++) w.Put(codeLength[order[i]], 3);
    std::vector<uint32_t> cl = CanonicalCodes(codeLength);
    if (lengthSymbols.empty()) {
      for (int l : literal) lengthSymbols.push_back({l, 0});
      for (int l : distance) lengthSymbols.push_back({l, 0});
    }
    for (auto [symbol, extra] : lengthSymbols) {
      w.PutCode(cl[symbol], codeLength[symbol]);
      if (symbol == 16) w.Put(extra, 2);
      if (symbol == 17) w.Put(extra, 3);
      if (symbol == 18) w.Put(extra, 7);
    }
    literalCodes = CanonicalCodes(literal);
    distanceCodes = CanonicalCodes(distance);
  }
  void Literal(BitWriter& w, int symbol) { w.PutCode(literalCodes[symbol], literal[symbol]); }
  void Distance(BitWriter& w, int code) { w.PutCode(distanceCodes[code], distance[code]); }
};

std::vector<int> Lengths(int n, std::initializer_list<std::pair<int, int>> set) {
  std::vector<int> l(n, 0);
  for (auto [symbol, length] : set) l[symbol] = length;
  return l;
}

Decoded Decode(const Bytes& stream) { return InflateInMemory(stream, ROOM); }

TEST(InflateDamage, StoredBlockWithMismatchedLengthIsInvalid) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(0, 2);
  w.AlignToByte();
  w.Put(5, 16);
  w.Put(~5u ^ 0x100, 16);
  for (int i = 0; i < 5; i++) w.Put('x', 8);
  Decoded d = Decode(w.Done());
  EXPECT_EQ(d.result, 1);
  EXPECT_TRUE(d.output.empty());
}

TEST(InflateDamage, BlockTypeThreeGivesTwo) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(3, 2);
  EXPECT_EQ(Decode(w.Done()).result, 2);
}

TEST(InflateDamage, TooManyLiteralOrDistanceCodesAreInvalid) {
  for (auto [nl, nd] : std::vector<std::pair<int, int>>{{287, 1}, {288, 1}, {257, 31}, {257, 32}}) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(nl - 257, 5);
    w.Put(nd - 1, 5);
    w.Put(0, 4);
    for (int i = 0; i < 40; i++) w.Put(0, 8);
    EXPECT_EQ(Decode(w.Done()).result, 1) << nl << " literal codes, " << nd << " distance codes";
  }
}

// A table of dynamic blocks with their results and outputs. Every block is
// final and, after its header, codes "AB" and end of block where it can.
struct DynamicCase {
  const char* what;
  std::vector<int> literal, distance;
  int expected;
  std::string output;
};

TEST(InflateDamage, CodeSetsGiveTheirResults) {
  const int A = 'A', B = 'B', END = 256;
  std::vector<DynamicCase> cases = {
      {"complete codes", Lengths(257, {{A, 1}, {B, 2}, {END, 2}}), Lengths(1, {{0, 1}}), 0, "AB"},
      {"incomplete literal code, longest 2", Lengths(257, {{A, 2}, {B, 2}, {END, 2}}), Lengths(1, {{0, 1}}), 1, ""},
      {"over-subscribed literal code", Lengths(257, {{A, 1}, {B, 1}, {END, 1}}), Lengths(1, {{0, 1}}), 2, ""},
      {"over-subscribed distance code", Lengths(257, {{A, 1}, {B, 2}, {END, 2}}), Lengths(3, {{0, 1}, {1, 1}, {2, 1}}), 2, ""},
      {"incomplete distance code, longest 2", Lengths(257, {{A, 1}, {B, 2}, {END, 2}}), Lengths(2, {{0, 2}, {1, 2}}), 1, ""},
      {"distance code all zero, literals only", Lengths(257, {{A, 1}, {B, 2}, {END, 2}}), Lengths(1, {{0, 0}}), 0, "AB"},
  };
  for (auto& c : cases) {
    DynamicBlock block;
    block.literal = c.literal;
    block.distance = c.distance;
    BitWriter w;
    block.WriteHeader(w, true);
    if (c.expected == 0) {
      block.Literal(w, A);
      block.Literal(w, B);
      block.Literal(w, END);
    } else {
      for (int i = 0; i < 8; i++) w.Put(0, 8);
    }
    Decoded d = Decode(w.Done());
    EXPECT_EQ(d.result, c.expected) << c.what;
    EXPECT_EQ(std::string(d.output.begin(), d.output.end()), c.output) << c.what;
  }
}

TEST(InflateDamage, SingleOneBitDistanceCodeIsAcceptedAndItsOtherPatternIsInvalid) {
  const int A = 'A', END = 256, LEN3 = 257;
  for (int pattern : {0, 1}) {
    DynamicBlock block;
    block.literal = Lengths(258, {{A, 1}, {END, 2}, {LEN3, 2}});
    block.distance = Lengths(1, {{0, 1}});
    BitWriter w;
    block.WriteHeader(w, true);
    block.Literal(w, A);
    block.Literal(w, LEN3);
    w.Put(pattern, 1);  // distance code 0 is the pattern 0
    block.Literal(w, END);
    Decoded d = Decode(w.Done());
    if (pattern == 0) {
      EXPECT_EQ(d.result, 0);
      EXPECT_EQ(std::string(d.output.begin(), d.output.end()), "AAAA");
    } else {
      EXPECT_EQ(d.result, 1);
      EXPECT_TRUE(d.output.empty());
    }
  }
}

TEST(InflateDamage, LengthsThatStartWithARepeatAreZeros) {
  // Symbol 16 before any length repeats 0: if it repeated anything else,
  // symbols 0..2 would join the code and over-subscribe it.
  const int A = 'A', END = 256;
  DynamicBlock block;
  block.literal = Lengths(257, {{A, 1}, {END, 1}});
  block.distance = Lengths(1, {{0, 1}});
  block.lengthSymbols = {{16, 0}, {18, A - 3 - 11}, {1, 0}, {18, 127}, {18, END - A - 1 - 138 - 11}, {1, 0}, {1, 0}};
  BitWriter w;
  block.WriteHeader(w, true);
  block.Literal(w, A);
  block.Literal(w, A);
  block.Literal(w, END);
  Decoded d = Decode(w.Done());
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(std::string(d.output.begin(), d.output.end()), "AA");
}

TEST(InflateDamage, CodeLengthFailuresGiveTheirResults) {
  struct Case {
    const char* what;
    std::vector<int> codeLength;
    std::vector<std::pair<int, int>> symbols;
    int expected;
  };
  std::vector<int> plain = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
  std::vector<Case> cases = {
      {"repeat past the announced lengths", plain, {{18, 127}, {18, 127}, {18, 10}}, 1},
      {"incomplete code-length code", Lengths(19, {{0, 2}, {1, 2}, {18, 2}}), {{0, 0}}, 1},
      {"empty code-length code", std::vector<int>(19, 0), {}, 1},
      {"over-subscribed code-length code", Lengths(19, {{0, 1}, {1, 1}, {18, 1}}), {}, 2},
  };
  for (auto& c : cases) {
    DynamicBlock block;
    block.literal = Lengths(257, {});
    block.distance = Lengths(1, {});
    block.codeLength = c.codeLength;
    block.lengthSymbols = c.symbols;
    BitWriter w;
    if (c.symbols.empty()) {
      static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
      w.Put(1, 1);
      w.Put(2, 2);
      w.Put(0, 5);
      w.Put(0, 5);
      w.Put(15, 4);
      for (int i = 0; i < 19; i++) w.Put(c.codeLength[order[i]], 3);
    } else {
      block.WriteHeader(w, true);
    }
    for (int i = 0; i < 8; i++) w.Put(0, 8);
    EXPECT_EQ(Decode(w.Done()).result, c.expected) << c.what;
  }
}

TEST(InflateDamage, SingleOneBitCodeLengthCodeIsAccepted) {
  // Only symbol 0 has a code: every length is 0, so the literal code is
  // empty and the first lookup in it fails.
  DynamicBlock block;
  block.literal = Lengths(257, {});
  block.distance = Lengths(1, {});
  block.codeLength = Lengths(19, {{0, 1}});
  BitWriter w;
  block.WriteHeader(w, true);
  for (int i = 0; i < 8; i++) w.Put(0, 8);
  EXPECT_EQ(Decode(w.Done()).result, 1);
  // With a pattern that belongs to no symbol among the lengths: also 1.
  BitWriter v;
  DynamicBlock other = block;
  other.lengthSymbols = {{0, 0}};
  other.WriteHeader(v, true);
  v.Put(1, 1);
  for (int i = 0; i < 8; i++) v.Put(0xFF, 8);
  EXPECT_EQ(Decode(v.Done()).result, 1);
}

TEST(InflateDamage, MeaninglessFixedSymbolsAreInvalid) {
  // Length symbols 286 and 287, distance codes 30 and 31.
  for (int symbol : {286, 287}) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLiteral(w, 'x');
    PutFixedLiteral(w, symbol);
    for (int i = 0; i < 4; i++) w.Put(0, 8);
    Decoded d = Decode(w.Done());
    EXPECT_EQ(d.result, 1) << "symbol " << symbol;
    EXPECT_TRUE(d.output.empty());
  }
  for (int code : {30, 31}) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLiteral(w, 'x');
    PutFixedLiteral(w, 257);
    w.PutCode(code, 5);
    for (int i = 0; i < 4; i++) w.Put(0, 8);
    EXPECT_EQ(Decode(w.Done()).result, 1) << "distance code " << code;
  }
}

TEST(InflateDamage, EmptyFinalStoredBlockAfterCodedBlocksEndsTheStream) {
  BitWriter w;
  w.Put(0, 1);
  w.Put(1, 2);
  for (char c : std::string("coded")) PutFixedLiteral(w, (uint8_t)c);
  PutFixedLiteral(w, 256);
  w.Put(1, 1);
  w.Put(0, 2);
  w.AlignToByte();
  w.Put(0, 16);
  w.Put(0xFFFF, 16);
  Decoded d = Decode(w.Done());
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(std::string(d.output.begin(), d.output.end()), "coded");
}

TEST(InflateDamage, LastLookupMayReadOneByteBeyondTheStream) {
  // End of block has a one-bit code, the lookups three bits: when that bit
  // is the stream's very last, the last lookup takes one substitute byte.
  const int A = 'A', B = 'B', C = 'C', END = 256;
  int covered = 0;
  for (int as = 0; as < 4; as++)
    for (int bs = 0; bs < 8; bs++) {
      DynamicBlock block;
      block.literal = Lengths(257, {{A, 2}, {B, 3}, {C, 3}, {END, 1}});
      block.distance = Lengths(1, {{0, 1}});
      BitWriter w;
      block.WriteHeader(w, true);
      for (int i = 0; i < as; i++) block.Literal(w, A);
      for (int i = 0; i < bs; i++) block.Literal(w, B);
      block.Literal(w, END);
      if (w.n == 0) covered++;
      Decoded d = Decode(w.Done());
      EXPECT_EQ(d.result, 0) << as << " A, " << bs << " B";
      Bytes expected(as, 'A');
      expected.insert(expected.end(), bs, 'B');
      EXPECT_EQ(d.output, expected);
    }
  EXPECT_GT(covered, 0) << "no case ended on a byte boundary";
}

TEST(InflateDamage, TruncatedStreamEndsWithOneAndOnlyFullWindowsHandedOn) {
  // Fixed-code literals for 40,000 bytes, cut off before the end of block:
  // the first Window went on when it filled, the rest is dropped.
  BitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  for (int i = 0; i < 40000; i++) PutFixedLiteral(w, 'a' + i % 26);
  Decoded d = Decode(w.Done());
  EXPECT_EQ(d.result, 1);
  ASSERT_EQ(d.output.size(), 32768u);
  for (size_t i = 0; i < d.output.size(); i++) ASSERT_EQ(d.output[i], 'a' + i % 26);
}

TEST(InflateDamage, RepeatedByteInputDoesNotDecodeForever) {
  // A fixed block over 0xFF bytes decodes literal after literal; once the
  // input ends the stream must stop.
  Bytes stream(64, 0xFF);
  stream[0] = 0x03;  // final, fixed
  Decoded d = Decode(stream);
  EXPECT_EQ(d.result, 1);
  EXPECT_TRUE(d.output.empty());
}

TEST(InflateDamage, DistanceBeforeTheStreamReadsWhatTheWindowHolds) {
  // The Window is not cleared between streams: a match reaching before the
  // first byte of a stream copies the earlier stream's bytes.
  Bytes first = MakeData(RANDOM, 40000, 21);
  Decoded d1 = Decode(ZlibDeflate(first, 6));
  ASSERT_EQ(d1.result, 0);
  BitWriter w;  // fixed block: a match of length 10 at distance 50, then end
  w.Put(1, 1);
  w.Put(1, 2);
  PutFixedLiteral(w, 264);  // length 10
  w.PutCode(5, 5);          // distance code 5: 7 + 1 extra bit
  w.Put(1, 1);              // distance 8
  PutFixedLiteral(w, 256);
  Decoded d2 = Decode(w.Done());
  EXPECT_EQ(d2.result, 0);
  // Window position 32768 - 8 last held the first stream's byte 32760.
  Bytes expected(first.begin() + 32760, first.begin() + 32768);
  expected.push_back(first[32760]);  // the overlapping copy repeats its start
  expected.push_back(first[32761]);
  EXPECT_EQ(d2.output, expected);
}

}  // namespace
