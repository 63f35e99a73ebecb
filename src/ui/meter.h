// The Meter's portable part: the status text it shows and its geometry.
// The control itself is the window backend's (ui/win32/meter.cpp).
#pragma once

const int STATUS_TEXT_CAPACITY = 260;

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
