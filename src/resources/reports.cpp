// The failure helpers that turn a message number into a box and an unwind,
// and the filling in of a message's fields that they share with the
// questions. Callers: every module that refuses, fails or asks in a message
// of its own.
#include "resources/reports.h"

#include <stdarg.h>

#include "base/outcome.h"
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "resources/message_table.h"

static void FillIn(int message, va_list arguments) {
  FormatTextList(FormatBuffer, FORMAT_BUFFER_CAPACITY, GetMessageText(message), arguments);
}

const char* MessageWithArguments(int message, ...) {
  va_list arguments;
  va_start(arguments, message);
  FillIn(message, arguments);
  va_end(arguments);
  return FormatBuffer;
}

void FailWithMessage(int message) { FatalMessage(GetMessageText(message)); }

void FailWithArguments(int message, ...) {
  va_list arguments;
  va_start(arguments, message);
  FillIn(message, arguments);
  va_end(arguments);
  FatalMessage(FormatBuffer);
}

const char* QuestionText(int message, ...) {
  va_list arguments;
  va_start(arguments, message);
  FillIn(message, arguments);
  va_end(arguments);
  if (SilentMode) FatalMessage(FormatBuffer);
  return FormatBuffer;
}
