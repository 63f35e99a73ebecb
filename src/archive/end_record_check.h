// The start-up check that the Zip data ends where the builder said.
#pragma once

// Message 39 (damaged) when the SettingsBlock names an end record and no
// end record, or digital signature record, begins there.
void EndOfDirCheck();
