// The Meter progress control and the status line.
#pragma once

const unsigned METER_SETRANGE = 0x0400;
const unsigned METER_GETRANGE = 0x0401;
const unsigned METER_SETPOS = 0x0402;
const unsigned METER_GETPOS = 0x0403;
const int STATUS_TEXT_CAPACITY = 260;

void RegisterMeterClass();
// Sends the Meter (item 201 of the MainDialog) its new position and
// repaints it at once.
void UpdateMeter(unsigned percent);
// Message 34 with the last component of CurrentFilePath.
void FormatStatusText(char* buffer, int capacity);
void ShowStatusText();
