// The default UnzipFolder chain (TMP, TEMP, the Windows folder's TEMP) and
// the test for double-byte characters that hide a path separator.
#include <gtest/gtest.h>

#include <string>

#include "archive_support.h"
#include "platform/host/host_platform.h"
#include "resources/archive_header.h"
#include "tests/support/host_fixture.h"
#include "ui/default_folder.h"

namespace {

class DefaultFolder : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    HostSetWindowsFolder("C:\\WINDOWS");
    WriteFile("WINDOWS/win.ini", "");
  }

  std::string Choose(int expectedResult) {
    char folder[UNZIP_FOLDER_CAPACITY] = "";
    EXPECT_EQ(expectedResult, ChooseDefaultFolder(folder));
    return folder;
  }
};

TEST_F(DefaultFolder, TmpComesFirstWithoutItsTrailingBackslash) {
  HostSetEnv("TMP", "C:\\TEMP\\");
  HostSetEnv("TEMP", "D:\\T");
  EXPECT_EQ("C:\\TEMP", Choose(1));
  HostSetEnv("TMP", "C:\\");
  EXPECT_EQ("C:\\", Choose(1));
}

TEST_F(DefaultFolder, TempServesWhenTmpIsUnsetEmptyOrTooLong) {
  HostSetEnv("TEMP", "D:\\T");
  EXPECT_EQ("D:\\T", Choose(1));
  HostSetEnv("TMP", "");
  EXPECT_EQ("D:\\T", Choose(1));
  HostSetEnv("TMP", "C:\\" + std::string(300, 'x'));
  EXPECT_EQ("D:\\T", Choose(1));
}

TEST_F(DefaultFolder, WindowsTempIsCreatedWhenMissing) {
  ASSERT_FALSE(Exists("WINDOWS/TEMP"));
  EXPECT_EQ("C:\\WINDOWS\\TEMP", Choose(1));
  EXPECT_TRUE(archive_test::HostFolderExists(HostFile("WINDOWS/TEMP")));
  EXPECT_EQ("C:\\WINDOWS\\TEMP", Choose(1));  // and used as it is the next time
}

TEST_F(DefaultFolder, AFileNamedTempLeavesTheFolderEmpty) {
  WriteFile("WINDOWS/TEMP", "not a folder");
  char folder[UNZIP_FOLDER_CAPACITY] = "";
  EXPECT_EQ(0, ChooseDefaultFolder(folder));
  EXPECT_STREQ("", folder);
}

TEST_F(DefaultFolder, UnreadableOrOverlongWindowsFolderGivesNoDefault) {
  HostSetWindowsFolder("C:\\" + std::string(260, 'w'));
  EXPECT_EQ("", Choose(0));
  HostSetWindowsFolder("Q:\\WINDOWS");  // no such drive: TEMP cannot be made
  EXPECT_EQ("", Choose(0));
}

TEST_F(DefaultFolder, TmpWithAHiddenSeparatorIsPassedOverInCodePage932) {
  HostSetCodePage(932);
  HostSetEnv("TMP", "C:\\\x95\x5C");  // a character whose trail byte is '\'
  HostSetEnv("TEMP", "D:\\T");
  EXPECT_EQ("D:\\T", Choose(1));
}

TEST_F(DefaultFolder, DoubleByteCharactersWithASeparatorByteAreUnsupported) {
  struct Case {
    unsigned codePage;
    const char* path;
    int unsupported;
  } cases[] = {
      {932, "C:\\\x95\x5C", 1},        // trail byte '\'
      {932, "C:\\\x81\x2F" "dir", 1},  // trail byte '/'
      {932, "C:\\\x82\xA0\\dir", 0},   // an ordinary double-byte character
      {932, "C:\\plain\\path", 0},
      {932, "C:\\\x95", 0},            // a lead byte at the very end
      {1252, "C:\\\x95\x5C", 0},       // single-byte code page: never
      {936, "C:\\\xB1\x5C", 1},
      {932, "", 0},
  };
  for (const Case& c : cases) {
    HostSetCodePage(c.codePage);
    EXPECT_EQ(c.unsupported, HasUnsupportedCharacters(c.path)) << c.codePage << " " << c.path;
  }
  EXPECT_EQ(0, HasUnsupportedCharacters(nullptr));
}

}  // namespace
