// The command line: the split that cuts off the program name, the option
// words that switch UnattendedMode and may name the UnzipFolder, and the
// -info word.
#include <string>

#include "app/startup.h"
#include "engine/inflate.h"
#include "platform/platform.h"
#include "resources/archive_header.h"
#include "resources/message_table.h"
#include "tests/support/host_fixture.h"
#include "tests/support/program_support.h"

namespace {

// unattendedBefore is set before the words are applied, so a case can show a line that leaves
// UnattendedMode as it was: plain "setup.exe" keeps 1, and "\"setup.exe\"" keeps 0.
struct CommandLineCase {
  const char* line;
  const char* tail;        // what the split leaves
  int unattendedBefore;
  int unattendedAfter;
  // "before" here means no folder word was taken.
  std::string folderAfter;  // UnzipFolder starts as "before"
};

class CommandLineTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
  }
};

const std::string LONG_FOLDER = "C:\\" + std::string(258, 'f');  // 261 characters

// "-autoX" shows a folder may follow the word with no space, and "-auto -noauto" shows the second
// word becoming the folder. An unclosed quote still yields the folder up to the end of the line.
const CommandLineCase CASES[] = {
    {"\"C:\\Program Files\\setup.exe\" -AUTO \"C:\\My Folder\"", " -AUTO \"C:\\My Folder\"", 0, 1, "C:\\My Folder"},
    {"setup.exe /noauto", "/noauto", 1, 0, "before"},
    {"setup.exe -autoX", "-autoX", 0, 1, "X"},
    {"setup.exe -AUTO C:\\My Folder", "-AUTO C:\\My Folder", 0, 1, "C:\\My Folder"},
    {"setup.exe -AUTO \"C:\\unclosed", "-AUTO \"C:\\unclosed", 0, 1, "C:\\unclosed"},
    {"setup.exe -ab", "-ab", 0, 0, "before"},
    {"setup.exe -auto", "-auto", 0, 1, "before"},
    {"setup.exe -auto    ", "-auto    ", 0, 1, "before"},
    {"setup.exe", "", 1, 1, "before"},
    {"\"setup.exe\"", "", 0, 0, "before"},
    {"setup.exe  x -auto", " x -auto", 0, 1, "before"},
    {"setup.exe -auto -noauto", "-auto -noauto", 0, 1, "-noauto"},
    {"setup.exe -setup", "-setup", 0, 0, "before"},
};

TEST_F(CommandLineTest, SplitsOffTheProgramNameAndAppliesTheFirstOptionWord) {
  for (const CommandLineCase& c : CASES) {
    SCOPED_TRACE(c.line);
    std::string tail = CommandTail(c.line);
    EXPECT_EQ(tail, c.tail);
    UnattendedMode = c.unattendedBefore;
    snprintf(UnzipFolder, sizeof UnzipFolder, "before");
    // &tail[0] hands over a writable buffer; 0 means the words were accepted.
    EXPECT_EQ(ApplyCommandLineWords(&tail[0]), 0);
    EXPECT_EQ(UnattendedMode, c.unattendedAfter);
    EXPECT_EQ(std::string(UnzipFolder), c.folderAfter);
  }
}

TEST_F(CommandLineTest, AFolderTooLongForTheBufferIsRefusedAndTheDialogAsks) {
  // The folder is refused both bare and quoted.
  for (const std::string& quote : {std::string(""), std::string("\"")}) {
    std::string tail = "-auto " + quote + LONG_FOLDER + quote;
    snprintf(UnzipFolder, sizeof UnzipFolder, "before");
    UnattendedMode = 0;
    // A return of 1 leaves UnattendedMode and UnzipFolder untouched, so the dialog asks for the
    // folder.
    EXPECT_EQ(ApplyCommandLineWords(&tail[0]), 1);
    EXPECT_EQ(UnattendedMode, 0);
    EXPECT_EQ(std::string(UnzipFolder), "before");
  }
  // The closing quote ends the folder, and the words after it are ignored.
  std::string fits = "-auto \"" + LONG_FOLDER.substr(0, 260) + "\" trailing words";
  EXPECT_EQ(ApplyCommandLineWords(&fits[0]), 0);
  EXPECT_EQ(UnattendedMode, 1);
  EXPECT_EQ(std::string(UnzipFolder), LONG_FOLDER.substr(0, 260));
}

TEST(InfoRequest, IsTheWholeWordOutsideQuotes) {
  struct Case {
    const char* tail;
    int asks;
  } cases[] = {
      {"-info", 1},
      {" -info", 1},
      {"-auto C:\\out -info", 1},
      {"-info\t-auto", 1},
      {"\"C:\\a b\" -info", 1},       // after a closed quote
      {"-auto C:\\sales-info", 0},      // inside a folder's name
      {"-auto \"C:\\x -info\"", 0},    // inside a quoted folder
      {"-auto \"C:\\x -info", 0},       // a quote never closed
      {"-information", 0},
      {"-info\"", 0},
      {"x-infoy", 0},
      {"-INFO", 0},                      // case counts
      {"-inf", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(c.asks, ContainsInfoRequest(c.tail));
  }
}

}  // namespace
