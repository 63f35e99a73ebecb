// Shared helpers for the archive unit tests: the program prepared and steps
// run under a RecoveryPoint (tests/support/program_support.h), host files
// looked at, and the transcript lines of the boxes they expect.
#pragma once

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
#include "tests/support/program_support.h"

namespace archive_test {

inline bool HostFileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

inline bool HostFolderExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
