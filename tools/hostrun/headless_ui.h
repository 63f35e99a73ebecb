// The headless stand-in for the extractor's windows, used by the host front
// end and the tests: the MainDialog's decisions without a window, with the
// user's input taken from a script.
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
