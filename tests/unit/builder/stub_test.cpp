// zsfx-build: the template checks, the SettingsBlock fields and the image CRC.
#include <gtest/gtest.h>
#include <string.h>

#include "build_error.h"
#include "bytes.h"
#include "stub_image.h"
#include "tests/support/reference_crc.h"

namespace {

// The fake stub uses fixed PE offsets: e_lfanew at 0x3C points here, the optional-header magic
// sits at PE_AT+24, and AddressOfEntryPoint sits at PE_AT+40.
const uint32_t PE_AT = 0x80;
const uint32_t ENTRY_POINT = 0x1A2B;
const size_t SETTINGS_AT = 0x300;
const size_t STUB_SIZE = 0x600;

// Builds the smallest image that ParseStub accepts. It has an MZ header and a PE32 header with a
// known entry point, patterned bytes from 0x200 on, and one settings marker at SETTINGS_AT.
std::vector<uint8_t> FakeStub() {
  std::vector<uint8_t> image(STUB_SIZE);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(&image[0x3C], PE_AT);
  memcpy(&image[PE_AT], "PE\0\0", 4);
  Put16(&image[PE_AT + 24], 0x10B);
  Put32(&image[PE_AT + 40], ENTRY_POINT);
  // The pattern (i*7, truncated to a byte) makes the bytes differ, so flipping any one of them
  // changes the CRC.
  for (size_t i = 0x200; i < STUB_SIZE; i++) image[i] = uint8_t(i * 7);
  memcpy(&image[SETTINGS_AT], SETTINGS_MARKER, SETTINGS_MARKER_SIZE);
  // Zeroing everything after the 8-byte marker keeps the 16-bit field at +42 off 0xFFFF, the value
  // that marks a finished self-extractor.
  memset(&image[SETTINGS_AT + 8], 0, sizeof(SettingsBlock) - 8);
  return image;
}

// Returns the BuildError text, or an empty string if parsing succeeds. The image is taken by value
// because ParseStub consumes it by move.
std::string ParseError(std::vector<uint8_t> image) {
  try {
    ParseStub(std::move(image), "t.exe");
  } catch (const BuildError& error) {
    return error.what();
  }
  return "";
}

// The CRC as the extractor computes it: over a copy with imageCrc zeroed.
uint32_t ExpectedImageCrc(std::vector<uint8_t> image, size_t at, size_t start) {
  // Zeroing the four imageCrc bytes at block+8 makes the stored CRC independent of its own value.
  memset(&image[at + 8], 0, 4);
  return ReferenceCrc(image.data() + start, image.size() - start);
}

TEST(BuilderStub, FindsTheFirstMarkerAndTheEntryPoint) {
  std::vector<uint8_t> image = FakeStub();
  // This second marker at 0x500 must be ignored, since the first marker found wins.
  memcpy(&image[0x500], SETTINGS_MARKER, SETTINGS_MARKER_SIZE);  // a later copy
  StubImage stub = ParseStub(image, "t.exe");
  EXPECT_EQ(stub.settingsAt, SETTINGS_AT);
  EXPECT_EQ(stub.peAt, PE_AT);
  EXPECT_EQ(stub.entryPoint, ENTRY_POINT);
  // The length bound must cover the whole 8-byte marker: 0x307 bytes stop one short, while 0x308
  // ends exactly at the marker's last byte.
  EXPECT_EQ(FindSettingsMarker(image.data(), SETTINGS_AT + 7), NO_MARKER);
  EXPECT_EQ(FindSettingsMarker(image.data(), SETTINGS_AT + 8), SETTINGS_AT);
}

TEST(BuilderStub, RefusesTemplatesItCannotFill) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    const char* message;
  };
  const Case cases[] = {
      {"no MZ", [](std::vector<uint8_t>& i) { i[0] = 'X'; }, "stub t.exe: not a Windows program (no MZ header)"},
      {"PE beyond the end", [](std::vector<uint8_t>& i) { Put32(&i[0x3C], uint32_t(STUB_SIZE - 100)); },
       "stub t.exe: PE headers lie outside the file"},
      {"huge e_lfanew", [](std::vector<uint8_t>& i) { Put32(&i[0x3C], 0xFFFFFFF0); },
       "stub t.exe: PE headers lie outside the file"},
      {"no PE signature", [](std::vector<uint8_t>& i) { i[PE_AT] = 'N'; }, "stub t.exe: no PE signature"},
      {"PE32+", [](std::vector<uint8_t>& i) { Put16(&i[PE_AT + 24], 0x20B); },
       "stub t.exe: not a 32-bit (PE32) program"},
      {"no marker", [](std::vector<uint8_t>& i) { i[SETTINGS_AT + 7] = 0; },
       "stub t.exe: no settings block (not a zsfx extractor template)"},
      {"block cut off", [](std::vector<uint8_t>& i) { i.resize(SETTINGS_AT + 59); },
       "stub t.exe: settings block cut off at the end of the file"},
      {"already finished", [](std::vector<uint8_t>& i) { Put16(&i[SETTINGS_AT + 42], 0xFFFF); },
       "stub t.exe: already a finished self-extractor, not a template"},
  };
  // Each case starts from a fresh good stub and breaks one thing, so only the check under test can
  // fire.
  for (const Case& c : cases) {
    std::vector<uint8_t> image = FakeStub();
    c.damage(image);
    EXPECT_EQ(ParseError(image), c.message) << c.what;
  }
  // Two bytes hold the MZ but nothing else, and they are refused as "no MZ header" instead of
  // being read past.
  EXPECT_EQ(ParseError({'M', 'Z'}), "stub t.exe: not a Windows program (no MZ header)");
}

