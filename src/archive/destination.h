// Where an entry lands and whether it may be written.
#pragma once

extern int OverwriteWithoutPrompt;
// 1 when the caller of a silent run said to keep existing files (-skip).
// Silent mode has nobody to ask: without this or OverwriteWithoutPrompt an
// existing file ends the run (EXIT_CODE_FILE_EXISTS).
extern int KeepExistingFiles;
// Set by ConfirmOverwrite: 1 when the entry's file exists and is to be
// replaced, 0 when it is new.
extern int ReplacingFile;

void JoinDestinationPath();
void CreatePathDirectories();
// Called at the start of every run: folders checked in an earlier run are
// checked again, and files written in an earlier run are no longer this
// run's own.
void ForgetKnownFolders();
// Called once the entry's file at EntryName is written: 1 when it is a
// file this run has not written before, 0 when it replaced one this run
// wrote under a name Windows takes for the same ("Readme.txt" and
// "README.TXT"). The files counted are the files on disk, not the entries.
int CountWrittenFile();
// 1 extract, 0 skip; Cancel unwinds with code 1. In silent mode, where the
// question would be asked, the run ends instead before anything of the
// entry is written (exit code 10), unless KeepExistingFiles says skip.
int ConfirmOverwrite();

// 1 when the stored name stays inside the UnzipFolder once joined: no ".."
// component (nor one of dots and blanks that Windows reads as one), no
// component that names a device or ends in a dot or blank ("." alone
// excepted), no ':' anywhere, and no second leading separator. 0
// otherwise.
int StoredNameIsContained(const char* storedName);
