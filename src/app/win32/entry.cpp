// The process entry. The extractor carries no C runtime start-up: the
// linker points the image's entry here; it splits off the program name,
// runs the main routine and ends the process with its result.
#include <windows.h>

#include "app/startup.h"

// Named from outside the program only (the linker's -e), so the whole-program
// link is told to keep it.
extern "C" __attribute__((externally_visible)) void WINAPI ProcessEntry() {
  char* tail = const_cast<char*>(CommandTail(GetCommandLineA()));
  ExitProcess(UINT(MainRoutine(tail)));
}
