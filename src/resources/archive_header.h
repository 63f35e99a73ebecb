// The ArchiveHeader: the per-archive texts the builder stores, compressed,
// between the program image and the Zip data.
#pragma once

#include "format/archive_header.h"  // the fields and their capacities

extern char UnzipFolder[UNZIP_FOLDER_CAPACITY];
// Allocated by start-up, zero-filled, before the header is read.
extern char* CaptionText;
extern char* CommandFile;
extern char* CommandArguments;
extern char* InfoText;
extern char* AboutText;
extern char* StartupMessage;  // null when the header has none

void ReadArchiveHeader();

// Supplied above, by the spanned-set module (archive/spanned.cpp): disk 1 of
// a spanned set in the drive, asked for until it is, and the program's own
// file on it open as the ArchiveFile. The header lies in that file, so
// ReadArchiveHeader asks for it before it seeks, whoever called it and
// whatever disk was in the drive. Declared here, where it is needed, so
// that this layer never includes the one that answers.
void OpenProgramOnFirstDisk();
