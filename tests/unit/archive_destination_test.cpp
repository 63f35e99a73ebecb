// Destination paths: how a stored name is joined under the UnzipFolder,
// which names are refused, which folders get created, and the overwrite
// question. Drive D: is a scratch folder on the host.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/destination.h"
#include "archive/entry_paths.h"
#include "archive/path_utils.h"
#include "archive/walker.h"
#include "archive_support.h"
#include "base/text.h"
#include "resources/archive_header.h"
#include "tests/support/host_fixture.h"

namespace {

using archive_test::FatalLine;
using archive_test::HostFileExists;
using archive_test::HostFolderExists;

// Drive D: is the fixture's scratch folder.
class Destination : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    HostMapDrive('D', root);
    OverwriteWithoutPrompt = 1;
    EntryNameUtf8 = 0;
    TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, "D:\\Out");
    ForgetKnownFolders();  // each test is a run of its own
  }
  void TearDown() override {
    EntryNameUtf8 = 0;
    SilentMode = 0;
    KeepExistingFiles = 0;
    HostTest::TearDown();
  }

  // Runs one step with EntryName holding name; 0 or the unwind code.
  template <typename Step>
  int RunWithName(const std::string& name, Step step) {
    TextCopy(EntryName, ENTRY_NAME_CAPACITY, name.c_str());
    return RunGuarded(step);
  }

  std::vector<std::string> Boxes() const { return HostTranscript(); }
};

TEST(StoredNameIsContained, RefusesEveryNameThatCouldLeaveTheFolder) {
  struct Case {
    const char* name;
    int contained;
  } cases[] = {
      {"a.txt", 1},
      {"dir/sub/a.txt", 1},
      {"dir\\sub\\a.txt", 1},
      {"/abs", 1},  // the one leading separator is dropped
      {"\\abs", 1},
      {"./a.txt", 1},
      {"a..b/c..txt", 1},
      {"..a/b", 1},
      {".hidden/x", 1},
      {"dir/", 1},
      {"../x", 0},
      {"a/../../x", 0},
      {"a/..", 0},
      {"..", 0},
      {"..\\x", 0},
      {"a\\..\\..\\x", 0},
      {".../x", 0},  // Windows drops the trailing dots: the parent
      {".. /x", 0},
      {"C:x", 0},
      {"C:\\x", 0},
      {"a/b:stream", 0},
      {"\\\\server\\share\\x", 0},
      {"//server/share/x", 0},
      {"/\\x", 0},
      {"nul", 0},  // reserved device names, whatever the case and extension
      {"dir/CON.txt", 0},
      {"aux /x", 0},
      {"com1", 0},
      {"Lpt9.log", 0},
      {"console.txt", 1},
      {"com10", 1},
      {"com0", 0},
      {"LPT\xB9.txt", 0},  // the superscript digits of code page 1252
      {"dir/COM\xC2\xB2", 0},  // and of UTF-8
      {"CONIN$", 0},
      {"conout$.log", 0},
      {"Clock$/x", 0},
      {"CON. .", 0},
      {"com\xB4", 1},
      {"nul_/x", 1},
      {"a.nul", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.contained, StoredNameIsContained(c.name)) << "name " << c.name;
  }
}

TEST_F(Destination, JoinPutsTheNameUnderTheFolderWithBackslashes) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"D:\\Out", "a/b/c.txt", "D:\\Out\\a\\b\\c.txt"},
      {"D:\\Out\\", "/x.txt", "D:\\Out\\x.txt"},
      {"D:\\Out/", "\\x.txt", "D:\\Out\\x.txt"},
      {"D:\\Out", "a\\b.txt", "D:\\Out\\a\\b.txt"},
      {"\\\\server\\share", "f.txt", "\\\\server\\share\\f.txt"},
      {"", "/abs/x.txt", "abs\\x.txt"},  // no folder: relative, never the root
  };
  for (const auto& c : cases) {
    TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, c.folder);
    EXPECT_EQ(0, RunWithName(c.name, JoinDestinationPath)) << c.name;
    EXPECT_STREQ(c.joined, EntryName) << c.name;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Destination, JoinRefusesHostileNamesWithMessage28NamingTheStoredName) {
  const char* names[] = {"../x", "a/../../x", "C:x", "\\\\server\\share\\x", "//abs"};
  for (const char* name : names) {
    HostReset();
    HostMapDrive('D', root);
    EXPECT_EQ(UNWIND_FAILURE, RunWithName(name, JoinDestinationPath)) << name;
    std::vector<std::string> expected = {FatalLine(std::string("Can't create output file: ") + name)};
    EXPECT_EQ(expected, Boxes()) << name;
  }
}

