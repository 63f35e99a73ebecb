// The Wine benchmark's measure of what a program pays under Wine to start
// and end with no window: it does nothing else. Built twice: as a console
// program (noop_console) and as a GUI program (noop_windowless), which
// Wine starts without a console and which the extractor in silent mode
// resembles: it shows no window either.
#include <windows.h>

extern "C" void __stdcall NoopEntry() { ExitProcess(0); }
