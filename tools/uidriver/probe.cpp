// probe: a small stand-in program for the end-to-end tests.
//
//   probe.exe box STYLE CAPTION TEXT   shows a message box (STYLE as a number,
//                                      "\n" in TEXT as a line break) and
//                                      exits with the answer
//   probe.exe exit CODE                records as below, waits half a second
//                                      and exits with CODE (a number)
//   probe.exe slow                     a program slower than the driver, as
//                                      on a loaded machine: its window
//                                      "Slow" shows the box "Slow box"
//                                      ("Ready", information icon), which
//                                      paints only seconds after it shows;
//                                      seconds after the box is answered
//                                      the window's static 2 reads "done"
//                                      and its button "Go" (1) is enabled,
//                                      which ends the program with 0
//   probe.exe [anything]               appends its command line and current
//                                      folder to the file named by the
//                                      environment variable ZSFX_PROBE_LOG
//                                      (else probe.log in its current folder),
//                                      and the ANSI code page it runs with
//
// The self-extractor starts it as the command after extraction, so the
// tests can see what it was given and where it ran.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int PATH_CAPACITY = MAX_PATH + 1;
const int TEXT_CAPACITY = 2048;
// How long the slow program is slow each time: longer than the driver once
// gave a box to paint its icon (two seconds) and than one try of a message
// it sends (three).
const DWORD SLOW_MS = 4000;
const int SLOW_GO = IDOK;
const int SLOW_STATUS = 2;

void Unescape(const char* source, char* target, int capacity) {
  int length = 0;
  for (; *source && length < capacity - 1; source++) {
    if (source[0] == '\\' && source[1] == 'n') {
      target[length++] = '\n';
      source++;
    } else {
      target[length++] = *source;
    }
  }
  target[length] = '\0';
}

int Record() {
  char logPath[PATH_CAPACITY] = "probe.log";
  GetEnvironmentVariableA("ZSFX_PROBE_LOG", logPath, PATH_CAPACITY);
  char folder[PATH_CAPACITY] = "";
  GetCurrentDirectoryA(PATH_CAPACITY, folder);
  FILE* log = fopen(logPath, "a");
  if (!log) return 1;
  fprintf(log, "cmdline=%s\ncwd=%s\nacp=%u\n", GetCommandLineA(), folder, GetACP());
  fclose(log);
  return 0;
}

// For its first SLOW_MS the slow program's box paints nothing, as on a
// machine too busy to paint, while it still answers every message sent to
// it: each paint it is due is put off (emptied, after a pause, so that the
// system asks for it again).
HHOOK slowHook = nullptr;
DWORD paintPutOffSince = 0;
const DWORD PAINT_PAUSE_MS = 50;

LRESULT CALLBACK PutOffBoxPaint(int code, WPARAM removing, LPARAM message) {
  MSG* msg = reinterpret_cast<MSG*>(message);
  char name[16] = "";
  if (code == HC_ACTION && removing == PM_REMOVE && msg->message == WM_PAINT &&
      GetClassNameA(GetAncestor(msg->hwnd, GA_ROOT), name, sizeof name) &&
      strcmp(name, "#32770") == 0) {
    if (!paintPutOffSince) paintPutOffSince = GetTickCount();
    if (GetTickCount() - paintPutOffSince < SLOW_MS) {
      Sleep(PAINT_PAUSE_MS);
      msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(slowHook, code, removing, message);
}

LRESULT CALLBACK SlowWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == SLOW_GO) DestroyWindow(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

int Slow() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = SlowWindowProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "ProbeSlow";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("ProbeSlow", "Slow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                              150, nullptr, nullptr, instance, nullptr);
  HWND go = CreateWindowA("BUTTON", "Go", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 10, 80, 25, window,
                          reinterpret_cast<HMENU>(SLOW_GO), instance, nullptr);
  HWND status = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 10, 50, 200, 20, window,
                              reinterpret_cast<HMENU>(SLOW_STATUS), instance, nullptr);
  slowHook = SetWindowsHookExA(WH_GETMESSAGE, PutOffBoxPaint, nullptr, GetCurrentThreadId());
  MessageBoxA(window, "Ready", "Slow box", MB_OK | MB_ICONINFORMATION);
  UnhookWindowsHookEx(slowHook);
  // The work after the box: the window is enabled again already (the box
  // did that as it ended), its button and text not yet.
  Sleep(SLOW_MS);
  SetWindowTextA(status, "done");
  EnableWindow(go, TRUE);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "box") == 0) {
    char text[TEXT_CAPACITY];
    Unescape(argv[4], text, TEXT_CAPACITY);
    return MessageBoxA(nullptr, text, argv[3], static_cast<UINT>(strtoul(argv[2], nullptr, 0)));
  }
  if (argc == 2 && strcmp(argv[1], "slow") == 0) return Slow();
  if (argc == 3 && strcmp(argv[1], "exit") == 0) {
    Record();
    Sleep(500);  // long enough that a caller that did not wait would be gone
    return static_cast<int>(strtoul(argv[2], nullptr, 0));
  }
  return Record();
}
