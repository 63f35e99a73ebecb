// Test support for code that expects the program around it: the state
// start-up prepares, made by start-up's own functions, and a RecoveryPoint
// to run a step under, so that a failure (a box, then an unwind) comes back
// to the test as an unwind code instead of ending the process.
// Used by the unit tests, the fuzz targets and the decoder benchmark.
#pragma once

#include <setjmp.h>
#include <stdlib.h>

#include "app/startup.h"
#include "archive/zip_signatures.h"
#include "base/recovery.h"
#include "engine/crc32.h"
#include "resources/message_table.h"

// Once per process, what start-up prepares before the archive is read: the
// Zip signatures and the CRC table, the setting strings with the
// FormatBuffer and the decoder's work buffers (by start-up's allocations),
// and the MessageTable. The buffers then live as long as the process, as
// in the program.
inline void PrepareProgram() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  AssembleZipSignatures();
  BuildCrcTable();
  if (!AllocateSettingStrings() || !AllocateWorkBuffers()) abort();
  LoadMessageTable();
}

// Runs step under a fresh RecoveryPoint armed for owner (a run, or start-up
// for the checks it makes before the MainDialog): 0 when step returned, else
// the unwind code (UNWIND_FAILURE for a reported failure or an abort,
// UNWIND_CANCEL for Cancel at an overwrite prompt). ProgramExitCode then
// holds the exit code the failure stands for.
template <typename Step>
int RunGuarded(Step step, RecoveryOwner owner = RECOVERY_RUN) {
  RecoveryOwnerNow = owner;
  int code = setjmp(RecoveryPoint);
  if (code == 0) step();
  RecoveryOwnerNow = RECOVERY_NONE;
  return code;
}
