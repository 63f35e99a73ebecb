// The MainDialog's decisions: its texts word for word, the limits of the
// introduction line and the check-box label, the bounded About and Help
// boxes, and when the Meter appears.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "format/settings_block.h"
#include "resources/archive_header.h"
#include "tests/support/program_support.h"
#include "ui/dialog_text.h"

namespace {

class DialogText : public ::testing::Test {
 protected:
  void SetUp() override { PrepareProgram(); }
};

// The cutoff counts the whole name, ".exe" included: "abcdefghijklmnopqrst.exe" is 20 letters plus
// 4, so 24, and is quoted; one more letter makes 25, and the phrase "this self-extractor file"
// stands in its place.
TEST_F(DialogText, IntroductionNamesTheFileUpTo24Characters) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"setup.exe", "To unzip all files in setup.exe to the specified folder press the Unzip button."},
      {"abcdefghijklmnopqrst.exe",  // 24
       "To unzip all files in abcdefghijklmnopqrst.exe to the specified folder press the Unzip button."},
      {"abcdefghijklmnopqrstu.exe",  // 25
       "To unzip all files in this self-extractor file to the specified folder press the Unzip button."},
  };
  for (const Case& c : cases) {
    char text[DIALOG_TEXT_CAPACITY];
    FormatIntroduction(text, sizeof text, c.name);
    EXPECT_STREQ(c.expected, text) << c.name;
  }
}

// Without OPT_CAPTION_TITLE the caption is ignored and the whole 41-character name follows the
// product name. OPT_CAPTION_TITLE with an empty caption gives "Setup", and OPT_HEADER_CAPTION
// alone leaves the title as it is.
TEST_F(DialogText, TitleCarriesTheWholeNameOrTheCaptionText) {
  const char* longName = "abcdefghijklmnopqrstuvwxyz-0123456789.exe";
  struct Case {
    uint32_t flags;
    const char* caption;
    std::string expected;
  } cases[] = {
      {0, "Ignored", std::string("Zorbex Self-Extractor - ") + longName},
      {OPT_CAPTION_TITLE, "Acme Tools 2.0", "Acme Tools 2.0"},
      {OPT_CAPTION_TITLE, "", "Setup"},
      {OPT_HEADER_CAPTION, "Acme", std::string("Zorbex Self-Extractor - ") + longName},
  };
  for (const Case& c : cases) {
    char title[DIALOG_TEXT_CAPACITY];
    FormatDialogTitle(title, sizeof title, longName, c.flags, c.caption);
    EXPECT_EQ(c.expected, title) << "flags " << c.flags;
  }
}

// The result says whether the file name went into the label: "readme.txt" (10 characters) is
// appended and 1 returned; "install.exe" (11) leaves the label ending in "open: " and returns 0.
TEST_F(DialogText, CommandFileOfTenCharactersJoinsTheLabelElevenGetsItsOwnLine) {
  char label[DIALOG_TEXT_CAPACITY];
  EXPECT_EQ(1, FormatRunLabel(label, sizeof label, "readme.txt"));
  EXPECT_STREQ("When &done unzipping open: readme.txt", label);
  EXPECT_EQ(0, FormatRunLabel(label, sizeof label, "install.exe"));
  EXPECT_STREQ("When &done unzipping open: ", label);
}

// With an about text, a blank line separates it from the notice and the notice ends in a newline;
// an empty about text gives the bare notice with no trailing newline.
TEST_F(DialogText, AboutJoinsTheAboutTextAndTheNotice) {
  char text[ABOUT_BOX_CAPACITY];
  FormatAboutText(text, sizeof text, "Acme Tools\nversion 2");
  EXPECT_STREQ("Acme Tools\nversion 2\n\nZorbex Self-Extractor 1.0\n", text);
  FormatAboutText(text, sizeof text, "");
  EXPECT_STREQ("Zorbex Self-Extractor 1.0", text);
}

// These are the largest inputs: ABOUT_TEXT_CAPACITY - 1 characters plus the notice must fit
// ABOUT_BOX_CAPACITY, and a 259-character name plus the help sentence must fit HELP_BOX_CAPACITY,
// both without being cut.
TEST_F(DialogText, LongestAboutTextAndHelpNameFitWhole) {
  std::string about(ABOUT_TEXT_CAPACITY - 1, 'a');
  char text[ABOUT_BOX_CAPACITY];
  FormatAboutText(text, sizeof text, about.c_str());
  EXPECT_EQ(about + "\n\nZorbex Self-Extractor 1.0\n", text);

  std::string name(259, 'n');
  char help[HELP_BOX_CAPACITY];
  FormatHelpText(help, sizeof help, name.c_str());
  std::string expected = "To unzip all files in " + name +
                         " press the \"Unzip\" button. Files will be unzipped to the folder "
                         "specified in the \"Unzip To Folder\" field. This folder will be created "
                         "if it does not exist.\n\nYou can also unzip this file with a standard zip "
                         "utility like Zorbex.";
  EXPECT_EQ(expected, help);
}

// Only the exact string "." matches; "..", ".\" and the empty string do not.
TEST_F(DialogText, OnlyASingleDotStandsForTheProgramFolder) {
  EXPECT_EQ(1, IsProgramFolderMark("."));
  EXPECT_EQ(0, IsProgramFolderMark(".."));
  EXPECT_EQ(0, IsProgramFolderMark(".\\"));
  EXPECT_EQ(0, IsProgramFolderMark(""));
}

// An offset of 0x80000 (524288) or more, or OPT_SPANNED at any offset, shows the Meter at once;
// 0x7FFFF without the flag leaves it to the timer.
TEST(MeterRules, LargeOrSpannedArchivesShowTheMeterAtOnce) {
  struct Case {
    uint32_t eocdOffset;
    uint32_t flags;
    int atOnce;
  } cases[] = {
      {0, 0, 0},
      {0x7FFFF, 0, 0},
      {0x80000, 0, 1},
      {0x7FFFF, OPT_SPANNED, 1},
      {0x7FFFFFFF, 0, 1},
      {0x80000000u, 0, 0},  // read as signed: negative, so the timer decides
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.atOnce, MeterShownAtOnce(c.eocdOffset, c.flags)) << std::hex << c.eocdOffset;
}

// The cases fit "written is less than total divided by three, truncated": 2/3 is 0, so 0 of 2 is
// not due; 3/3 is 1, so 0 of 3 is; 100 of 300 is not. 0 of 0xFFFFFFFF shows no overflow.
TEST(MeterRules, TimerShowsTheMeterWhileLessThanAThirdIsWritten) {
  struct Case {
    uint32_t written;
    uint32_t total;
    int due;
  } cases[] = {
      {0, 0, 0}, {0, 2, 0}, {0, 3, 1}, {99, 300, 1}, {100, 300, 0}, {0, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.due, MeterDueAtTimer(c.written, c.total)) << c.written << " of " << c.total;
}

}  // namespace
