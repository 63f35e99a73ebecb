// zsfx-build: which entry names the builder stores and which it refuses.
#include <gtest/gtest.h>

#include "entry_rules.h"

namespace {

TEST(BuilderNames, StoresNamesThatStayInTheFolder) {
  for (const char* name : {"a", "a/b/c.txt", "dir/", "a\\b", ".hidden", "a/./b", "x..y", "a/b/c..", "..a",
                           "a..", ". /x"}) {
    EXPECT_EQ(NameProblem(name), "") << name;
  }
  EXPECT_EQ(NameProblem(std::string(200, 'n')), "");
}

TEST(BuilderNames, RefusesNamesTheExtractorWouldNotJoin) {
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {"", "empty name"},
      {std::string(201, 'n'), "name of 201 bytes; the extractor reads at most 200"},
      {"..", "name climbs out of the folder ('..')"},
      {"../x", "name climbs out of the folder ('..')"},
      {"a/../../x", "name climbs out of the folder ('..')"},
      {"a\\..\\x", "name climbs out of the folder ('..')"},
      {"a/..", "name climbs out of the folder ('..')"},
      {"a/.. /x", "name climbs out of the folder ('..')"},
      {"C:x", "name contains ':' (a drive or stream name)"},
      {"a/b:stream", "name contains ':' (a drive or stream name)"},
      {"/abs", "absolute name (starts with a separator)"},
      {"\\server\\share", "absolute name (starts with a separator)"},
      {std::string("a\0b", 3), "name contains a zero byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameProblem(c.name), c.reason) << c.name;
  }
  // Device names open the device in any folder, whatever follows the dot.
  for (const char* name : {"CON", "nul.txt", "dir/Aux", "com1.log", "LPT9/x", "prn .txt"})
    EXPECT_NE(NameProblem(name).find("name uses a reserved device name"), std::string::npos) << name;
  for (const char* name : {"CONSOLE", "com0", "lpt10", "nul_", "xcon", "com1x.txt"}) EXPECT_EQ(NameProblem(name), "") << name;
  // Components of dots and blanks with two dots or more can act as ".."
  // once Windows drops trailing dots and blanks.
  for (const char* name : {"a/. ./x", "...", "a/.../x", ".. "})
    EXPECT_EQ(NameProblem(name), "name climbs out of the folder ('..')") << name;
}

TEST(BuilderNames, DropsOneLeadingSeparatorLikeTheExtractor) {
  EXPECT_EQ(NormaliseEntryName("/abs"), "abs");
  EXPECT_EQ(NormaliseEntryName("\\abs\\x"), "abs/x");
  EXPECT_EQ(NormaliseEntryName("dir\\sub\\"), "dir/sub/");
  EXPECT_EQ(NormaliseEntryName("//server/x"), "/server/x");
  EXPECT_EQ(NormaliseEntryName("\\\\server\\x"), "/server/x");
  EXPECT_EQ(NameProblem(NormaliseEntryName("//server/x")), "absolute name (starts with a separator)");
  EXPECT_TRUE(IsDirectoryName("d/"));
  EXPECT_TRUE(IsDirectoryName("d\\"));
  EXPECT_FALSE(IsDirectoryName("d"));
}

}  // namespace
