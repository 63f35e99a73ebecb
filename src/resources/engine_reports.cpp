// What the engine reports, in the MessageTable's words: the failures that
// the InputStage and the OutputStage declare and call, each shown as a box
// and then an unwind to the RecoveryPoint.
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "resources/message_table.h"
#include "resources/reports.h"

const int READ_ERROR_SUFFIX_CAPACITY = 16;  // " <" + a 32-bit number + ">"

void ReportReadError(int code) {
  char suffix[READ_ERROR_SUFFIX_CAPACITY];
  MessageWithArguments(MSG_READ_ERROR, ModulePath);
  FormatText(suffix, READ_ERROR_SUFFIX_CAPACITY, " <%d>", code);
  TextAppend(FormatBuffer, FORMAT_BUFFER_CAPACITY, suffix);
  FatalMessage(FormatBuffer);
}

void ReportWriteError() { FailWithArguments(MSG_WRITE_ERROR, CurrentFilePath); }

void ReportInvalidEntry() { FailWithMessage(MSG_INVALID_HEADER); }
