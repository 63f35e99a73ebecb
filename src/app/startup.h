// Start-up and shutdown: the process from its entry to its exit.
#pragma once

const int MODULE_PATH_CAPACITY = 261;
const int FORMAT_BUFFER_CAPACITY = 500;

extern char ModulePath[MODULE_PATH_CAPACITY];
extern char* FormatBuffer;
extern int UnattendedMode;

// Cuts the program name off a command line; returns the command tail.
const char* CommandTail(const char* commandLine);
// Applies the option words of the command tail (which it upper-cases in
// place) to UnattendedMode and the UnzipFolder.
void ApplyCommandLineWords(char* tail);
// The main routine; always returns 0.
int MainRoutine(char* tail);
void Init();
void Shutdown();
