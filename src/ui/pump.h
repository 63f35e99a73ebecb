// The message pump's portable part: what it does with each queued message.
// The pump itself (PumpMessages) is the window backend's.
#pragma once

#include <stdint.h>

// What the pump does with one message taken from the queue.
enum PumpTreatment {
  PUMP_DISPATCH,     // translated and dispatched as usual
  PUMP_DROP,         // thrown away
  PUMP_WAIT_CURSOR,  // mouse movement: the wait cursor is set, the message dropped
  PUMP_USER_INPUT,   // a key or left click: aimed at the dialog, it asks to abort
};
PumpTreatment ClassifyPumpMessage(unsigned message, uint32_t lParam);
