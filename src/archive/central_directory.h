// The central directory as the list of record: in a single-file archive an
// entry is extracted only when the directory lists it, at the place where
// its local header stands and under the same name, method, sizes and CRC,
// so that what is extracted is what every Zip tool lists and tests. A
// spanned set's directory is checked against the entries met once the walk
// reaches it.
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

// A spanned set's directory comes on its last disk, behind the entries: the
// walk notes each entry it meets (LocalHeaderRecord and EntryName, found at
// offset in the volume of disk, counted from 0), and the directory, read as
// the walk reaches it, must list exactly those, in the same order. LIST_INVALID
// past the most entries a directory can number.
int NoteEntryMet(uint16_t disk, uint32_t offset);
// 1 when the central header (its fixed part behind the signature, its name
// in EntryName) lists the next entry met, at its place and with the same name,
// method, CRC and sizes.
int ListsNextEntryMet(const uint8_t* header);
// At the end record: 1 when every entry met was listed and total, the
// record's count, numbers them.
int EveryEntryListed(uint32_t total);

// Frees the directory read by LoadCentralDirectory and the entries noted in
// a spanned set (none is fine).
void ReleaseCentralDirectory();
