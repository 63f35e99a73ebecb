// The small path helpers: text rules in one table each, then the helpers
// that ask the file system, over a scratch folder mapped as drive D:.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string.h>

#include "archive/path_utils.h"
#include "archive_support.h"
#include "tests/support/host_fixture.h"

namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

// The table shows that a trailing backslash goes only when at least two characters come before it,
// as in "ab\\" becoming "ab" while "a\\" stays. A backslash after ':' or after another backslash
// also stays, and '/' is never removed.
TEST(PathTextRules, TrimTrailingBackslashDropsOnlyAFolderBackslash) {
  const TextCase cases[] = {
      {"D:\\dir\\", "D:\\dir"}, {"D:\\", "D:\\"},       {"\\\\", "\\\\"},
      {"D:\\dir", "D:\\dir"},   {"ab\\", "ab"},         {"a\\", "a\\"},
      {"D:\\a\\\\", "D:\\a\\\\"}, {"D:\\a/", "D:\\a/"}, {"", ""},
  };
  for (const TextCase& c : cases) {
    // The helper edits the text in place, so each input is copied into a writable buffer that is
    // far longer than any input.
    char path[64];
    strcpy(path, c.input);
    TrimTrailingBackslash(path);
    EXPECT_STREQ(c.expected, path) << "input " << c.input;
  }
}

TEST(PathTextRules, AppendBackslashUnlessASeparatorEndsThePath) {
  const TextCase cases[] = {
      {"", "\\"}, {"D:\\out", "D:\\out\\"}, {"D:\\out\\", "D:\\out\\"}, {"D:\\out/", "D:\\out/"},
      {"D:", "D:\\"},
  };
  for (const TextCase& c : cases) {
    char path[64];
    strcpy(path, c.input);
    AppendBackslash(path, sizeof path);
    EXPECT_STREQ(c.expected, path) << "input " << c.input;
  }
}

// "abc" with its terminator fills all four bytes, so a backslash would need a fifth. The helper
// leaves the text as it is.
TEST(PathTextRules, AppendBackslashStaysWithinTheCapacity) {
  char path[4] = "abc";
  AppendBackslash(path, sizeof path);
  EXPECT_STREQ("abc", path);
}

TEST(PathTextRules, LastPathComponentIgnoresASeparatorInFirstPosition) {
  // A separator at index 0 is not a split, so "\\name" comes back whole. In "\\\\srv" the second
  // backslash splits and gives "srv", and a trailing separator gives an empty component.
  const TextCase cases[] = {
      {"D:\\a\\b.txt", "b.txt"}, {"a/b", "b"},   {"\\name", "\\name"}, {"/name", "/name"},
      {"name", "name"},          {"D:\\dir\\", ""}, {"", ""},            {"\\\\srv", "srv"},
  };
  for (const TextCase& c : cases) {
    EXPECT_STREQ(c.expected, LastPathComponent(c.input)) << "input " << c.input;
  }
}

// Drive D: is the fixture's scratch folder.
class PathFileSystem : public HostTest {
 protected:
  // Maps D: onto the fixture's root folder and writes file.txt there, so every test starts with
  // D:\\file.txt present.
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    HostMapDrive('D', root);
    WriteFile("file.txt", "x");
  }
};

TEST_F(PathFileSystem, PathExistsReportsZeroAndTheDirectoryBitOnly) {
  // PathExists returns 0 when the path exists and 1 when it is missing. For a plain file it writes
  // no attributes, which the 0x1234 sentinel shows, and a null pointer is accepted.
  unsigned attributes = 0x1234;
  EXPECT_EQ(0, PathExists("D:\\file.txt", &attributes));
  EXPECT_EQ(0x1234u, attributes) << "a file leaves the attributes untouched";

  ASSERT_EQ(0, MakeFolder("D:\\sub"));
  EXPECT_EQ(0, PathExists("D:\\sub", &attributes));
  EXPECT_EQ(ATTRIBUTE_DIRECTORY, attributes);

  EXPECT_EQ(1, PathExists("D:\\missing", &attributes));
  EXPECT_EQ(0, PathExists("D:\\file.txt", nullptr));
}

