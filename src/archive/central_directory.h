// The central directory as the list of record: in a single-file archive an
// entry is extracted only when the directory lists it, at the place where
// its local header stands and under the same name, method, sizes and CRC,
// so that what is extracted is what every Zip tool lists and tests.
#pragma once

#include <stdint.h>

// Results of LoadCentralDirectory.
const int LIST_SOUND = 0;
const int LIST_INVALID = 1;    // no end record there, or a directory that does not hold together
const int LIST_NO_MEMORY = 2;

// Before the walk: reads the directory that the end record at eocdOffset
// names into memory and checks that its records, whole and signed, fill it
// exactly and number what the end record says.
int LoadCentralDirectory(uint32_t eocdOffset, uint32_t zipDataOffset);

// 1 when the directory lists an entry at the file position where the local
// header in LocalHeaderRecord began, with the same name (in EntryName),
// method, sizes and CRC; 0 otherwise. An entry whose sizes and CRC follow
// its data (flag bit 3) and are 0 in its local header takes them from its
// listing.
int EntryIsListed(uint32_t position);

// The walk has met the first record behind the entries, at file position:
// 1 when that is where the directory begins and every entry it lists has
// been met. Later calls in the same walk answer 1.
int EveryEntryMet(uint32_t position);

// Frees the directory read by LoadCentralDirectory (none is fine).
void ReleaseCentralDirectory();
