// The silent mode: the command-line word SILENT, its options, and the run
// that takes the MainDialog's place. No window and no box ever appears;
// the folder comes from the command line or the archive, existing files
// are overwritten or kept as the archive or a word says (with neither, the
// first one ends the run with exit code 10), the password comes from a
// word or a file, and every failure ends the program with its exit code
// (docs/silent-mode.md).
#pragma once

// 1 when the first option word of the command tail is SILENT.
int IsSilentRequest(const char* tail);
// Applies the words after SILENT: the overwrite policy, the password and
// the folder. A word it does not know, a password file that cannot be read
// or a folder that does not fit ends the program (exit code 8).
void ApplySilentWords(const char* tail);
// Extracts into the UnzipFolder and starts the command afterwards, as an
// unattended MainDialog would, without a window.
void RunSilently();
