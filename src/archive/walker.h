// The Zip record walker: extracts each entry of the appended archive, a
// single-file archive in the order of its central directory, a spanned set
// in file order across its disks.
#pragma once

#include <stdint.h>

#include "archive/entry_paths.h"
#include "format/zip_format.h"  // LocalHeaderFields

// The stored name, then the destination path: PATH_LENGTH_MAX characters,
// which a UTF-8 path may spell in up to three bytes each.
const int ENTRY_NAME_CAPACITY = UTF8_PATH_CAPACITY;
const int STORED_NAME_MAX = 200;

extern LocalHeaderFields LocalHeaderRecord;
extern char EntryName[ENTRY_NAME_CAPACITY];
extern int DescriptorFollows;
extern int FilesUnzipped;

// Before the walk of a single-file archive: the central directory that the
// end record at eocdOffset names becomes the list of what is extracted.
// Message 31 when it is missing or does not hold together; message 41 or 42
// when it needs Zip64, or AES or strong encryption.
void LoadEntryList(uint32_t eocdOffset, uint32_t zipDataOffset);
// At start-up, before any question is asked: messages 41 and 42 as above,
// and message 31 for an archive behind which other tools would find
// another; nothing else (a damaged directory is the run's to report).
void RefuseUnreadableArchive(uint32_t eocdOffset, uint32_t zipDataOffset);
void WalkArchive();

// Called by WalkArchive after it has matched the corresponding signature
// (the last two in a spanned set only).
void ProcessLocalEntry();
void SkipCentralHeader();
void ReadEndRecord();
// The steps of one file entry, once the destination, overwrite and
// password decisions have let it through.
void ExtractEntry();
void CreateOutputFile();
// While an existing file is being replaced: the new file written beside it
// (empty otherwise). DiscardReplacement, called after an unwind once the
// OutputFile is closed, removes it and leaves the old file as it was.
extern char ReplacementPath[ENTRY_NAME_CAPACITY];
void DiscardReplacement();
void SetOutputFileTime();
// The byte the current entry's encryption header decrypts to last when the
// password fits: the high byte of its CRC-32, or with a data descriptor
// (the CRC was not known when the header was made) the high byte of its
// modification time.
uint8_t EncryptionCheckByte();
// Moves each field of a DOS date and time to its nearest valid value
// (seconds, minutes, hours, day and month; the year is kept).
void ClampDosDateTime(unsigned* dosDate, unsigned* dosTime);

// Supplied above the archive layer (the window backend): shows message 34
// with the entry now being extracted in the MainDialog's status line.
void ShowStatusText();
