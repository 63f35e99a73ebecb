/*
 * Builds the host machine the fuzz targets run on. FuzzStartUp makes a scratch folder once per
 * process, removed at exit, and prepares the program's start-up state. FuzzPrepare then resets the
 * host for each input and writes that input as C:\fuzz.exe. FuzzInflateInMemory drives the
 * decoder's memory mode through the shared input and output cursors. FuzzStartUp must run first,
 * because FuzzPrepare maps drive C onto the folder it creates.
 */
#include "tests/fuzz/fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/support/program_support.h"

namespace {
std::string root;
}

const std::string& FuzzRoot() { return root; }

void FuzzStartUp() {
  if (!root.empty()) return;
  // Falls back to /tmp when /dev/shm is not writable.
  const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(shm) + "/zsfx-fuzz.XXXXXX";
  root = mkdtemp(&pattern[0]);
  atexit([] { std::filesystem::remove_all(root); });
  HostReset();
  // ZSFX_FUZZ_ECHO=1 shows every box and started program on stderr.
  if (getenv("ZSFX_FUZZ_ECHO")) HostSetEcho(stderr);
  HostMapDrive('c', root);
  HostSetModulePath("C:\\fuzz.exe");
  snprintf(ModulePath, sizeof ModulePath, "C:\\fuzz.exe");
  PrepareProgram();
}

void FuzzPrepare(const uint8_t* data, size_t size) {
  HostReset();
  HostSetPatience(8);
  HostMapDrive('c', root);
  HostSetModulePath("C:\\fuzz.exe");
  HostSetCurrentFolder("C:\\");
  // Emptying the output folder for each input keeps files from an earlier input from affecting
  // this one.
  std::filesystem::remove_all(root + "/out");
  std::filesystem::create_directory(root + "/out");
  // The drive is disk 1 of a set, for spanned runs.
  FILE* label = fopen((root + "/.windows-label").c_str(), "wb");
  fputs("PKBACK# 001", label);
  fclose(label);
  FILE* file = fopen((root + "/fuzz.exe").c_str(), "wb");
  if (size) fwrite(data, 1, size, file);
  fclose(file);
}

MemoryDecoding FuzzInflateInMemory(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
  InputCursor = data;
  InputCount = (int32_t)size;
  OutputCursor = out;
  OutputLimit = out + capacity;
  OutputOverrun = 0;
  // MemoryMode is switched back off after the call so that later file-mode runs see it clear.
  MemoryMode = 1;
  int result = InflateStream();
  MemoryMode = 0;
  InputCursor = nullptr;
  return MemoryDecoding{result, size_t(OutputCursor - out), OutputOverrun};
}
