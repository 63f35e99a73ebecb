// The start-up self-checks on files built here: a program image with a DOS
// header, PE headers and a filled-in SettingsBlock, followed by Zip data
// with an end-of-central-directory record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "archive/end_record_check.h"
#include "archive/spanned.h"
#include "archive/zip_signatures.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "platform/host/host_platform.h"
#include "resources/message_table.h"
#include "resources/self_checks.h"
#include "tests/support/host_fixture.h"
#include "tests/support/program_support.h"
#include "tests/support/reference_crc.h"

namespace {

// Compared only as prefixes, so text the host adds after these strings does not matter.
const char HEADER_CORRUPT_BOX[] =
    "box caption=\"Zorbex Self-Extractor\" text=\"Zorbex Self-Extractor header corrupt.  Possible "
    "cause:  bad disk or file transfer error\" buttons=ok icon=error owner=none";
const char DAMAGED_BOX[] =
    "box caption=\"Zorbex Self-Extractor\" text=\"Zip file is damaged, truncated, or has been "
    "changed since it was created.   If you downloaded this file, try downloading again.\" "
    "buttons=ok icon=error owner=none";

// The layout of the test file.
const uint32_t PE_OFFSET = 0x80;
// Written into the PE optional header at PE_OFFSET + 40 and into Settings.entryPoint;
// EntryPointCheck compares the two.
const uint32_t ENTRY_POINT = 0x1A2B;
// The section table follows the 4-byte PE signature, the 20-byte file header and the 224-byte
// optional header: 0x80 + 248 = 0x178.
const uint32_t SECTIONS_START = PE_OFFSET + 248;
const uint32_t SETTINGS_AT = 0x200;
// The imageCrc field, 8 bytes into the SettingsBlock, just past the marker.
const uint32_t IMAGE_CRC_AT = SETTINGS_AT + 8;
const uint32_t IMAGE_SIZE = 0x400;  // zipDataOffset
// EOCD_AT is 0x440, and FILE_SIZE is 0x456, room for a minimal 22-byte end-of-central-directory
// record.
const uint32_t EOCD_AT = IMAGE_SIZE + 0x40;
const uint32_t FILE_SIZE = EOCD_AT + 22;

// Stores value little-endian at at; at + 3 must lie inside file.
void PutU32(std::vector<uint8_t>& file, uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) file[at + i] = uint8_t(value >> (8 * i));
}

class SelfChecksTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    // EntryPointCheck opens the file named by ModulePath, so it must name the file that Write
    // creates.
    TextCopy(ModulePath, MODULE_PATH_CAPACITY, "C:\\sfx.exe");
    SpannedArchive = 0;
    ArchiveFile = NO_FILE;
    // Build also fills the global Settings, so every test starts with Settings matching file_.
    file_ = Build();
  }

  void TearDown() override {
    // Closes any handle a test left open before the host fixture tears down.
    if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
    ArchiveFile = NO_FILE;
    HostTest::TearDown();
  }

  // A finished self-extractor as the builder leaves it, with the
  // SettingsBlock (the program's own) filled in to match.
  std::vector<uint8_t> Build(uint32_t flags = 0) {
    std::vector<uint8_t> file(FILE_SIZE);
    // Fills every byte with a changing pattern, so flipping any byte changes the CRC input.
    for (size_t i = 0; i < file.size(); i++) file[i] = uint8_t(i * 7 + 3);
    file[0] = 'M', file[1] = 'Z';
    // e_lfanew, the offset of the PE headers, sits at 0x3C in the DOS header.
    PutU32(file, 0x3C, PE_OFFSET);
    memcpy(&file[PE_OFFSET], "PE\0\0", 4);
    PutU32(file, PE_OFFSET + 40, ENTRY_POINT);
    memcpy(&file[EOCD_AT], "PK\5\6", 4);

    // The SettingsBlock goes into the file while imageCrc is still 0, so the reference CRC sees a
    // zero field; the check must treat its own field the same way.
    Settings.imageCrc = 0;
    Settings.zipDataOffset = IMAGE_SIZE;
    Settings.headerOffset = 0x300;
    Settings.eocdOffset = EOCD_AT;
    Settings.optionFlags = flags;
    Settings.completeMarker = 0xFFFF;
    Settings.entryPoint = ENTRY_POINT;
    memcpy(&file[SETTINGS_AT], &Settings, sizeof Settings);
    // With OPT_CRC_FROM_SECTIONS the CRC covers 0x178 to 0x400; without it, 0 to 0x400.
    uint32_t start = (flags & OPT_CRC_FROM_SECTIONS) ? SECTIONS_START : 0;
    Settings.imageCrc = ReferenceCrc(&file[start], IMAGE_SIZE - start);
    // The CRC goes both into the image copy and into Settings, as a finished build would leave
    // them.
    PutU32(file, IMAGE_CRC_AT, Settings.imageCrc);
    return file;
  }

  void Write(const std::vector<uint8_t>& file) {
    if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
    // The previous handle is closed first, so the file can be rewritten between cases.
    WriteFile("sfx.exe", std::string(file.begin(), file.end()));
    ArchiveFile = SysOpen("C:\\sfx.exe", OPEN_READ_DENY_WRITE);
    ASSERT_NE(ArchiveFile, NO_FILE);
  }

  // Runs check under a fresh start-up RecoveryPoint: the unwind code, or 0.
  int Run(void (*check)()) { return RunGuarded(check, RECOVERY_STARTUP); }

  // Passes, or fails with exactly the one box given.
  void ExpectOutcome(void (*check)(), const char* box) {
    // A null box means the check must pass with no box shown.
    int code = Run(check);
    if (!box) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(HostTranscript().empty()) << HostTranscript()[0];
      return;
    }
    EXPECT_EQ(code, UNWIND_FAILURE);
    ASSERT_EQ(HostTranscript().size(), 1u);
    EXPECT_EQ(HostTranscript()[0].rfind(box, 0), 0u) << HostTranscript()[0];
  }

  // A fresh transcript between the cases of one test; drive C: stays.
  void ClearTranscript() {
    HostReset();
    HostMapDrive('c', root);
  }

  std::vector<uint8_t> file_;
};

// ---- ImageCrcCheck ------------------------------------------------------------------

struct ChangedByte {
  const char* where;
  uint32_t offset;
  bool failsWholeImage;  // OPT_CRC_FROM_SECTIONS clear
  bool failsFromSections;
};

// Rules per row: bytes before the section table count only for the whole image; the imageCrc field
// and the Zip data past IMAGE_SIZE never count.
const ChangedByte CHANGED_BYTES[] = {
    {"DOS header", 0x02, true, false},
    {"e_lfanew's neighbour", 0x3B, true, false},
    {"PE file header", PE_OFFSET + 10, true, false},
    {"last byte of the optional header", SECTIONS_START - 1, true, false},
    {"first byte of the section table", SECTIONS_START, true, true},
    {"the marker's last byte", SETTINGS_AT + 7, true, true},
    {"imageCrc itself", IMAGE_CRC_AT + 2, false, false},
    {"zipDataOffset in the SettingsBlock", SETTINGS_AT + 12, true, true},
    {"stored ArchiveHeader", 0x320, true, true},
    {"last byte of the image", IMAGE_SIZE - 1, true, true},
    {"first byte of the Zip data", IMAGE_SIZE, false, false},
};

TEST_F(SelfChecksTest, ImageCrcCoversEveryImageByteButItsOwnField) {
  for (uint32_t flags : {0u, OPT_CRC_FROM_SECTIONS}) {
    std::vector<uint8_t> intact = Build(flags);
    // Kept so that every case below runs against the intact CRC.
    uint32_t settingsCrc = Settings.imageCrc;
    ClearTranscript();
    Write(intact);
    ExpectOutcome(ImageCrcCheck, nullptr);
    for (const ChangedByte& c : CHANGED_BYTES) {
      SCOPED_TRACE(std::string(c.where) + (flags ? ", from the sections" : ", whole image"));
      ClearTranscript();
      std::vector<uint8_t> changed = intact;
      // Flipping the lowest bit changes exactly one byte.
      changed[c.offset] ^= 0x01;
      Write(changed);
      // Restores the intact CRC before each case, so no case depends on what an earlier run left
      // in Settings.
      Settings.imageCrc = settingsCrc;
      bool fails = flags ? c.failsFromSections : c.failsWholeImage;
      ExpectOutcome(ImageCrcCheck, fails ? HEADER_CORRUPT_BOX : nullptr);
    }
  }
}

