// The Wine benchmark's measure of what a console program pays under Wine
// to start and end: it does nothing else.
#include <windows.h>

extern "C" void __stdcall NoopEntry() { ExitProcess(0); }
