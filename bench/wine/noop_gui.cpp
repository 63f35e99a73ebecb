// The Wine benchmark's measure of what any GUI program pays under Wine
// before and after its own work: it shows a top-level window, lets its
// queue run dry, takes the window down again and ends. Under a virtual X
// server without a window manager, taking a shown window down waits for a
// withdrawal that never comes, which alone costs about two seconds; the
// extractor pays the same when its dialog closes.
#include <windows.h>

extern "C" void __stdcall NoopEntry() {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  DestroyWindow(window);
  ExitProcess(0);
}
