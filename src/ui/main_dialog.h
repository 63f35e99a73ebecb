// The MainDialog, the program's only main window.
#pragma once

// Runs the MainDialog as a modal dialog from dialogTemplate (the copy of
// the MessageTable's template that start-up made), until the user closes it.
void RunMainDialog(const void* dialogTemplate);
