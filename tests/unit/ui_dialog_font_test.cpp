// Which code pages get the dialog font: the five East-Asian and Thai ones,
// and no other.
#include <gtest/gtest.h>

#include "ui/dialog_font.h"

namespace {

TEST(DialogFont, OnlyThaiAndEastAsianCodePagesGetIt) {
  struct Case {
    unsigned codePage;
    int needsFont;
  } cases[] = {
      {874, 1},  {932, 1},  {936, 1},  {949, 1},   {950, 1},    // Thai, Japanese, Chinese, Korean
      {1252, 0}, {1250, 0}, {437, 0},  {850, 0},   {65001, 0},  // Western, Central European, OEM, UTF-8
      {1361, 0}, {0, 0},    {873, 0},  {951, 0},                // Johab, neighbours of the five
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageNeedsDialogFont(c.codePage), c.needsFont) << "code page " << c.codePage;
  }
}

}  // namespace