TEST_F(PathFileSystem, PathExistsReportsALinkItselfAsAReparsePoint) {
  ASSERT_EQ(0, MakeFolder("D:\\real"));
  // The links are made on the host with POSIX symlink. A link, even a dangling one, reports the
  // reparse bit, plus the directory bit when it points to a folder. A path that passes through a
  // link and then "..", however, reports only the folder it reaches.
  ASSERT_EQ(0, symlink((root + "/real").c_str(), (root + "/to-folder").c_str()));
  ASSERT_EQ(0, symlink((root + "/file.txt").c_str(), (root + "/to-file").c_str()));
  ASSERT_EQ(0, symlink((root + "/nowhere").c_str(), (root + "/dangling").c_str()));
  struct {
    const char* path;
    unsigned attributes;
  } cases[] = {
      {"D:\\to-folder", ATTRIBUTE_REPARSE_POINT | ATTRIBUTE_DIRECTORY},
      {"D:\\TO-FOLDER", ATTRIBUTE_REPARSE_POINT | ATTRIBUTE_DIRECTORY},
      {"D:\\to-file", ATTRIBUTE_REPARSE_POINT},
      {"D:\\dangling", ATTRIBUTE_REPARSE_POINT},
      {"D:\\to-folder\\..\\real", ATTRIBUTE_DIRECTORY},
  };
  for (auto& c : cases) {
    // Reset for each case, because the test compares the exact value and bits from an earlier case
    // would otherwise remain.
    unsigned attributes = 0;
    EXPECT_EQ(0, PathExists(c.path, &attributes)) << c.path;
    EXPECT_EQ(c.attributes, attributes) << c.path;
  }
}

TEST_F(PathFileSystem, MakeFolderFailsWhenTheFolderExistsOrHasNoParent) {
  EXPECT_EQ(0, MakeFolder("D:\\new"));
  EXPECT_TRUE(archive_test::HostFolderExists(root + "/new"));
  // A second MakeFolder on the same path fails with 1, and so does a folder whose parent is
  // missing, because no intermediate folders are made.
  EXPECT_EQ(1, MakeFolder("D:\\new"));
  EXPECT_EQ(1, MakeFolder("D:\\none\\deeper"));
}

TEST_F(PathFileSystem, ChangeFolderKeepsTheRootBackslashAndRestoresTheText) {
  ASSERT_EQ(0, MakeFolder("D:\\sub"));
  char current[260];

  char withSlash[] = "D:\\sub\\";
  // The trailing backslash is accepted. The current folder is then reported without it, while the
  // caller's text reads the same afterwards, even after a failure.
  EXPECT_EQ(0, ChangeFolder(withSlash));
  EXPECT_STREQ("D:\\sub\\", withSlash);
  EXPECT_STREQ("D:\\sub", GetCurrentFolder(current, sizeof current));

  // This local array hides the fixture's root string for the rest of the test.
  char root[] = "D:\\";
  EXPECT_EQ(0, ChangeFolder(root));
  EXPECT_STREQ("D:\\", GetCurrentFolder(current, sizeof current));

  char missing[] = "D:\\missing\\";
  EXPECT_EQ(1, ChangeFolder(missing));
  EXPECT_STREQ("D:\\missing\\", missing);
}

TEST_F(PathFileSystem, IsValidDriveAsksTheDriveTypeOfTheFirstLetter) {
  // Only the first character counts, and either case works. Mapped D: gives 1 and unmapped Q:
  // gives 0.
  EXPECT_EQ(1, IsValidDrive("D:\\anything"));
  EXPECT_EQ(1, IsValidDrive("d"));
  EXPECT_EQ(0, IsValidDrive("Q:\\out"));
}

}  // namespace
