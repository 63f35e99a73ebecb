// The exit-code table. FatalMessage asks it, through FailureExitCode, for
// the code of every failure it reports; the few places that report a
// failure without unwinding record it through RecordFailure. Texts that
// are no messages (the header-corrupt text, the memory failures) carry
// their code where they are raised.
#include "resources/exit_codes.h"

#include "base/program_state.h"
#include "resources/message_table.h"

namespace {

struct MessageOutcome {
  unsigned char message;
  unsigned char exitCode;
};

const MessageOutcome EXIT_CODE_TABLE[] = {
    {MSG_INCOMPLETE, EXIT_CODE_DAMAGED_PROGRAM},
    {MSG_DAMAGED, EXIT_CODE_DAMAGED_PROGRAM},
    {MSG_NO_PASSWORD, EXIT_CODE_PASSWORD},
    {MSG_WRONG_PASSWORD, EXIT_CODE_PASSWORD},
    // A disk prompt ends the program only in silent mode, where nobody can
    // fetch the disk: the archive is incomplete.
    {MSG_INSERT_DISK, EXIT_CODE_DAMAGED_ARCHIVE},
    {MSG_BAD_DISK_LABEL, EXIT_CODE_DAMAGED_ARCHIVE},
    {MSG_UNSUPPORTED_METHOD, EXIT_CODE_DAMAGED_ARCHIVE},
    // Read as the format it is, but beyond what the program reads: no
    // password is ever asked for or checked.
    {MSG_ZIP64_UNSUPPORTED, EXIT_CODE_DAMAGED_ARCHIVE},
    {MSG_ENCRYPTION_UNSUPPORTED, EXIT_CODE_DAMAGED_ARCHIVE},
    {MSG_BAD_CRC, EXIT_CODE_DAMAGED_ARCHIVE},
    {MSG_INVALID_HEADER, EXIT_CODE_DAMAGED_ARCHIVE},
    {MSG_READ_ERROR, EXIT_CODE_DAMAGED_ARCHIVE},
    {MSG_IO_ERROR, EXIT_CODE_DAMAGED_ARCHIVE},
    // Message 28 names an entry that is refused before anything of it is
    // written; the output file's own creation failing is a write failure,
    // raised with its code.
    {MSG_CANT_CREATE_FILE, EXIT_CODE_NAME_REFUSED},
    {MSG_NAME_TOO_LONG, EXIT_CODE_NAME_REFUSED},
    {MSG_CANT_CREATE_FOLDER, EXIT_CODE_WRITE_FAILED},
    {MSG_WRITE_ERROR, EXIT_CODE_WRITE_FAILED},
    {MSG_NO_FOLDER, EXIT_CODE_USAGE},
    {MSG_FOLDER_TOO_LONG, EXIT_CODE_USAGE},
    {MSG_UNSUPPORTED_CHARACTERS, EXIT_CODE_USAGE},
    {MSG_INVALID_DRIVE, EXIT_CODE_USAGE},
    {MSG_COMMAND_ERROR, EXIT_CODE_COMMAND_FAILED},
    {MSG_NO_ASSOCIATION, EXIT_CODE_COMMAND_FAILED},
    {MSG_CHANGE_FOLDER_ERROR, EXIT_CODE_COMMAND_FAILED},
    {MSG_NEEDS_WINDOWS_95, EXIT_CODE_OTHER_FAILURE},
};

}  // namespace

int ExitCodeForMessage(int message) {
  for (const MessageOutcome& row : EXIT_CODE_TABLE)
    if (row.message == message) return row.exitCode;
  return EXIT_CODE_OTHER_FAILURE;
}

void RecordFailure(int message) { ProgramExitCode = ExitCodeForMessage(message); }

// A text is a message when it points into the MessageTable, or when it is
// the FormatBuffer, which holds the message fetched last, formatted. Any
// other text (a literal such as "not enough memory") is no message.
int FailureExitCode(const char* text) {
  if (text != FormatBuffer && !IsMessageText(text)) return EXIT_CODE_OTHER_FAILURE;
  return ExitCodeForMessage(MessageNumberOf(text));
}
