// The Meter's arithmetic: how much of the bar is filled and where the
// centred status text stands. The window procedure in win32/meter.cpp
// paints with it; the host build tests it.
#include "ui/meter.h"

const int POINTS_PER_INCH = 72;
const int METER_FONT_POINTS = 6;

int MeterFontHeight(int logPixelsY) { return logPixelsY * -METER_FONT_POINTS / POINTS_PER_INCH; }

MeterLayout LayOutMeter(int width, int height, unsigned range, unsigned position, int textHeight) {
  if (range == 0) {
    range = 1;
    position = 0;
  }
  MeterLayout layout;
  // Signed 32-bit, as the control's words are 16-bit: no overflow.
  layout.fillWidth = width * static_cast<int>(position) / static_cast<int>(range);
  layout.textX = width / 2;
  // A quarter of the spare height, not a half: the 6-point text sits high.
  layout.textY = textHeight < 0 ? 0
                                : static_cast<int>((static_cast<unsigned>(height) -
                                                    static_cast<unsigned>(textHeight)) / 4);
  return layout;
}