TEST(BuilderStub, FillsEveryFieldAndTheImageCrcLast) {
  StubImage stub = ParseStub(FakeStub(), "t.exe");
  for (bool fromSections : {false, true}) {
    std::vector<uint8_t> image = stub.bytes;
    // zipDataOffset becomes 0x605, just past the five appended bytes. Those bytes fall inside the
    // CRC in both ranges.
    image.insert(image.end(), {1, 2, 3, 4, 5});  // a stored header behind the template
    SettingsValues values;
    values.zipDataOffset = uint32_t(image.size());
    values.headerOffset = uint32_t(STUB_SIZE);
    values.eocdOffset = 0x209BA;
    values.totalSize = 207464;
    values.optionFlags = 0x190002 | (fromSections ? OPT_CRC_FROM_SECTIONS : 0);
    FillSettings(image, stub, values);
    const uint8_t* block = &image[SETTINGS_AT];
    EXPECT_EQ(memcmp(block, SETTINGS_MARKER, 8), 0);
    EXPECT_EQ(Get32(block + 12), values.zipDataOffset);
    EXPECT_EQ(Get32(block + 16), values.headerOffset);
    EXPECT_EQ(Get32(block + 20), 0x209BAu);
    EXPECT_EQ(Get32(block + 24), 207464u);
    EXPECT_EQ(Get32(block + 28), values.optionFlags);
    // 0xFFFF here is the value that makes ParseStub refuse the result as already finished.
    EXPECT_EQ(Get16(block + 42), 0xFFFF);
    EXPECT_EQ(Get32(block + 44), 8u);
    EXPECT_EQ(Get32(block + 54), ENTRY_POINT);
    for (size_t reserved : {32, 33, 40, 41, 48, 52, 53, 58, 59}) EXPECT_EQ(block[reserved], 0) << reserved;
    // With OPT_CRC_FROM_SECTIONS the range starts at 0x80+248 = 0x178. 248 bytes are the PE
    // signature, file header and PE32 optional header.
    size_t start = fromSections ? PE_AT + 248 : 0;
    EXPECT_EQ(Get32(block + 8), ExpectedImageCrc(image, SETTINGS_AT, start)) << fromSections;
  }
}

TEST(BuilderStub, ImageCrcCoversWhatTheExtractorCovers) {
  std::vector<uint8_t> image = FakeStub();
  const uint32_t base = ImageCrc(image.data(), image.size(), SETTINGS_AT, false);
  // The imageCrc bytes themselves never count.
  Put32(&image[SETTINGS_AT + 8], 0xDEADBEEF);
  EXPECT_EQ(ImageCrc(image.data(), image.size(), SETTINGS_AT, false), base);
  // A PE header byte counts only in the full range.
  const uint32_t sections = ImageCrc(image.data(), image.size(), SETTINGS_AT, true);
  // PE_AT+8 lies before 0x178, so it counts only in the full range.
  image[PE_AT + 8] ^= 1;
  EXPECT_NE(ImageCrc(image.data(), image.size(), SETTINGS_AT, false), base);
  EXPECT_EQ(ImageCrc(image.data(), image.size(), SETTINGS_AT, true), sections);
  image[PE_AT + 8] ^= 1;
  // The last byte lies inside both ranges, so the sections CRC must change as well.
  image[STUB_SIZE - 1] ^= 1;
  EXPECT_NE(ImageCrc(image.data(), image.size(), SETTINGS_AT, true), sections);
}

}  // namespace
