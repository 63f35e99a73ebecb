// The central directory as the list of record: a single-file archive is
// extracted entry by entry in the directory's order, from the places it
// lists, and each local header found there must agree with its listing
// (name, method, sizes and CRC), so that what is extracted is what every
// Zip tool lists and tests. A spanned set's directory is checked against
// the entries met once the walk reaches it.
#pragma once

#include <stdint.h>

// Results of LoadCentralDirectory.
const int LIST_SOUND = 0;
const int LIST_INVALID = 1;    // no end record there, or a directory that does not hold together
const int LIST_NO_MEMORY = 2;
const int LIST_ZIP64 = 3;        // Zip64 records or fields, which the program cannot read
const int LIST_ENCRYPTION = 4;   // entries under AES or strong encryption
const int LIST_DECOY = 5;        // a second archive other tools would list in its place

// Before the walk: reads the directory that the end record at eocdOffset
// names into memory and checks that its records, whole and signed, fill it
// exactly and number what the end record says, that every entry it lists
// begins at its own place between the archive's start and the directory,
// that none needs what the program cannot do (LIST_ZIP64,
// LIST_ENCRYPTION), and that no Zip64 locator in front of the end record
// would lead another tool to another directory (LIST_DECOY). The listings
// are handed out from the first.
int LoadCentralDirectory(uint32_t eocdOffset, uint32_t zipDataOffset);

// After a LoadCentralDirectory that found the directory sound: 1 when what
// follows the end record at eocdOffset is more than its comment and the
// certificate table, or holds another end record's signature.
int DecoyBehindEndRecord(uint32_t eocdOffset);

// Hands out the listed entries in the directory's order: 1 and the file
// position of the next one's local header, which becomes the current
// listing; 0 when every one has been handed out.
int NextListedEntry(uint32_t* position);

// 1 when the current listing agrees with the local header read at its place
// (LocalHeaderRecord and EntryName: the same name, method, sizes and CRC)
// and the entry's data ends before the next entry or the directory begins:
// no two entries share bytes. An entry whose sizes and CRC follow its data
// (flag bit 3) and are 0 in its local header takes them from its listing.
int EntryIsListed();

// 1 when the current listing is a folder marked only by its MS-DOS
// attribute: no trailing separator, no data.
int ListedAsFolder();

// The name the current listing's Unicode Path extra field gives the entry
// (UTF-8), when the field was made for the name the header holds (its
// CRC-32 is that of the first nameLength bytes of EntryName), and its
// length in *length; null otherwise.
const uint8_t* ListedUnicodeName(int nameLength, int* length);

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