TEST_F(SelfChecksTest, ImageCrcLeavesTheFileAtTheZipData) {
  Write(file_);
  ExpectOutcome(ImageCrcCheck, nullptr);
  // After a pass the file position is at zipDataOffset, 0x400, where reading of the Zip data
  // begins.
  EXPECT_EQ(SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT), long(IMAGE_SIZE));
}

TEST_F(SelfChecksTest, NoImageCrcMeansNoImageTest) {
  // The damaged byte goes unnoticed because an imageCrc of 0 turns the image test off.
  file_[0x10] ^= 0xFF;
  Write(file_);
  Settings.imageCrc = 0;
  ExpectOutcome(ImageCrcCheck, nullptr);
}

TEST_F(SelfChecksTest, OnlyTheFirstMarkerIsSkipped) {
  // A second copy of the marker later in the image, followed by bytes that
  // are not zero: it enters the CRC as it stands.
  memcpy(&file_[0x300], Settings.marker, SETTINGS_MARKER_SIZE);
  // 0x308 is the imageCrc position of the second copy; filling it with 0xFFFFFFFF keeps it from
  // looking like a zeroed field.
  PutU32(file_, 0x308, 0xFFFFFFFF);
  // The CRC is taken with only the first copy's field zeroed, over the whole image.
  PutU32(file_, IMAGE_CRC_AT, 0);
  Settings.imageCrc = ReferenceCrc(file_.data(), IMAGE_SIZE);
  PutU32(file_, IMAGE_CRC_AT, Settings.imageCrc);
  Write(file_);
  ExpectOutcome(ImageCrcCheck, nullptr);

  ClearTranscript();
  // Changing the second copy's imageCrc makes the check fail, so only the field after the first
  // marker is left out of the CRC.
  file_[0x309] = 0;  // in the second record's imageCrc: covered
  Write(file_);
  ExpectOutcome(ImageCrcCheck, HEADER_CORRUPT_BOX);
}

TEST_F(SelfChecksTest, ImageCrcRefusesDamagedLayouts) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>& file);
  } cases[] = {
      {"no marker in the image", [](std::vector<uint8_t>& f) { f[SETTINGS_AT] = 'X'; }},
      {"zipDataOffset 0", [](std::vector<uint8_t>&) { Settings.zipDataOffset = 0; }},
      {"zipDataOffset beyond the file", [](std::vector<uint8_t>&) { Settings.zipDataOffset = FILE_SIZE + 1; }},
      {"zipDataOffset beyond any file", [](std::vector<uint8_t>&) { Settings.zipDataOffset = 0xFFFFFFF0u; }},
      {"marker too close to the end for its CRC field",
       [](std::vector<uint8_t>&) { Settings.zipDataOffset = IMAGE_CRC_AT + 2; }},
  };
  // Each case starts from a fresh build, since some cases change only the global Settings.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearTranscript();
    std::vector<uint8_t> file = Build();
    c.damage(file);
    Write(file);
    ExpectOutcome(ImageCrcCheck, HEADER_CORRUPT_BOX);
  }
}

TEST_F(SelfChecksTest, SectionStartBeyondTheImageFailsTheTest) {
  // e_lfanew + 248 past zipDataOffset: the CRC would start outside the
  // block. Without OPT_CRC_FROM_SECTIONS the value is never used.
  for (uint32_t peOffset : {IMAGE_SIZE - 247, IMAGE_SIZE, 0x7FFFFFFFu, 0xFFFFFFF0u}) {
    SCOPED_TRACE(peOffset);
    for (uint32_t flags : {0u, OPT_CRC_FROM_SECTIONS}) {
      ClearTranscript();
      std::vector<uint8_t> file = Build(flags);
      PutU32(file, 0x3C, peOffset);
      PutU32(file, IMAGE_CRC_AT, 0);
      // The CRC is right for the whole image, so without the flag the bad e_lfanew is harmless.
      Settings.imageCrc = ReferenceCrc(file.data(), IMAGE_SIZE);  // right for the whole image
      PutU32(file, IMAGE_CRC_AT, Settings.imageCrc);
      Write(file);
      ExpectOutcome(ImageCrcCheck, flags ? HEADER_CORRUPT_BOX : nullptr);
    }
  }
}

