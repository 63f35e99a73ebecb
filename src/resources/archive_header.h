// The ArchiveHeader: the per-archive texts the builder stores, compressed,
// between the program image and the Zip data.
#pragma once

const int UNZIP_FOLDER_CAPACITY = 261;
const int CAPTION_TEXT_CAPACITY = 65;
const int COMMAND_FILE_CAPACITY = 257;
const int COMMAND_ARGUMENTS_CAPACITY = 257;
const int INFO_TEXT_CAPACITY = 512;
const int ABOUT_TEXT_CAPACITY = 516;
const int STARTUP_MESSAGE_CAPACITY = 514;
const int HEADER_STORED_MAX = 1256;
const int HEADER_INFLATED_MAX = 4100;

extern char UnzipFolder[UNZIP_FOLDER_CAPACITY];
// Allocated by start-up, zero-filled, before the header is read.
extern char* CaptionText;
extern char* CommandFile;
extern char* CommandArguments;
extern char* InfoText;
extern char* AboutText;
extern char* StartupMessage;  // null when the header has none

void ReadArchiveHeader();
