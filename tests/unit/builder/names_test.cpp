// zsfx-build: which entry names the builder stores and which it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "entry_rules.h"

namespace {

TEST(BuilderNames, StoresNamesThatStayInTheFolder) {
  for (const char* name : {"a", "a/b/c.txt", "dir/", "a\\b", ".hidden", "a/./b", "./x", "x..y", "..a", "a/./",
                           "caf\xC3\xA9", "a b/c d.txt", "#$%&'()+,;=@[]^`{}~!"}) {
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
  // (The cases of the rule itself are in the extractor's unit tests.)
  for (const char* name : {"CON", "nul.txt", "dir/Aux", "com1.log", "LPT9/x", "prn .txt", "com0", "LPT\xB9",
                           "x/COM\xC2\xB3.txt", "CONIN$", "conout$.x", "CLOCK$"})
    EXPECT_NE(NameProblem(name).find("name uses a reserved device name"), std::string::npos) << name;
  for (const char* name : {"CONSOLE", "lpt10", "nul_", "xcon", "com1x.txt"}) EXPECT_EQ(NameProblem(name), "") << name;
  // What Windows cannot create: forbidden characters, and parts it would
  // create under another name.
  const struct {
    std::string name;
    const char* reason;
  } windows[] = {
      {"a?.txt", "name contains '?', which Windows does not allow in file names"},
      {"d/a|b", "name contains '|', which Windows does not allow in file names"},
      {"<x>", "name contains '<', which Windows does not allow in file names"},
      {"a>b", "name contains '>', which Windows does not allow in file names"},
      {"say \"hi\"", "name contains '\"', which Windows does not allow in file names"},
      {"*.txt", "name contains '*', which Windows does not allow in file names"},
      {"tab\there", "name contains the control character 0x09, which Windows does not allow in file names"},
      {"bell\x07/x", "name contains the control character 0x07, which Windows does not allow in file names"},
      {"x.", "name has a part ending in a dot or blank (\"x.\"), which Windows drops"},
      {"x ", "name has a part ending in a dot or blank (\"x \"), which Windows drops"},
      {"dir./x", "name has a part ending in a dot or blank (\"dir.\"), which Windows drops"},
      {"a/b /", "name has a part ending in a dot or blank (\"b \"), which Windows drops"},
      {". /x", "name has a part ending in a dot or blank (\". \"), which Windows drops"},
      {"a/b/c..", "name has a part ending in a dot or blank (\"c..\"), which Windows drops"},
      {".", "name of a file ends in \".\" (the folder itself)"},
      {"a/.", "name of a file ends in \".\" (the folder itself)"},
  };
  for (const auto& c : windows) EXPECT_EQ(NameProblem(c.name), c.reason) << c.name;
  // Components of dots and blanks with two dots or more can act as ".."
  // once Windows drops trailing dots and blanks.
  for (const char* name : {"a/. ./x", "...", "a/.../x", ".. "})
    EXPECT_EQ(NameProblem(name), "name climbs out of the folder ('..')") << name;
}

// Names Windows folds into one: the first that lands on an earlier entry
// is reported with both names.
TEST(BuilderNames, EntriesWindowsWouldCreateAsOne) {
  const struct {
    std::vector<std::string> names;
    const char* clash;  // at the last name; nullptr: none
  } cases[] = {
      {{"README", "readme"}, "entries \"README\" and \"readme\" are the same file on Windows (which ignores letter case)"},
      {{"a/b.txt", "A/B.TXT"}, "entries \"a/b.txt\" and \"A/B.TXT\" are the same file on Windows (which ignores letter case)"},
      {{"x", "x"}, "entries \"x\" and \"x\" are the same file on Windows (which ignores letter case)"},
      {{"a/b", "a/./b"}, "entries \"a/b\" and \"a/./b\" are the same file on Windows (which ignores letter case)"},
      {{"docs", "Docs/guide.txt"}, "entry \"Docs/guide.txt\" needs a folder where entry \"docs\" is a file (Windows ignores letter case)"},
      {{"docs", "DOCS/"}, "entry \"DOCS/\" needs a folder where entry \"docs\" is a file (Windows ignores letter case)"},
      {{"docs/a/b", "Docs/A"}, "entry \"Docs/A\" is a file where entry \"docs/a/b\" needs a folder (Windows ignores letter case)"},
      {{"Docs/", "DOCS"}, "entry \"DOCS\" is a file where entry \"Docs/\" needs a folder (Windows ignores letter case)"},
      // Folders may meet; names beyond ASCII depend on the code page and are left as they are.
      {{"Docs/", "docs/", "DOCS/a", "docs/b"}, nullptr},
      {{"a", "b", "a.txt", "A.txt.bak"}, nullptr},
      {{"caf\xC3\xA9", "CAF\xC3\x89"}, nullptr},
      {{"./", "x"}, nullptr},
  };
  for (const auto& c : cases) {
    NameClashes clashes;
    std::string last;
    for (size_t i = 0; i < c.names.size(); i++) {
      last = clashes.Add(c.names[i], c.names[i]);
      if (i + 1 < c.names.size()) {
        EXPECT_EQ(last, "") << c.names[i];
      }
    }
    EXPECT_EQ(last, c.clash ? c.clash : "") << c.names.back();
  }
}

// Names marked UTF-8 are created under their Unicode names, so letters
// beyond ASCII fold too; names in a code page fold only in ASCII.
TEST(BuilderNames, UnicodeLettersFoldInNamesMarkedUtf8) {
  const struct {
    const char* first;
    const char* second;
    bool clash;
  } cases[] = {
      {"caf\xC3\xA9", "CAF\xC3\x89", true},                                  // café, CAFÉ
      {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", "\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B", true},  // файл, ФАЙЛ
      {"d/\xCE\xB1.txt", "D/\xCE\x91.TXT", true},                            // α, Α
      {"stra\xC3\x9F" "e", "STRASSE", false},                                // ß has no one-letter upper case
      {"caf\xC3\xA9", "cafe", false},
  };
  for (const auto& c : cases) {
    NameClashes clashes;
    EXPECT_EQ(clashes.Add(c.first, c.first, true), "");
    EXPECT_EQ(!clashes.Add(c.second, c.second, true).empty(), c.clash) << c.second;
    NameClashes codePage;
    codePage.Add(c.first, c.first, false);
    EXPECT_EQ(codePage.Add(c.second, c.second, false), "") << c.second;
  }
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