// ---- EndOfDirCheck ------------------------------------------------------------------

TEST_F(SelfChecksTest, EndOfDirAcceptsOnlyItsTwoSignatures) {
  struct Case {
    const char* bytes;
    bool passes;
  } cases[] = {
      {"PK\5\6", true}, {"PK\5\5", true}, {"PK\3\4", false}, {"PK\5\7", false}, {"pk\5\6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ClearTranscript();
    std::vector<uint8_t> file = Build();
    memcpy(&file[EOCD_AT], c.bytes, 4);
    Write(file);
    ExpectOutcome(EndOfDirCheck, c.passes ? nullptr : DAMAGED_BOX);
  }
}

TEST_F(SelfChecksTest, EndOfDirBeyondATruncatedFileIsDamaged) {
  // The cuts leave three of the four signature bytes, none of them, or no Zip data at all.
  for (uint32_t cut : {EOCD_AT + 3, EOCD_AT, IMAGE_SIZE}) {
    SCOPED_TRACE(cut);
    ClearTranscript();
    std::vector<uint8_t> file = Build();
    file.resize(cut);
    Write(file);
    ExpectOutcome(EndOfDirCheck, DAMAGED_BOX);
  }
  ClearTranscript();
  Write(Build());
  Settings.eocdOffset = 0x80000000u;  // beyond what a seek can reach
  ExpectOutcome(EndOfDirCheck, DAMAGED_BOX);
}

TEST_F(SelfChecksTest, EndOfDirIsNotTestedWhenSpannedOrNotGiven) {
  // A damaged signature that would fail if the check ran.
  file_[EOCD_AT] = 'X';
  Write(file_);
  // A spanned archive, or an eocdOffset of 0, skips the test entirely.
  SpannedArchive = 1;
  ExpectOutcome(EndOfDirCheck, nullptr);
  SpannedArchive = 0;
  Settings.eocdOffset = 0;
  ExpectOutcome(EndOfDirCheck, nullptr);
}

// ---- EntryPointCheck ----------------------------------------------------------------

TEST_F(SelfChecksTest, EntryPointMustMatchTheSettingsBlock) {
  Write(file_);
  // Returns 1 on a match and 0 otherwise, and shows no box itself.
  EXPECT_EQ(EntryPointCheck(), 1);
  Settings.entryPoint = ENTRY_POINT + 1;
  EXPECT_EQ(EntryPointCheck(), 0);
  Settings.entryPoint = ENTRY_POINT;
  // PE_OFFSET + 41 is the entry point's second byte: 0x1A2B becomes 0x0A2B.
  file_[PE_OFFSET + 41] ^= 0x10;
  Write(file_);
  EXPECT_EQ(EntryPointCheck(), 0);
  EXPECT_TRUE(HostTranscript().empty());  // the caller shows the box
}

TEST_F(SelfChecksTest, EntryPointCheckFailsOnAnUnreadableHeader) {
  struct Case {
    const char* what;
    size_t fileSize;
    uint32_t peOffset;
  } cases[] = {
      {"file shorter than the DOS header", 63, PE_OFFSET},
      {"file ending inside the PE headers", PE_OFFSET + 247, PE_OFFSET},
      {"e_lfanew past the end of the file", FILE_SIZE, FILE_SIZE + 16},
      {"e_lfanew beyond any seek", FILE_SIZE, 0xFFFFFF00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = Build();
    PutU32(file, 0x3C, c.peOffset);
    file.resize(c.fileSize);
    Write(file);
    EXPECT_EQ(EntryPointCheck(), 0);
  }
  // A module path that cannot be opened makes the check fail.
  TextCopy(ModulePath, MODULE_PATH_CAPACITY, "C:\\missing.exe");
  EXPECT_EQ(EntryPointCheck(), 0);
  TextCopy(ModulePath, MODULE_PATH_CAPACITY, "C:\\sfx.exe");
  Write(Build());
  // Failing even the first allocation makes the check return 0.
  HostFailAllocation(1);
  EXPECT_EQ(EntryPointCheck(), 0);
}

}  // namespace
