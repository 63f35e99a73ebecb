// The Meter progress control and the status line.
#pragma once

#include "engine/output_stage.h"  // UpdateMeter, which the window backend supplies

const unsigned METER_SETRANGE = 0x0400;
const unsigned METER_GETRANGE = 0x0401;
const unsigned METER_SETPOS = 0x0402;
const unsigned METER_GETPOS = 0x0403;
const int STATUS_TEXT_CAPACITY = 260;
const unsigned METER_FULL_RANGE = 100;  // the program's range: positions are percentages

void RegisterMeterClass();
// Message 34 with the last component of CurrentFilePath.
void FormatStatusText(char* buffer, int capacity);

// The Meter's geometry, apart from its window.
struct MeterLayout {
  int fillWidth;  // the filled part runs from 0 to here (may pass the width)
  int textX;
  int textY;
};
// The small font's height for the display's vertical resolution: 6 points.
int MeterFontHeight(int logPixelsY);
// range 0 paints as an empty bar; textHeight < 0 means it could not be
// measured (then the text stands at the top).
MeterLayout LayOutMeter(int width, int height, unsigned range, unsigned position, int textHeight);
