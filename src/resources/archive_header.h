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
