// The ArchiveHeader read from a file laid out as the builder lays it out:
// program bytes, the compressed list of eight strings, then the Zip data.
// Headers are compressed with zlib's raw deflate, as the builder does.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "archive/spanned.h"
#include "base/recovery.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "platform/host/host_platform.h"
#include "resources/archive_header.h"
#include "tests/support/host_fixture.h"
#include "tests/support/program_support.h"

namespace {

const char HEADER_CORRUPT_BOX[] =
    "box caption=\"Zorbex Self-Extractor\" text=\"Zorbex Self-Extractor header corrupt.  Possible "
    "cause:  bad disk or file transfer error\" buttons=ok icon=error owner=none";
const uint32_t PROGRAM_BYTES = 300;  // stands for the program image before the header

std::vector<uint8_t> RawDeflate(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The inflated form: each field followed by its zero byte.
std::string FieldList(const std::vector<std::string>& fields) {
  std::string list;
  for (const std::string& f : fields) list += f + '\0';
  return list;
}

struct HeaderFields {
  std::string folder, command, arguments, fourth, startup, caption, about, info;
  std::vector<std::string> List() const {
    return {folder, command, arguments, fourth, startup, caption, about, info};
  }
};

class ArchiveHeaderTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    // Fresh setting-string buffers, made by start-up's own allocation; the
    // program's own are put back afterwards for the tests that follow.
    saved_ = {CaptionText, CommandFile,  CommandArguments, InfoText,
              AboutText,   FormatBuffer, StartupMessage};
    memcpy(savedFolder_, UnzipFolder, sizeof UnzipFolder);
    ASSERT_TRUE(AllocateSettingStrings());
    UnzipFolder[0] = 0;
    StartupMessage = nullptr;
    SpannedArchive = 0;
    ArchiveFile = NO_FILE;
    Settings.headerOffset = Settings.zipDataOffset = 0;
    Settings.optionFlags = 0;
  }

  void TearDown() override {
    if (ArchiveFile != NO_FILE) SysClose(ArchiveFile);
    ArchiveFile = NO_FILE;
    for (char* b : {CaptionText, CommandFile, CommandArguments, InfoText, AboutText, FormatBuffer,
                    StartupMessage})
      SysFree(b);
    CaptionText = saved_[0], CommandFile = saved_[1], CommandArguments = saved_[2];
    InfoText = saved_[3], AboutText = saved_[4], FormatBuffer = saved_[5], StartupMessage = saved_[6];
    memcpy(UnzipFolder, savedFolder_, sizeof UnzipFolder);
    HostTest::TearDown();
  }

  // Writes program bytes, the stored header and some Zip data, points the
  // SettingsBlock at the header and opens the file as the ArchiveFile.
  void MakeFile(const std::vector<uint8_t>& stored, uint32_t flags = 0) {
    std::vector<uint8_t> file(PROGRAM_BYTES, 0xCC);
    file.insert(file.end(), stored.begin(), stored.end());
    const char zip[] = "PK\3\4 zip data";
    file.insert(file.end(), zip, zip + sizeof zip);
    WriteFile("sfx.exe", std::string(file.begin(), file.end()));
    Settings.headerOffset = PROGRAM_BYTES;
    Settings.zipDataOffset = PROGRAM_BYTES + uint32_t(stored.size());
    Settings.optionFlags = flags;
    ArchiveFile = SysOpen("C:\\sfx.exe", OPEN_READ_DENY_WRITE);
    ASSERT_NE(ArchiveFile, NO_FILE);
  }

  // The unwind code of ReadArchiveHeader, 0 when it returned.
  int Read() { return RunGuarded(ReadArchiveHeader, RECOVERY_STARTUP); }

  void ExpectHeaderCorrupt() {
    ASSERT_EQ(Read(), UNWIND_FAILURE);
    ASSERT_EQ(HostTranscript().size(), 1u);
    EXPECT_EQ(HostTranscript()[0].rfind(HEADER_CORRUPT_BOX, 0), 0u) << HostTranscript()[0];
  }

  void ExpectNoFields() {
    EXPECT_STREQ(UnzipFolder, "");
    EXPECT_STREQ(CommandFile, "");
    EXPECT_STREQ(CommandArguments, "");
    EXPECT_EQ(StartupMessage, nullptr);
    EXPECT_STREQ(CaptionText, "");
    EXPECT_STREQ(AboutText, "");
    EXPECT_STREQ(InfoText, "");
  }

  std::vector<char*> saved_;
  char savedFolder_[UNZIP_FOLDER_CAPACITY];
};