TEST_F(Destination, JoinAcceptsA259CharacterPathAndRefuses260) {
  std::string folder = "D:\\" + std::string(100, 'f');  // 103 characters, then the '\'
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, folder.c_str());

  std::string fits(155, 'n');
  EXPECT_EQ(0, RunWithName(fits, JoinDestinationPath));
  EXPECT_EQ(259u, strlen(EntryName));
  EXPECT_EQ(folder + "\\" + fits, std::string(EntryName));

  std::string tooLong(156, 'n');
  EXPECT_EQ(UNWIND_FAILURE, RunWithName(tooLong, JoinDestinationPath));
  std::vector<std::string> expected = {FatalLine("Can't create output file: " + tooLong)};
  EXPECT_EQ(expected, Boxes());
}

TEST_F(Destination, JoinRefusesAFolderThatFillsTheWholeBuffer) {
  // 260 characters of folder cannot take even a one-letter name.
  std::string folder = "D:\\" + std::string(257, 'f');
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, folder.c_str());
  EXPECT_EQ(UNWIND_FAILURE, RunWithName("x", JoinDestinationPath));
}

TEST_F(Destination, FileEntryGetsEveryMissingFolderButNotTheFileItself) {
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\b\\c.txt", CreatePathDirectories));
  EXPECT_TRUE(HostFolderExists(root + "/Out/a/b"));
  EXPECT_FALSE(HostFileExists(root + "/Out/a/b/c.txt"));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Destination, DirectoryEntryCreatesItsOwnFolderToo) {
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, "D:\\T");
  EXPECT_EQ(0, RunWithName("sub/deeper/", CreatePathDirectories));
  EXPECT_TRUE(HostFolderExists(root + "/T/sub/deeper"));

  // A leading separator and an empty component change nothing.
  EXPECT_EQ(0, RunWithName("/docs/", CreatePathDirectories));
  EXPECT_TRUE(HostFolderExists(root + "/T/docs"));
  EXPECT_EQ(0, RunWithName("a//b/", CreatePathDirectories));
  EXPECT_TRUE(HostFolderExists(root + "/T/a/b"));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Destination, HostileDirectoryEntryCreatesNothing) {
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, "D:\\T");
  EXPECT_EQ(UNWIND_FAILURE, RunWithName("../up/", CreatePathDirectories));
  std::vector<std::string> expected = {FatalLine("Can't create output file: ../up/")};
  EXPECT_EQ(expected, Boxes());
  EXPECT_FALSE(HostFolderExists(root + "/T"));
  EXPECT_FALSE(HostFolderExists(root + "/up"));
}

TEST_F(Destination, DirectoryEntryTooLongIsMessage32WithTheStoredName) {
  std::string folder = "D:\\" + std::string(100, 'f');
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, folder.c_str());
  std::string fits = std::string(154, 'd') + "/";  // 104 + 155 = 259
  EXPECT_EQ(0, RunWithName(fits, CreatePathDirectories));
  std::string tooLong = std::string(155, 'd') + "/";
  EXPECT_EQ(UNWIND_FAILURE, RunWithName(tooLong, CreatePathDirectories));
  std::vector<std::string> expected = {
      FatalLine("Could not create \"" + tooLong + "\" - unzip operation cancelled.")};
  EXPECT_EQ(expected, Boxes());
}

