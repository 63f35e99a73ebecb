// The message pump that runs while an ExtractionRun holds the thread.
#pragma once

#include <stdint.h>

#include "engine/output_stage.h"  // PumpMessages, which the window backend supplies


// 1 when the MainDialog was asked to close during the run (its close box,
// Alt+F4, the taskbar's Close): the dialog stays, and the next PumpMessages
// asks the abort question as it does for a click. The dialog clears it
// before each run.
extern int CloseRequested;

// What the pump does with one message taken from the queue.
enum PumpTreatment {
  PUMP_DISPATCH,     // translated and dispatched as usual
  PUMP_DROP,         // thrown away
  PUMP_WAIT_CURSOR,  // mouse movement: the wait cursor is set, the message dropped
  PUMP_USER_INPUT,   // a key or left click: aimed at the dialog, it asks to abort
};
PumpTreatment ClassifyPumpMessage(unsigned message, uint32_t lParam);
