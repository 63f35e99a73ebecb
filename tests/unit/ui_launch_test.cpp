// Starting programs: the command file after a run, through the shell, and
// the archive-manager command line made from the registered open command.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "app/startup.h"
#include "format/settings_block.h"
#include "platform/host/host_platform.h"
#include "tests/support/host_fixture.h"
#include "tests/support/program_support.h"
#include "ui/launch.h"

namespace {

// Registry key whose value holds the archive manager's open command; tests place a value there
// with HostSetRegistryValue.
const char MANAGER_KEY[] = "zorbex\\shell\\open\\command";
// Text of the box shown whenever the archive manager is not started.
const char NOT_FOUND[] =
    "Zorbex was not found on this system.\n\nZorbex is an archive manager: it opens, creates and "
    "extracts Zip files.";

// Runs ComposeManagerCommand into a buffer of MANAGER_COMMAND_CAPACITY and returns the line.
std::string Compose(const std::string& registered, const std::string& module, uint32_t flags) {
  char line[MANAGER_COMMAND_CAPACITY];
  ComposeManagerCommand(line, sizeof line, registered.c_str(), module.c_str(), flags);
  return line;
}

// In these cases the program runs to a quote that closes it, otherwise to the end of the first
// ".exe" (any case), otherwise to the first blank. It is quoted only if it holds a blank.
// Registered arguments such as "%1" or "-open" are dropped for the quoted archive path.
// OPT_SPANNED without OPT_EXE_VOLUMES turns ".EXE" into ".zip".
TEST(ManagerCommand, RegisteredProgramThenTheQuotedArchive) {
  struct Case {
    const char* registered;
    uint32_t flags;
    const char* expected;
  } cases[] = {
      {"C:\\TOOLS\\MANAGER.EXE \"%1\"", 0, "C:\\TOOLS\\MANAGER.EXE \"C:\\DL\\SETUP.EXE\""},
      {"C:\\TOOLS\\MANAGER.EXE \"%1\"", OPT_SPANNED, "C:\\TOOLS\\MANAGER.EXE \"C:\\DL\\SETUP.zip\""},
      {"C:\\TOOLS\\MANAGER.EXE \"%1\"", OPT_SPANNED | OPT_EXE_VOLUMES,
       "C:\\TOOLS\\MANAGER.EXE \"C:\\DL\\SETUP.EXE\""},
      {"C:\\TOOLS\\MANAGER.EXE", 0, "C:\\TOOLS\\MANAGER.EXE \"C:\\DL\\SETUP.EXE\""},
      // A program name holding a blank is taken whole and quoted, never
      // cut at the blank (which would start C:\Program.exe).
      {"C:\\Program Files\\Zorbex\\z.exe \"%1\"", 0,
       "\"C:\\Program Files\\Zorbex\\z.exe\" \"C:\\DL\\SETUP.EXE\""},
      {"C:\\Program Files\\Zorbex\\Z.EXE", 0,
       "\"C:\\Program Files\\Zorbex\\Z.EXE\" \"C:\\DL\\SETUP.EXE\""},
      {"\"C:\\Program Files\\Zorbex\\z.exe\" \"%1\"", 0,
       "\"C:\\Program Files\\Zorbex\\z.exe\" \"C:\\DL\\SETUP.EXE\""},
      {"C:\\Tools.exe folder\\m.exe %1", 0, "C:\\Tools.exe \"C:\\DL\\SETUP.EXE\""},
      {"C:\\TOOLS\\MANAGER -open %1", 0, "C:\\TOOLS\\MANAGER \"C:\\DL\\SETUP.EXE\""},
      {"C:\\M.EXE  -open %1", 0, "C:\\M.EXE \"C:\\DL\\SETUP.EXE\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, Compose(c.registered, "C:\\DL\\SETUP.EXE", c.flags)) << c.registered;
}

// The module path is "C:\" plus MODULE_PATH_CAPACITY - 4 letters, so capacity - 1 long. With the
// longest value, a blank and two quotes, the line must still come out whole. With OPT_SPANNED the
// last three characters become "zip", keeping the length.
TEST(ManagerCommand, LongestValueAndPathFitTheLine) {
  std::string program(MANAGER_VALUE_CAPACITY - 1, 'p');
  std::string module = "C:\\" + std::string(MODULE_PATH_CAPACITY - 4, 'm');
  EXPECT_EQ(program + " \"" + module + "\"", Compose(program, module, 0));
  std::string zipped = module.substr(0, module.size() - 3) + "zip";
  EXPECT_EQ(program + " \"" + zipped + "\"", Compose(program, module, OPT_SPANNED));
}

// Settings and ModulePath are globals, so each test clears the option flags and restores them in
// TearDown; otherwise flags set in one test, such as OPT_INSTALL_VERB, would leak into the next.
class Launch : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    savedFlags = Settings.optionFlags;
    Settings.optionFlags = 0;
    strcpy(ModulePath, "C:\\DL\\SETUP.EXE");
  }
  void TearDown() override {
    Settings.optionFlags = savedFlags;
    HostTest::TearDown();
  }
  uint32_t savedFlags = 0;
};

// Transcript line the host records for a message box; HostQuote escapes the text as the transcript
// does.
std::string Box(const std::string& text, const char* buttons, const char* icon) {
  return "box caption=\"Zorbex Self-Extractor\" text=" + HostQuote(text.c_str()) +
         " buttons=" + buttons + " icon=" + icon + " owner=none -> ok (default)";
}

// A result above 32 counts as a start. Empty parameters are recorded as none. OPT_INSTALL_VERB
// adds the "Install" verb, and the current folder is passed as the working folder.
TEST_F(Launch, CommandFileStartsThroughTheShellInTheCurrentFolder) {
  WriteFile("out/setup.exe", "MZ");
  HostSetCurrentFolder("C:\\out");
  EXPECT_GT(LaunchCommand("setup.exe", "/q /x", LAUNCH_COMMAND_FILE), 32u);
  EXPECT_GT(LaunchCommand("setup.exe", "", LAUNCH_COMMAND_FILE), 32u);
  Settings.optionFlags = OPT_INSTALL_VERB;
  EXPECT_GT(LaunchCommand("setup.exe", "", LAUNCH_COMMAND_FILE), 32u);
  std::vector<std::string> expected = {
      "shell verb=none file=\"setup.exe\" parameters=\"/q /x\" folder=\"C:\\\\out\"",
      "shell verb=none file=\"setup.exe\" parameters=none folder=\"C:\\\\out\"",
      "shell verb=\"Install\" file=\"setup.exe\" parameters=none folder=\"C:\\\\out\"",
  };
  EXPECT_EQ(expected, Transcript());
}

// Each failure returns 0 and shows a box: a missing file gives the error code (2) with no icon,
// and a file with no associated program gets its own text and the error icon.
TEST_F(Launch, CommandFileFailuresAreReportedWithTheirCode) {
  WriteFile("out/data.xyz", "");
  HostSetCurrentFolder("C:\\out");
  EXPECT_EQ(0u, LaunchCommand("missing.exe", "", LAUNCH_COMMAND_FILE));
  EXPECT_EQ(0u, LaunchCommand("data.xyz", "", LAUNCH_COMMAND_FILE));
  std::vector<std::string> expected = {
      Box("Error 2 running command missing.exe", "ok", "none"),
      Box("Cannot use command file data.xyz\nWindows does not have a program associated to run "
          "with it.",
          "ok", "error"),
  };
  EXPECT_EQ(expected, Transcript());
}

// Arguments follow the command after one blank; with none, the command stands alone. The host
// answers 33 here.
TEST_F(Launch, DirectFormJoinsCommandAndArguments) {
  EXPECT_EQ(33u, LaunchCommand("C:\\A.EXE", "x y", LAUNCH_DIRECT));
  EXPECT_EQ(33u, LaunchCommand("C:\\A.EXE", "", LAUNCH_DIRECT));
  std::vector<std::string> expected = {"exec \"C:\\\\A.EXE x y\"", "exec \"C:\\\\A.EXE\""};
  EXPECT_EQ(expected, Transcript());
}

// Returns 1 once started. The doubled backslashes and escaped quotes come from the transcript's
// quoting, not from the command line.
TEST_F(Launch, ArchiveManagerStartsWithTheArchivePath) {
  HostSetRegistryValue(MANAGER_KEY, "C:\\TOOLS\\MANAGER.EXE \"%1\"");
  EXPECT_EQ(1, RunArchiveManager());
  std::vector<std::string> expected = {"exec \"C:\\\\TOOLS\\\\MANAGER.EXE \\\"C:\\\\DL\\\\SETUP.EXE\\\"\""};
  EXPECT_EQ(expected, Transcript());
}

// An unregistered manager returns 0; Shift held also returns 0 and shows the notice, even with the
// key present.
TEST_F(Launch, ArchiveManagerNotRegisteredOrShiftHeldShowsTheNotice) {
  EXPECT_EQ(0, RunArchiveManager());
  HostSetRegistryValue(MANAGER_KEY, "C:\\TOOLS\\MANAGER.EXE \"%1\"");
  HostSetShiftHeld(true);
  EXPECT_EQ(0, RunArchiveManager());
  std::vector<std::string> expected = {Box(NOT_FOUND, "ok", "none"), Box(NOT_FOUND, "ok", "none")};
  EXPECT_EQ(expected, Transcript());
}

}  // namespace