TEST_F(Destination, UncPathNeverCreatesTheServerOrTheShare) {
  HostSetUncRoot(root + "/unc");
  ASSERT_EQ(0, mkdir((root + "/unc").c_str(), 0755));
  EXPECT_EQ(UNWIND_FAILURE,
            RunWithName("\\\\server\\share\\dir\\f.txt", CreatePathDirectories));
  std::vector<std::string> expected = {
      FatalLine("Could not create \"\\\\server\\share\\dir\" - unzip operation cancelled.")};
  EXPECT_EQ(expected, Boxes());
  EXPECT_FALSE(HostFolderExists(root + "/unc/server"));

  ASSERT_EQ(0, mkdir((root + "/unc/server").c_str(), 0755));
  ASSERT_EQ(0, mkdir((root + "/unc/server/share").c_str(), 0755));
  EXPECT_EQ(0, RunWithName("\\\\server\\share\\dir\\x\\f.txt", CreatePathDirectories));
  EXPECT_TRUE(HostFolderExists(root + "/unc/server/share/dir/x"));
}

TEST_F(Destination, UnknownDriveIsMessage45NamingTheBareLetter) {
  EXPECT_EQ(UNWIND_FAILURE, RunWithName("Q:\\Out\\f.txt", CreatePathDirectories));
  std::vector<std::string> expected = {
      FatalLine("Drive Q is not a valid drive, unzip operation cancelled.")};
  EXPECT_EQ(expected, Boxes());
}

TEST_F(Destination, AFileInTheWayOfAFolderIsMessage32WithThePrefix) {
  WriteFile("plain", "x");
  EXPECT_EQ(UNWIND_FAILURE, RunWithName("D:\\plain\\x\\f.txt", CreatePathDirectories));
  std::vector<std::string> expected = {
      FatalLine("Could not create \"D:\\plain\\x\" - unzip operation cancelled.")};
  EXPECT_EQ(expected, Boxes());
}

TEST_F(Destination, ARunLooksAtEachFolderOnceAndTheNextRunLooksAgain) {
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\b\\c.txt", CreatePathDirectories));
  ASSERT_TRUE(HostFolderExists(root + "/Out/a/b"));
  // Taken away behind the run's back: the run knows the folder and does not
  // look again; the next run does.
  ASSERT_EQ(0, rmdir((root + "/Out/a/b").c_str()));
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\b\\d.txt", CreatePathDirectories));
  EXPECT_FALSE(HostFolderExists(root + "/Out/a/b"));
  ForgetKnownFolders();
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\b\\d.txt", CreatePathDirectories));
  EXPECT_TRUE(HostFolderExists(root + "/Out/a/b"));

  // Beside and below known folders, and under a name that only begins like
  // a known one, the new folders are made.
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\x\\e.txt", CreatePathDirectories));
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\x\\y\\z\\f.txt", CreatePathDirectories));
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\xy\\g.txt", CreatePathDirectories));
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\x\\h.txt", CreatePathDirectories));
  EXPECT_TRUE(HostFolderExists(root + "/Out/a/x/y/z"));
  EXPECT_TRUE(HostFolderExists(root + "/Out/a/xy"));
  EXPECT_TRUE(Boxes().empty());

  // The drive of a known folder is not asked again; another drive is.
  HostMapDrive('D', root, DRIVE_TYPE_UNKNOWN);
  EXPECT_EQ(0, RunWithName("D:\\Out\\a\\x\\i.txt", CreatePathDirectories));
  HostMapDrive('D', root);
  EXPECT_EQ(UNWIND_FAILURE, RunWithName("Q:\\Out\\f.txt", CreatePathDirectories));
  ForgetKnownFolders();

  // A folder that cannot be made beside a known one is still message 32.
  WriteFile("Out/a/plain", "x");
  EXPECT_EQ(UNWIND_FAILURE, RunWithName("D:\\Out\\a\\plain\\x\\f.txt", CreatePathDirectories));
  std::vector<std::string> expected = {
      FatalLine("Drive Q is not a valid drive, unzip operation cancelled."),
      FatalLine("Could not create \"D:\\Out\\a\\plain\\x\" - unzip operation cancelled.")};
  EXPECT_EQ(expected, Boxes());
}

