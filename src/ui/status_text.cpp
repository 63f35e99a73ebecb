// The status text of the Meter and the status line: message 34 with the
// name of the entry being extracted. Built afresh at every paint.
#include "archive/path_utils.h"
#include "base/text.h"
#include "engine/output_stage.h"
#include "resources/message_table.h"
#include "ui/meter.h"

void FormatStatusText(char* buffer, int capacity) {
  FormatText(buffer, capacity, GetMessageText(MSG_UNZIPPING), LastPathComponent(CurrentFilePath));
}
