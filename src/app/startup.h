// Start-up and shutdown: the process from its entry to its exit.
#pragma once

#include "base/program_state.h"

// Cuts the program name off a command line; returns the command tail.
const char* CommandTail(const char* commandLine);
// Applies the option words of the command tail (which it upper-cases in
// place) to UnattendedMode and the UnzipFolder.
void ApplyCommandLineWords(char* tail);
// The main routine; always returns 0.
int MainRoutine(char* tail);
void Init();
void Shutdown();
