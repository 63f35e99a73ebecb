// The headless window backend's script: the user's input to the MainDialog
// and the PasswordDialog, which the host front end and the tests set before
// a run.
#pragma once

#include <string>
#include <vector>

struct HeadlessScript {
  int presses = -1;                     // Unzip presses; -1: one, unless unattended
  bool typeFolder = false;              // type folder into the field before the first press
  std::string folder;
  int overwriteBox = -1;                // -1: as the program set it
  std::vector<std::string> passwords;   // answers of successive password dialogs; then Cancel
  int abortAtPump = 0;                  // the Nth pump call finds a click on the dialog
  int pumpCalls = 0;                    // pump calls so far (counted by the pump)
  bool commandBox = true;               // state of the run-after-unzip check box
};

HeadlessScript& Script();
