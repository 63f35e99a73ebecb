// The failure helpers that turn a message number into a box and an unwind.
// Callers: every module that refuses or fails in a message of its own.
#include "resources/reports.h"

#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "resources/message_table.h"

void FailWithMessage(int message) { FatalMessage(GetMessageText(message)); }

void FailWithArgument(int message, const char* argument) {
  FormatText(FormatBuffer, FORMAT_BUFFER_CAPACITY, GetMessageText(message), argument);
  FatalMessage(FormatBuffer);
}