const HeaderFields FULL = {"C:\\Program Files\\Demo", "setup.exe", "/quiet /log",
                           "ignored", "Install the demo?", "Demo Setup",
                           "Demo 2.1 by Example", "Built from the demo folder"};

TEST_F(ArchiveHeaderTest, EveryFieldGoesToItsBuffer) {
  MakeFile(RawDeflate(FieldList(FULL.List())), OPT_HEADER_CAPTION);
  ASSERT_EQ(Read(), 0);
  EXPECT_STREQ(UnzipFolder, FULL.folder.c_str());
  EXPECT_STREQ(CommandFile, FULL.command.c_str());
  EXPECT_STREQ(CommandArguments, FULL.arguments.c_str());
  ASSERT_NE(StartupMessage, nullptr);
  EXPECT_STREQ(StartupMessage, FULL.startup.c_str());
  EXPECT_STREQ(CaptionText, FULL.caption.c_str());
  EXPECT_STREQ(AboutText, FULL.about.c_str());
  EXPECT_STREQ(InfoText, FULL.info.c_str());
  EXPECT_TRUE(HostTranscript().empty());
}

TEST_F(ArchiveHeaderTest, CaptionIsTakenOnlyWithItsOption) {
  MakeFile(RawDeflate(FieldList(FULL.List())), OPT_HEADER_CAPTION ^ 0xFFFFFFFFu);
  ASSERT_EQ(Read(), 0);
  EXPECT_STREQ(CaptionText, "");
  EXPECT_STREQ(AboutText, FULL.about.c_str());  // the fields behind it still line up
  EXPECT_STREQ(InfoText, FULL.info.c_str());
}

TEST_F(ArchiveHeaderTest, NoHeaderLeavesEveryFieldEmpty) {
  // headerOffset 0: nothing is read, not even from a file that is not open.
  Settings.headerOffset = 0;
  Settings.zipDataOffset = 1234;
  ASSERT_EQ(Read(), 0);
  ExpectNoFields();
  EXPECT_TRUE(HostTranscript().empty());
}

TEST_F(ArchiveHeaderTest, EmptyFieldsKeepTheOthersInPlace) {
  HeaderFields f = FULL;
  f.command = f.arguments = f.caption = f.about = "";
  MakeFile(RawDeflate(FieldList(f.List())), OPT_HEADER_CAPTION);
  ASSERT_EQ(Read(), 0);
  EXPECT_STREQ(UnzipFolder, f.folder.c_str());
  EXPECT_STREQ(CommandFile, "");
  EXPECT_STREQ(CommandArguments, "");
  ASSERT_NE(StartupMessage, nullptr);
  EXPECT_STREQ(StartupMessage, f.startup.c_str());
  EXPECT_STREQ(CaptionText, "");
  EXPECT_STREQ(AboutText, "");
  EXPECT_STREQ(InfoText, f.info.c_str());
}

TEST_F(ArchiveHeaderTest, EmptyStartupMessageGivesNoBlock) {
  HeaderFields f = FULL;
  f.startup = "";
  MakeFile(RawDeflate(FieldList(f.List())), OPT_STARTUP_BUTTONS | OPT_HEADER_CAPTION);
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(StartupMessage, nullptr);
  EXPECT_STREQ(CaptionText, f.caption.c_str());
}

TEST_F(ArchiveHeaderTest, MissingFieldsStayEmpty) {
  // Three strings, and a fourth cut short of its zero byte.
  std::string list = FieldList({"C:\\Demo", "run.bat", "-x"}) + "unterminated";
  MakeFile(RawDeflate(list), OPT_HEADER_CAPTION);
  ASSERT_EQ(Read(), 0);
  EXPECT_STREQ(UnzipFolder, "C:\\Demo");
  EXPECT_STREQ(CommandFile, "run.bat");
  EXPECT_STREQ(CommandArguments, "-x");
  EXPECT_EQ(StartupMessage, nullptr);
  EXPECT_STREQ(CaptionText, "");
  EXPECT_STREQ(AboutText, "");
  EXPECT_STREQ(InfoText, "");

  // An unterminated last field ends with the inflated data.
  TearDown();
  SetUp();
  HeaderFields f = FULL;
  std::vector<std::string> fields = f.List();
  std::string cut = FieldList(fields);
  cut.pop_back();
  MakeFile(RawDeflate(cut));
  ASSERT_EQ(Read(), 0);
  EXPECT_STREQ(InfoText, f.info.c_str());
}

// Each buffer holds its capacity less the terminator; one character more
// refuses the header instead of cutting a folder or a command short.
struct FieldCase {
  int field;  // 0-based index in the list
  int capacity;
};

