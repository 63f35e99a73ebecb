// The walker's own decisions that need no archive: the clamping of DOS
// dates and times before they become file times. Whole archives are
// walked by the host integration suite.
#include <gtest/gtest.h>

#include "archive/walker.h"

namespace {

unsigned DosTime(unsigned hours, unsigned minutes, unsigned halfSeconds) {
  return (hours << 11) | (minutes << 5) | halfSeconds;
}
unsigned DosDate(unsigned years, unsigned month, unsigned day) {
  return (years << 9) | (month << 5) | day;
}

TEST(ClampDosDateTime, MovesEachFieldToItsNearestBound) {
  struct Case {
    unsigned date, time, clampedDate, clampedTime;
  } cases[] = {
      {DosDate(20, 6, 15), DosTime(12, 30, 10), DosDate(20, 6, 15), DosTime(12, 30, 10)},
      {0x0000, 0xFFFF, DosDate(0, 1, 1), DosTime(23, 59, 29)},  // 1 Jan 1980 23:59:58
      {DosDate(5, 0, 0), DosTime(0, 0, 30), DosDate(5, 1, 1), DosTime(0, 0, 29)},
      {DosDate(5, 13, 31), DosTime(24, 60, 31), DosDate(5, 12, 31), DosTime(23, 59, 29)},
      {DosDate(127, 15, 31), DosTime(31, 63, 0), DosDate(127, 12, 31), DosTime(23, 59, 0)},
      {DosDate(10, 2, 31), DosTime(0, 0, 0), DosDate(10, 2, 31), DosTime(0, 0, 0)},  // kept
  };
  for (const auto& c : cases) {
    unsigned date = c.date, time = c.time;
    ClampDosDateTime(&date, &time);
    EXPECT_EQ(c.clampedDate, date) << std::hex << "date " << c.date;
    EXPECT_EQ(c.clampedTime, time) << std::hex << "time " << c.time;
  }
}

}  // namespace
