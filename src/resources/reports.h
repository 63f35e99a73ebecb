// The one way a failure is told in the program's own words: a message of
// the MessageTable shown in a box (none in silent mode), then an unwind to
// the RecoveryPoint.
#pragma once

// Message number as it stands.
[[noreturn]] void FailWithMessage(int message);
// Message number with argument put in for its one %s.
[[noreturn]] void FailWithArgument(int message, const char* argument);
