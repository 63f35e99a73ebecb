// The host backend's files: what a file opened for reading gives, read ahead
// in large pieces, must be what the file holds at every position the
// program reads or seeks to; names made by the program are found again
// without regard to case.
#include <stdint.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace {

class HostFiles : public HostTest {};

// More than two of the backend's pieces, so that reads and seeks cross them.
std::string Content() {
  std::string bytes(700001, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  return bytes;
}

TEST_F(HostFiles, ReadsAndSeeksGiveTheFileAtEveryPosition) {
  const std::string bytes = Content();
  const long size = long(bytes.size());
  WriteFile("data.bin", bytes);
  FileHandle file = SysOpen("C:\\data.bin", OPEN_READ_DENY_WRITE);
  ASSERT_NE(NO_FILE, file);

  enum Kind { READ, SEEK };
  struct Step {
    Kind kind;
    long value;  // the count to read, or the offset
    int origin;
  } steps[] = {
      {READ, 4, 0},        {READ, 26, 0},         {SEEK, 0, SEEK_FROM_CURRENT},
      {SEEK, 28, SEEK_FROM_CURRENT},              {READ, 2048, 0},
      {SEEK, 262140, SEEK_FROM_START},            {READ, 10, 0},  // across a piece's end
      {SEEK, -20, SEEK_FROM_CURRENT},             {READ, 40, 0},  // back into the last piece
      {SEEK, 5, SEEK_FROM_START},                 {READ, 300000, 0},
      {SEEK, -1, SEEK_FROM_START},                {READ, 3, 0},   // refused: the position stays
      {SEEK, -10, SEEK_FROM_END},                 {READ, 2048, 0},  // short at the end
      {READ, 2048, 0},     {SEEK, 0, SEEK_FROM_CURRENT},
      {SEEK, size + 100, SEEK_FROM_START},        {READ, 16, 0},  // past the end: nothing
      {SEEK, 100, SEEK_FROM_START},               {READ, 600000, 0},
  };
  long position = 0;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
    const Step& s = steps[i];
    if (s.kind == READ) {
      std::string got(size_t(s.value), '\0');
      long expected = std::max(0L, std::min(s.value, size - position));
      ASSERT_EQ(expected, SysRead(file, &got[0], int(s.value))) << "step " << i;
      EXPECT_EQ(bytes.substr(size_t(std::min(position, size)), size_t(expected)), got.substr(0, size_t(expected)))
          << "step " << i;
      position += expected;
    } else {
      long target = s.value + (s.origin == SEEK_FROM_CURRENT ? position : s.origin == SEEK_FROM_END ? size : 0);
      EXPECT_EQ(target < 0 ? -1 : target, SysSeek(file, s.value, s.origin)) << "step " << i;
      if (target >= 0) position = target;
    }
  }
  SysClose(file);

  // A file opened later, under the same descriptor, starts afresh.
  WriteFile("other.bin", "other bytes");
  file = SysOpen("C:\\other.bin", OPEN_READ_DENY_WRITE);
  char got[32] = {};
  EXPECT_EQ(11, SysRead(file, got, sizeof got));
  EXPECT_EQ(std::string("other bytes"), got);
  EXPECT_EQ(11, SysSeek(file, 0, SEEK_FROM_CURRENT));
  SysClose(file);
}

TEST_F(HostFiles, NamesMadeInANewFolderAreFoundInAnyCase) {
  ASSERT_EQ(1, SysMakeFolder("C:\\New"));
  FileHandle file = SysCreateNew("C:\\new\\Made.TXT");
  ASSERT_NE(NO_FILE, file);
  SysClose(file);
  EXPECT_TRUE(Exists("New/Made.TXT"));

  char name[260] = {};
  unsigned attributes = 0;
  EXPECT_EQ(1, SysFindFirst("C:\\NEW\\made.txt", name, &attributes));
  EXPECT_EQ(std::string("Made.TXT"), name);
  EXPECT_EQ(0x80u, attributes);
  EXPECT_EQ(NO_FILE, SysCreateNew("C:\\New\\MADE.txt"));  // the name is taken
  EXPECT_EQ(0, SysFindFirst("C:\\New\\other.txt", name, &attributes));
  EXPECT_EQ(0, SysFindFirst("C:\\Missing\\made.txt", name, &attributes));
}

}  // namespace
