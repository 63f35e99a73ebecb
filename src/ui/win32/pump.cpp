// The message pump of an ExtractionRun. The run holds the GUI thread inside
// the MainDialog's Unzip handler, so the OutputStage calls PumpMessages
// between the blocks it writes (every 50 ms at most, and at the end of each
// file): paint and timer messages go on as usual, the
// cursor stays the wait cursor, and a key press or left click aimed at the
// dialog (or any of its controls) never reaches it but asks whether to
// abort instead. So does a request to close the dialog: it reaches the
// dialog as a system command, posted or sent, which the dialog hands back
// here rather than ending while the run goes on.
#include "ui/ui_backend.h"

#include <windows.h>

#include "base/recovery.h"
#include "platform/platform.h"
#include "resources/message_table.h"
#include "ui/pump.h"
#include "ui/win32/window_state.h"

static int AskToAbort() {
  // A box that cannot be shown gives 0, which counts as No.
  return SysMessageBox(MainWindow, GetMessageText(MSG_ABORT_QUESTION), PROGRAM_CAPTION,
                       MB_YES_NO | MB_ICON_QUESTION | MB_DEFAULT_BUTTON2) == ANSWER_YES;
}

// Set by the MainDialog; the question is asked from here, outside the
// dialog's procedure, so that a Yes can end the run.
int CloseRequested = 0;

static int AskAfterCloseRequest() {
  CloseRequested = 0;
  return AskToAbort();
}

static bool AimedAtDialog(HWND target) {
  HWND dialog = static_cast<HWND>(MainWindow);
  return target && dialog && (target == dialog || GetParent(target) == dialog);
}

int PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    switch (ClassifyPumpMessage(message.message, static_cast<uint32_t>(message.lParam))) {
      case PUMP_WAIT_CURSOR:
        SysShowWaitCursor();
        break;
      case PUMP_DROP:
        break;
      case PUMP_USER_INPUT:
        // Answered at once: what is still queued waits for the next call.
        if (AimedAtDialog(message.hwnd)) return AskToAbort();
        break;
      case PUMP_DISPATCH:
        TranslateMessage(&message);
        DispatchMessageA(&message);
        break;
    }
    // A close request may also have come as a sent message, served inside
    // PeekMessageA itself.
    if (CloseRequested) return AskAfterCloseRequest();
  }
  if (CloseRequested) return AskAfterCloseRequest();
  return 0;
}
