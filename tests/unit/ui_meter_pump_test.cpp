// The Meter's arithmetic and the message pump's treatment of each message.
#include <gtest/gtest.h>

#include "ui/meter.h"
#include "ui/pump.h"

namespace {

TEST(MeterLayoutRules, FontIsSixPointsAtTheDisplaysResolution) {
  EXPECT_EQ(-8, MeterFontHeight(96));
  EXPECT_EQ(-10, MeterFontHeight(120));
  EXPECT_EQ(-12, MeterFontHeight(144));
}

TEST(MeterLayoutRules, FillFollowsThePositionAndTextStandsCentred) {
  struct Case {
    int width, height;
    unsigned range, position;
    int textHeight;
    int fill, x, y;
  } cases[] = {
      {200, 18, 100, 50, 10, 100, 100, 2},   // a new Meter: half filled
      {200, 18, 100, 0, 10, 0, 100, 2},
      {200, 18, 100, 100, 10, 200, 100, 2},
      {201, 18, 100, 33, 8, 66, 100, 2},     // truncated toward zero
      {200, 18, 0, 70, 10, 0, 100, 2},       // range 0: an empty bar with the text
      {200, 18, 100, 150, 10, 300, 100, 2},  // past the range: clipped by the paint
      {200, 18, 100, 50, -1, 100, 100, 0},   // text height unknown
  };
  for (const Case& c : cases) {
    MeterLayout layout = LayOutMeter(c.width, c.height, c.range, c.position, c.textHeight);
    EXPECT_EQ(c.fill, layout.fillWidth) << c.position << "/" << c.range;
    EXPECT_EQ(c.x, layout.textX);
    EXPECT_EQ(c.y, layout.textY);
  }
}

TEST(PumpRules, EachMessageGetsItsTreatment) {
  struct Case {
    unsigned message;
    uint32_t lParam;
    PumpTreatment treatment;
  } cases[] = {
      {0x0200, 0, PUMP_WAIT_CURSOR},           // WM_MOUSEMOVE
      {0x00A0, 0, PUMP_WAIT_CURSOR},           // WM_NCMOUSEMOVE
      {0x0100, 0, PUMP_USER_INPUT},            // WM_KEYDOWN
      {0x0201, 0, PUMP_USER_INPUT},            // WM_LBUTTONDOWN
      {0x0203, 0, PUMP_USER_INPUT},            // WM_LBUTTONDBLCLK
      {0x00A1, 0, PUMP_USER_INPUT},            // WM_NCLBUTTONDOWN (close box, caption)
      {0x00A3, 0, PUMP_USER_INPUT},            // WM_NCLBUTTONDBLCLK
      {0x0102, 0x80000000u, PUMP_USER_INPUT},  // WM_CHAR with the transition bit
      {0x0102, 0x00000001u, PUMP_DROP},        // WM_CHAR without it
      {0x0101, 0, PUMP_DISPATCH},              // WM_KEYUP
      {0x0104, 0, PUMP_DISPATCH},              // WM_SYSKEYDOWN (Alt, F10)
      {0x0202, 0, PUMP_DISPATCH},              // WM_LBUTTONUP
      {0x0204, 0, PUMP_DISPATCH},              // WM_RBUTTONDOWN
      {0x0207, 0, PUMP_DISPATCH},              // WM_MBUTTONDOWN
      {0x000F, 0, PUMP_DISPATCH},              // WM_PAINT
      {0x0113, 0, PUMP_DISPATCH},              // WM_TIMER
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.treatment, ClassifyPumpMessage(c.message, c.lParam)) << std::hex << c.message;
}

}  // namespace
