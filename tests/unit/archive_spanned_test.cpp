// Disk numbers from volume labels. Drive A: is a scratch folder whose
// .windows-label file holds the label.
#include <gtest/gtest.h>

#include <string>

#include "archive/spanned.h"
#include "archive_support.h"
#include "tests/support/host_fixture.h"

namespace {

using ReadDiskNumberTest = HostTest;

TEST_F(ReadDiskNumberTest, ReadsTheNumberAfterPkbackAndASeparator) {
  HostMapDrive('A', root, HOST_DRIVE_REMOVABLE);

  struct Case {
    const char* label;
    unsigned number;
  } cases[] = {
      {"PKBACK# 002", 2},
      {"PKBACK#.002", 2},
      {"PKBACK# 003X", 3},
      {"PKBACK# 1", 1},
      {"PKBACK#x 7", 7},   // the separator may come later
      {"PKBACK# x9", 9},   // the first digit after it
      {"PKBACK#002", NO_DISK_NUMBER},  // no blank or '.'
      {"PKBACK# ", NO_DISK_NUMBER},    // no digit after it
      {"PKBACK# abc", NO_DISK_NUMBER},
      {"pkback# 002", NO_DISK_NUMBER},  // case matters
      {"PKBACK", NO_DISK_NUMBER},
      {"", NO_DISK_NUMBER},
      {"DATA 002", NO_DISK_NUMBER},
      {"PKBACK# 65537", 1},  // compared in 16 bits
  };
  for (const auto& c : cases) {
    WriteFile(".windows-label", std::string(c.label) + "\n");
    EXPECT_EQ(c.number, ReadDiskNumber("A:")) << "label \"" << c.label << "\"";
  }
}

TEST_F(ReadDiskNumberTest, ADriveWithoutMappingHasNoNumber) {
  EXPECT_EQ(NO_DISK_NUMBER, ReadDiskNumber("B:"));
  EXPECT_EQ(NO_DISK_NUMBER, ReadDiskNumber("\\:"));
}

}  // namespace
