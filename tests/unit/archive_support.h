// Shared set-up for the archive unit tests: the program's buffers and
// MessageTable ready, and a way to run a step that may end in a message box
// and an unwind.
#pragma once

#include <setjmp.h>
#include <sys/stat.h>

#include <string>

#include "app/startup.h"
#include "base/recovery.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "resources/message_table.h"

namespace archive_test {

// Prepares what start-up would have prepared, once per process.
inline void PrepareProgram() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  BuildCrcTable();
  if (!FormatBuffer) FormatBuffer = static_cast<char*>(SysAlloc(FORMAT_BUFFER_CAPACITY));
  if (!Window) Window = static_cast<uint8_t*>(SysAlloc(WINDOW_ALLOCATION));
  if (!InputBuffer) InputBuffer = static_cast<uint8_t*>(SysAlloc(INPUT_BUFFER_SIZE));
  if (!StagingBuffer) StagingBuffer = static_cast<uint8_t*>(SysAlloc(STAGING_BUFFER_SIZE));
  LoadMessageTable();
}

inline bool HostFileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

inline bool HostFolderExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs step under a fresh RecoveryPoint: 0 when it returned, else the
// unwind code.
template <typename Step>
int RunGuarded(Step step) {
  RecoveryOwnerNow = RECOVERY_RUN;
  int code = setjmp(RecoveryPoint);
  if (code != 0) {
    RecoveryOwnerNow = RECOVERY_NONE;
    return code;
  }
  step();
  RecoveryOwnerNow = RECOVERY_NONE;
  return 0;
}

// The transcript line of a message box without owner, as the host backend
// records it: answer is "ok", "yes", ..., or "ok (default)".
inline std::string BoxLine(const std::string& text, const char* buttons, const char* icon,
                           const char* answer) {
  return "box caption=\"Zorbex Self-Extractor\" text=" + HostQuote(text.c_str()) +
         " buttons=" + buttons + " icon=" + icon + " owner=none -> " + answer;
}

// The line of a fatal message box (error icon, OK).
inline std::string FatalLine(const std::string& text) {
  return BoxLine(text, "ok", "error", "ok (default)");
}

}  // namespace archive_test