TEST_F(Destination, OverwriteAsksOnlyForAnExistingFileWhenPromptingIsOn) {
  WriteFile("there.txt", "x");
  int answer = -1;
  auto confirm = [&answer] { answer = ConfirmOverwrite(); };

  OverwriteWithoutPrompt = 1;
  EXPECT_EQ(0, RunWithName("D:\\there.txt", confirm));
  EXPECT_EQ(1, answer);
  OverwriteWithoutPrompt = 0;
  EXPECT_EQ(0, RunWithName("D:\\missing.txt", confirm));
  EXPECT_EQ(1, answer);
  EXPECT_TRUE(Boxes().empty());

  const std::string question = "File D:\\there.txt already exists.  Overwrite file?";
  HostQueueAnswer(ANSWER_YES);
  EXPECT_EQ(0, RunWithName("D:\\there.txt", confirm));
  EXPECT_EQ(1, answer);
  HostQueueAnswer(ANSWER_NO);
  EXPECT_EQ(0, RunWithName("D:\\there.txt", confirm));
  EXPECT_EQ(0, answer);
  HostQueueAnswer(ANSWER_CANCEL);
  EXPECT_EQ(UNWIND_CANCEL, RunWithName("D:\\there.txt", confirm));
  EXPECT_EQ(0, OverwriteWithoutPrompt);
  EXPECT_STREQ("D:\\there.txt", CurrentFilePath);

  std::vector<std::string> expected = {
      archive_test::BoxLine(question, "yesnocancel", "none", "yes"),
      archive_test::BoxLine(question, "yesnocancel", "none", "no"),
      archive_test::BoxLine(question, "yesnocancel", "none", "cancel"),
  };
  EXPECT_EQ(expected, Boxes());
}

