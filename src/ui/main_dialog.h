// The MainDialog, the program's only main window.
#pragma once

// Runs the MainDialog as a modal dialog from the template of the
// MessageTable, until the user closes it.
void RunMainDialog();
