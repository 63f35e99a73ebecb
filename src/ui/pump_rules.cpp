// Which queued messages the message pump passes on during an ExtractionRun
// and which count as the user asking to stop. Used by win32/pump.cpp.
#include "ui/pump.h"

// The window messages involved (WinUser.h values).
const unsigned MSG_KEYDOWN = 0x0100;
const unsigned MSG_CHAR = 0x0102;
const unsigned MSG_NCMOUSEMOVE = 0x00A0;
const unsigned MSG_NCLBUTTONDOWN = 0x00A1;
const unsigned MSG_NCLBUTTONDBLCLK = 0x00A3;
const unsigned MSG_MOUSEMOVE = 0x0200;
const unsigned MSG_LBUTTONDOWN = 0x0201;
const unsigned MSG_LBUTTONDBLCLK = 0x0203;
const uint32_t KEY_TRANSITION_BIT = 0x80000000u;

PumpTreatment ClassifyPumpMessage(unsigned message, uint32_t lParam) {
  switch (message) {
    case MSG_MOUSEMOVE:
    case MSG_NCMOUSEMOVE:
      return PUMP_WAIT_CURSOR;
    case MSG_KEYDOWN:
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_NCLBUTTONDOWN:
    case MSG_NCLBUTTONDBLCLK:
      return PUMP_USER_INPUT;
    case MSG_CHAR:
      return (lParam & KEY_TRANSITION_BIT) ? PUMP_USER_INPUT : PUMP_DROP;
    default:
      return PUMP_DISPATCH;
  }
}
