// zsfx-build: the stored ArchiveHeader and the limits of its texts.
#include <gtest/gtest.h>
#include <zlib.h>

#include "build_error.h"
#include "header_writer.h"

namespace {

std::string Inflate(const std::vector<uint8_t>& stored) {
  z_stream stream = {};
  // windowBits of -15 selects raw deflate with no zlib header or trailer. The whole stream must
  // end within one call into 8192 bytes, or the Z_STREAM_END check fails.
  inflateInit2(&stream, -15);
  std::string out(8192, '\0');
  stream.next_in = const_cast<Bytef*>(stored.data());
  stream.avail_in = uInt(stored.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// Returns the BuildError message, or "" when the texts are accepted. Any other exception
// propagates.
std::string HeaderError(const HeaderTexts& texts) {
  try {
    BuildArchiveHeader(texts);
  } catch (const BuildError& error) {
    return error.what();
  }
  return "";
}

TEST(BuilderHeader, StoresTheEightStringsInOrderWithFieldFourEmpty) {
  HeaderTexts texts;
  texts.defaultFolder = "C:\\Setup";
  texts.commandArguments = "/q";
  texts.startupMessage = "Install?";
  texts.infoText = "info";
  std::vector<uint8_t> stored = BuildArchiveHeader(texts);
  // Eight NUL-terminated strings: 9+1+3+1+9+1+1+5 = 30 bytes. Fields two, four, six and seven are
  // empty, and the explicit length keeps the embedded NULs in the expected string.
  EXPECT_EQ(Inflate(stored), std::string("C:\\Setup\0\0/q\0\0Install?\0\0\0info\0", 30));
}

// With every text empty, the result is an empty vector rather than eight bare terminators.
TEST(BuilderHeader, NoTextsMeansNoHeader) { EXPECT_TRUE(BuildArchiveHeader(HeaderTexts()).empty()); }

TEST(BuilderHeader, TextsUpToTheirBufferFitAndLongerOnesAreRefused) {
  struct Case {
    // A pointer to member lets one loop fill each field in turn.
    std::string HeaderTexts::*field;
    size_t longest;
    const char* option;
  };
  const Case cases[] = {
      {&HeaderTexts::defaultFolder, 260, "--folder"},   {&HeaderTexts::commandFile, 256, "--run"},
      {&HeaderTexts::commandArguments, 256, "--args"},  {&HeaderTexts::startupMessage, 513, "--message"},
      {&HeaderTexts::captionText, 64, "--caption"},     {&HeaderTexts::aboutText, 515, "--about"},
      {&HeaderTexts::infoText, 511, "--info"},
  };
  for (const Case& c : cases) {
    HeaderTexts texts;
    texts.*c.field = std::string(c.longest, 'a');
    EXPECT_EQ(HeaderError(texts), "") << c.option;
    texts.*c.field += 'a';
    // For example, a caption of 65 characters gives "--caption: 65 characters; the extractor holds
    // at most 64".
    EXPECT_EQ(HeaderError(texts), std::string(c.option) + ": " + std::to_string(c.longest + 1) +
                                      " characters; the extractor holds at most " + std::to_string(c.longest));
  }
}

TEST(BuilderHeader, RefusesTextsThatCompressBeyondTheStoredLimit) {
  // Every field at its limit, in text that hardly compresses.
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator yields characters from '!' to '!'+89, so the text
  // is deterministic and deflate gains little on it.
  auto noise = [&](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) {
      seed = seed * 1103515245 + 12345;
      text += char('!' + (seed >> 16) % 90);
    }
    return text;
  };
  HeaderTexts texts;
  texts.startupMessage = noise(513);
  texts.aboutText = noise(515);
  texts.infoText = noise(511);
  // 1539 noisy characters plus terminators compress to more than 1256 bytes, so the header is
  // refused even though each field is within its own limit.
  std::string error = HeaderError(texts);
  EXPECT_NE(error.find("the extractor reads at most 1256"), std::string::npos) << error;
  // The same lengths in plain repeated text compress well and are accepted.
  texts.startupMessage = std::string(513, 'm');
  texts.aboutText = std::string(515, 'a');
  texts.infoText = std::string(511, 'i');
  std::vector<uint8_t> stored = BuildArchiveHeader(texts);
  EXPECT_LE(stored.size(), 1256u);
  // 513+515+511 characters plus the eight terminators give 1547 bytes once inflated.
  EXPECT_EQ(Inflate(stored).size(), 513 + 515 + 511 + 8u);
}

}  // namespace
