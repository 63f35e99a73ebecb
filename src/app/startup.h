// Start-up and shutdown: the process from its entry to its exit.
#pragma once

#include "base/program_state.h"

// Cuts the program name off a command line; returns the command tail.
const char* CommandTail(const char* commandLine);
// 1 when the command tail holds the word -info, exactly so (case counts):
// a word of its own, between blanks or the tail's ends, and outside double
// quotes. Inside a word or a quoted folder it is part of that.
int ContainsInfoRequest(const char* tail);
// Applies the option words of the command tail (which it upper-cases in
// place) to UnattendedMode and the UnzipFolder. Returns 1 when it refused
// a folder too long for the UnzipFolder (unattended mode is then off and
// the UnzipFolder unchanged), else 0.
int ApplyCommandLineWords(char* tail);
// Start-up's allocations, each 1 when it had every buffer: the setting
// strings with the FormatBuffer (before the RecoveryPoint is armed), and
// the decoder's Window, InputBuffer and StagingBuffer.
int AllocateSettingStrings();
int AllocateWorkBuffers();
// The main routine; returns the process exit code.
int MainRoutine(char* tail);
void Init();
void Shutdown();
