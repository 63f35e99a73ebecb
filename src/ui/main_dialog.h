// The MainDialog, the program's only main window.
#pragma once

// Runs the MainDialog as a modal dialog from dialogTemplate (the copy of
// the MessageTable's template that start-up made), until the user closes it.
void RunMainDialog(const void* dialogTemplate);

// Supplied by the program's top (app/extraction_run.cpp), started by Unzip:
// one walk over the archive under a fresh RecoveryPoint; the RunResult:
// 0 when the walk reached its end, else the unwind code.
int ExtractionRun();