TEST_F(ArchiveHeaderTest, FieldsUpToTheirBufferAreTakenLongerOnesRefused) {
  const FieldCase cases[] = {{0, UNZIP_FOLDER_CAPACITY},    {1, COMMAND_FILE_CAPACITY},
                             {2, COMMAND_ARGUMENTS_CAPACITY}, {4, STARTUP_MESSAGE_CAPACITY},
                             {5, CAPTION_TEXT_CAPACITY},     {6, ABOUT_TEXT_CAPACITY},
                             {7, INFO_TEXT_CAPACITY}};
  for (const FieldCase& c : cases) {
    for (int extra : {0, 1}) {
      SCOPED_TRACE("field " + std::to_string(c.field + 1) + ", length capacity - 1 + " +
                   std::to_string(extra));
      TearDown();
      SetUp();
      std::vector<std::string> fields = FULL.List();
      std::string text(size_t(c.capacity - 1 + extra), 'a' + char(c.field));
      fields[size_t(c.field)] = text;
      MakeFile(RawDeflate(FieldList(fields)), OPT_HEADER_CAPTION);
      if (extra) {
        ExpectHeaderCorrupt();
        continue;
      }
      ASSERT_EQ(Read(), 0);
      const char* buffers[] = {UnzipFolder, CommandFile, CommandArguments, nullptr,
                               StartupMessage, CaptionText, AboutText, InfoText};
      ASSERT_NE(buffers[c.field], nullptr);
      EXPECT_EQ(std::string(buffers[c.field]), text);
    }
  }
}

TEST_F(ArchiveHeaderTest, UnusedFieldsMayBeAnyLength) {
  HeaderFields f = FULL;
  f.fourth = std::string(3000, 'x');
  f.caption = std::string(400, 'c');  // used nowhere without OPT_HEADER_CAPTION
  MakeFile(RawDeflate(FieldList(f.List())));
  ASSERT_EQ(Read(), 0);
  EXPECT_STREQ(CaptionText, "");
  EXPECT_STREQ(AboutText, f.about.c_str());
  EXPECT_STREQ(InfoText, f.info.c_str());
}

TEST_F(ArchiveHeaderTest, InflatedLengthIsBoundedBy4100Bytes) {
  // Eight fields padded through the unused fourth to exactly 4,100 bytes,
  // then one byte more.
  for (int extra : {0, 1}) {
    SCOPED_TRACE("extra " + std::to_string(extra));
    TearDown();
    SetUp();
    HeaderFields f = FULL;
    size_t others = FieldList(f.List()).size() - f.fourth.size();
    f.fourth = std::string(HEADER_INFLATED_MAX - others + size_t(extra), 'x');
    ASSERT_EQ(FieldList(f.List()).size(), size_t(HEADER_INFLATED_MAX + extra));
    MakeFile(RawDeflate(FieldList(f.List())));
    if (extra) {
      ExpectHeaderCorrupt();
    } else {
      ASSERT_EQ(Read(), 0);
      EXPECT_STREQ(InfoText, f.info.c_str());
    }
  }
}

TEST_F(ArchiveHeaderTest, StoredLengthOutsideItsBoundsIsRefused) {
  // Over 1,256 stored bytes: one stored block (RFC 1951, 3.2.4) of 1,300
  // bytes, which would inflate well within 4,100.
  const uint16_t length = 1300;
  std::vector<uint8_t> big = {0x01, uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                              uint8_t(~length >> 8)};
  big.resize(big.size() + length, 'a');
  MakeFile(big);
  ExpectHeaderCorrupt();

  // zipDataOffset at or before headerOffset.
  for (uint32_t zipData : {PROGRAM_BYTES, PROGRAM_BYTES - 1}) {
    TearDown();
    SetUp();
    MakeFile(RawDeflate(FieldList(FULL.List())));
    Settings.zipDataOffset = zipData;
    ExpectHeaderCorrupt();
  }
}

TEST_F(ArchiveHeaderTest, FileEndingInsideTheHeaderIsRefused) {
  std::vector<uint8_t> stored = RawDeflate(FieldList(FULL.List()));
  MakeFile(stored);
  std::vector<uint8_t> file(PROGRAM_BYTES, 0xCC);
  file.insert(file.end(), stored.begin(), stored.end() - 1);
  SysClose(ArchiveFile);
  WriteFile("sfx.exe", std::string(file.begin(), file.end()));
  ArchiveFile = SysOpen("C:\\sfx.exe", OPEN_READ_DENY_WRITE);
  ExpectHeaderCorrupt();
  ExpectNoFields();
}

}  // namespace