// Silent mode asks nobody: where the question would come, -skip keeps the
// file and anything else ends the run with exit code 10, no box shown and
// the file as it was. A file that may be replaced or is new goes on.
TEST_F(Destination, SilentModeStopsAtAnExistingFileUnlessSkipWasSaid) {
  WriteFile("there.txt", "old");
  WriteFile("folder/inside.txt", "x");
  SilentMode = 1;
  int answer = -1;
  auto confirm = [&answer] { answer = ConfirmOverwrite(); };
  struct Case {
    const char* name;
    int overwrite, keep;
    int unwind, answer;
  } cases[] = {
      {"D:\\there.txt", 0, 0, UNWIND_FAILURE, -1},
      {"D:\\folder", 0, 0, UNWIND_FAILURE, -1},  // asked about in the dialog too
      {"D:\\there.txt", 0, 1, 0, 0},
      {"D:\\there.txt", 1, 0, 0, 1},
      {"D:\\missing.txt", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " overwrite " + std::to_string(c.overwrite) + " keep " +
                 std::to_string(c.keep));
    OverwriteWithoutPrompt = c.overwrite;
    KeepExistingFiles = c.keep;
    ProgramExitCode = EXIT_CODE_SUCCESS;
    answer = -1;
    EXPECT_EQ(c.unwind, RunWithName(c.name, confirm));
    EXPECT_EQ(c.answer, answer);
    EXPECT_EQ(c.unwind ? EXIT_CODE_FILE_EXISTS : EXIT_CODE_SUCCESS, ProgramExitCode);
  }
  EXPECT_EQ("old", ReadFile("there.txt"));
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace

// ---- Names marked UTF-8 ---------------------------------------------------------
// The host backend takes ANSI text as Latin-1 and writes wide names as the
// UTF-8 bytes of Linux file names, as Wine does.

// Joins, creates the folders and the file of one entry marked UTF-8.
int ExtractNameMarkedUtf8(const std::string& name) {
  EntryNameUtf8 = 1;
  TextCopy(EntryName, ENTRY_NAME_CAPACITY, name.c_str());
  return RunGuarded([] {
    JoinDestinationPath();
    CreatePathDirectories();
    FileHandle file = CreateEntryFile(EntryName);
    if (file != NO_FILE) SysClose(file);
  });
}

TEST_F(Destination, Utf8NamesLandUnderAnAnsiFolderWithEveryCharacter) {
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, "D:\\\xDC" "bersicht");  // "Übersicht" in Latin-1
  const char* names[] = {"caf\xC3\xA9-\xC3\xBC.txt", "\xCE\xB5\xCE\xBB/\xCE\xB1.txt",
                         "\xD0\xBF\xD0\xB0\xD0\xBF/\xD0\xBA\xD0\xB0/\xD1\x84.txt",
                         "\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xAA\x9E.txt"};
  for (const char* name : names) {
    EXPECT_EQ(0, ExtractNameMarkedUtf8(name)) << name;
    EXPECT_TRUE(HostFileExists(root + "/\xC3\x9C" "bersicht/" + name)) << name;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Destination, BestFitLookalikesStayCharactersOfOneName) {
  // Fullwidth full stop, solidus, reverse solidus and colon, and the
  // division slash: best fit would make ". . / \\ :" of them.
  struct Case {
    const char* name;
    const char* lands;  // under D:\Out
  } cases[] = {
      {"\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8F" "evil.txt", "\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8F" "evil.txt"},
      {"a/\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\xBC" "b.txt", "a/\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\xBC" "b.txt"},
      {"c\xEF\xBC\x9A" "stream.txt", "c\xEF\xBC\x9A" "stream.txt"},
      {"\xEF\xBC\x8E\xEF\xBC\x8E\xE2\x88\x95" "x.txt", "\xEF\xBC\x8E\xEF\xBC\x8E\xE2\x88\x95" "x.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(0, ExtractNameMarkedUtf8(c.name)) << c.name;
    EXPECT_TRUE(HostFileExists(root + "/Out/" + c.lands)) << c.name;
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(HostFileExists(root + "/evil.txt"));
}

TEST_F(Destination, NamesThatAreNotUtf8AreMessage28AndCreateNothing) {
  const char* names[] = {"\xC0\xAF" "evil.txt", "\xC0\xAE\xC0\xAE/x.txt", "d/\xED\xA0\x80.txt",
                         "\xE6\x97", "\xF4\x90\x80\x80", "sub\x80/"};
  for (const char* name : names) {
    HostReset();
    HostMapDrive('D', root);
    EXPECT_EQ(UNWIND_FAILURE, ExtractNameMarkedUtf8(name)) << name;
    std::vector<std::string> expected = {FatalLine(std::string("Can't create output file: ") + name)};
    EXPECT_EQ(expected, Boxes()) << name;
  }
  EXPECT_FALSE(HostFolderExists(root + "/Out"));
}

TEST_F(Destination, AUtf8PathIsMeasuredInUtf16Units) {
  // A 193-character folder and 66 characters of name: 259 units in 391 bytes.
  std::string folder = "D:\\" + std::string(189, 'f');
  TextCopy(UnzipFolder, UNZIP_FOLDER_CAPACITY, folder.c_str());
  std::string japanese;
  for (int i = 0; i < 65; i++) japanese += "\xE6\x97\xA5";
  EntryNameUtf8 = 1;
  EXPECT_EQ(0, RunWithName(japanese + "a", JoinDestinationPath));
  EXPECT_EQ(folder + "\\" + japanese + "a", std::string(EntryName));
  EXPECT_EQ(259, EntryPathLength(EntryName));
  EXPECT_EQ(UNWIND_FAILURE, RunWithName(japanese + "ab", JoinDestinationPath));
  EXPECT_EQ(1u, Boxes().size());
}

TEST_F(Destination, AnUnmarkedNameKeepsItsBytes) {
  // The same bytes without the mark are ANSI text: no decoding, no refusal.
  EXPECT_EQ(0, RunWithName("\xC0\xAF.txt", JoinDestinationPath));
  EXPECT_STREQ("D:\\Out\\\xC0\xAF.txt", EntryName);
}
