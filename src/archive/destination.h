// Where an entry lands and whether it may be written.
#pragma once

extern int OverwriteWithoutPrompt;
// Set by ConfirmOverwrite: 1 when the entry's file exists and is to be
// replaced, 0 when it is new.
extern int ReplacingFile;

void JoinDestinationPath();
void CreatePathDirectories();
// Called at the start of every run: folders checked in an earlier run are
// checked again.
void ForgetKnownFolders();
int ConfirmOverwrite();  // 1 extract, 0 skip; Cancel unwinds with code 1

// 1 when the stored name stays inside the UnzipFolder once joined: no ".."
// component (nor one of dots and blanks that Windows reads as one), no
// component that names a device, no ':' anywhere, and no second leading
// separator. 0 otherwise.
int StoredNameIsContained(const char* storedName);
