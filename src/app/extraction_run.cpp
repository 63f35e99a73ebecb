// The ExtractionRun: one walk over the archive under its own RecoveryPoint,
// so that any failure or cancellation ends only the run.
#include "archive/central_directory.h"
#include "archive/destination.h"
#include "archive/spanned.h"
#include "archive/walker.h"
#include "base/recovery.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "format/settings_block.h"
#include "resources/message_table.h"
#include "resources/reports.h"
#include "ui/main_dialog.h"

int ExtractionRun() {
  RunInProgress = 1;
  RecoveryOwnerNow = RECOVERY_RUN;
  volatile int result = ARM_RECOVERY_POINT();
  SysShowWaitCursor();
  if (result == 0) {
    BeginRunOutput();
    ForgetKnownFolders();
    int readFromDataOffset = 1;
    if (SpannedArchive) {
      RequestDisk(1, ExeVolumes);
      readFromDataOffset = ExeVolumes;  // a ".ZIP" volume is read from its start
    } else {
      LoadEntryList(Settings.eocdOffset, Settings.zipDataOffset);
    }
    if (readFromDataOffset &&
        SysSeek(ArchiveFile, long(Settings.zipDataOffset), SEEK_FROM_START) != long(Settings.zipDataOffset))
      FailWithMessage(MSG_IO_ERROR);
    WalkArchive();
    FinishRunOutput();
  }
  if (result != 0 && OutputFile != NO_FILE) {
    SysClose(OutputFile);  // the partly written file stays as far as it got
    OutputFile = NO_FILE;
  }
  DiscardReplacement();
  ReleaseCentralDirectory();
  if (result == 0) ProgramExitCode = EXIT_CODE_SUCCESS;
  if (result == UNWIND_CANCEL) ProgramExitCode = EXIT_CODE_CANCELLED;  // a failure has recorded its own
  SysShowArrowCursor();
  RunInProgress = 0;
  RecoveryOwnerNow = RECOVERY_NONE;
  return result;
}
