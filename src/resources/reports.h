// The one way a failure is told in the program's own words: a message of
// the MessageTable shown in a box (none in silent mode), then an unwind to
// the RecoveryPoint. Beside it, the text of a message with its fields
// filled in, for a failure or for a question that fails when nobody can
// answer it.
#pragma once

// The text of message with the arguments that follow put in for its
// fields (%s, %d, %08lx ..., in order), in the FormatBuffer, which it
// returns.
const char* MessageWithArguments(int message, ...);
// Message number as it stands.
[[noreturn]] void FailWithMessage(int message);
// Message number with the arguments that follow put in for its fields.
[[noreturn]] void FailWithArguments(int message, ...);
// The text of message filled in as by MessageWithArguments, for a
// question only the user can answer, which the caller then shows; in
// silent mode nobody can answer it, and the text is the failure instead.
const char* QuestionText(int message, ...);
