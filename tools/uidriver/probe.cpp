// probe: a small stand-in program for the end-to-end tests.
//
//   probe.exe box STYLE CAPTION TEXT   shows a message box (STYLE as a number,
//                                      "\n" in TEXT as a line break) and
//                                      exits with the answer
//   probe.exe exit CODE                records as below, waits half a second
//                                      and exits with CODE (a number)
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "box") == 0) {
    char text[TEXT_CAPACITY];
    Unescape(argv[4], text, TEXT_CAPACITY);
    return MessageBoxA(nullptr, text, argv[3], static_cast<UINT>(strtoul(argv[2], nullptr, 0)));
  }
  if (argc == 3 && strcmp(argv[1], "exit") == 0) {
    Record();
    Sleep(500);  // long enough that a caller that did not wait would be gone
    return static_cast<int>(strtoul(argv[2], nullptr, 0));
  }
  return Record();
}
