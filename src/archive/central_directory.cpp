// The central directory as the list of record. Every Zip tool, and every
// scanner that looks into the file, lists and tests an archive by its
// central directory. So a single-file archive is extracted by it: before
// the walk the whole directory is read into one block (its size comes from
// the end record and is bounded by the archive itself), its records are
// checked to fill it exactly, and the walker then visits the entries in
// the directory's order at the places it lists. Whatever lies between the
// entries -- padding, a gap before the directory, data descriptors with or
// without their signature, records no listing names -- is never read as a
// record, as no other tool reads it.
//
// Reading by the offsets lets one entry's data be another's, or the
// directory's (the overlap bombs, where a few kilobytes decode to gigabytes
// as many entries share one stream). So the places listed are sorted once,
// each must be the place of one entry only, and each entry's data must end
// before the next place or the directory begins.
//
// Other tools find the end record by searching backwards from the end of
// the file, and then look for a Zip64 locator right in front of it. So
// that they find the same one, nothing behind the end record may be another
// end record (a decoy archive in its comment, or in the signature), the
// only bytes allowed behind its comment are the PE's certificate table (an
// Authenticode signature, with the padding that aligns it), and no Zip64
// locator may stand in front of a classic end record that holds together.
//
// Offsets in the directory count from the start of the archive that the
// tools see. When a program stands in front of an archive that was written
// alone, they are short by the program's length; as the common tools do,
// the difference between where the directory is and where the end record
// says it is is taken as the bias of every offset (APPNOTE 4.3.16).
//
// A spanned set's directory lies on its last disk, which the walk reaches
// only after the entries: each entry met is noted as the key its listing
// must match (a few bytes and its name, about the size of its listing), and
// the directory's records are compared with the notes one after another.
//
// Owns the directory block, the sorted places and the notes from
// LoadCentralDirectory or the first note to ReleaseCentralDirectory; the
// walker and the ExtractionRun call in.
#include "archive/central_directory.h"

#include <stddef.h>
#include <string.h>

#include "archive/walker.h"
#include "archive/zip_signatures.h"
#include "engine/input_stage.h"
#include "engine/crc32.h"
#include "format/zip_format.h"
#include "platform/platform.h"
#include "resources/self_checks.h"

namespace {

uint8_t* Directory;           // the whole directory; null when none is loaded
const uint8_t* DirectoryEnd;  // behind its last record
const uint8_t* NextRecord;    // the listing NextListedEntry hands out next
const uint8_t* Listing;       // the current listing
uint32_t ListingPosition;     // the file position of its local header
uint32_t DirectoryStart;      // the directory's file position
uint32_t OffsetBias;          // file position minus listed offset
uint32_t EntriesListed;
uint32_t* Places;             // the file positions of the local headers, ascending
uint32_t EndRecordEnd;        // the file position behind the end record's comment

// The certificate table starts on an 8-byte boundary: up to 7 bytes of
// padding may stand between the end record's comment and the table.
const uint32_t CERTIFICATE_ALIGNMENT = 8;
// The tail behind the end record is searched this many bytes at a time.
const int TAIL_SEARCH_BLOCK = 2048;

uint32_t ReadLe16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t ReadLe32(const uint8_t* p) { return ReadLe16(p) | (ReadLe16(p + 2) << 16); }

uint32_t RecordLength(const uint8_t* record) {
  return CENTRAL_HEADER_SIZE + ReadLe16(record + CENTRAL_NAME_LENGTH) +
         ReadLe16(record + CENTRAL_EXTRA_LENGTH) + ReadLe16(record + CENTRAL_COMMENT_LENGTH);
}

int ReadAt(uint32_t position, void* buffer, uint32_t count) {
  return SysSeek(ArchiveFile, (long)position, SEEK_FROM_START) == (long)position &&
         SysRead(ArchiveFile, buffer, (int)count) == (int)count;
}

// Notes of the entries a spanned walk met, one behind the other: each the
// fields the directory must list it with, then its name.
#pragma pack(push, 1)
struct EntryNote {
  uint16_t method;
  uint8_t sizesAndName[CRC_SIZES_AND_NAME_LENGTH];
  uint16_t disk;
  uint32_t offset;
  char name[STORED_NAME_MAX];
};
#pragma pack(pop)
const uint32_t NOTE_FIELDS_LENGTH = offsetof(EntryNote, name);
// In sizesAndName, behind the CRC and both sizes.
const int NOTE_NAME_LENGTH = CENTRAL_NAME_LENGTH - CENTRAL_CRC;
struct {
  uint8_t* notes;
  uint32_t used;
  uint32_t compared;
  uint32_t count;
} Notes;

// The note of an entry (its name in EntryName), put behind the others or,
// when compare is set, compared with the next one; 1 when noted or equal.
int NoteOrCompare(uint16_t method, const void* sizesAndName, uint16_t disk, uint32_t offset,
                  int compare) {
  EntryNote key;
  key.method = method;
  memcpy(key.sizesAndName, sizesAndName, CRC_SIZES_AND_NAME_LENGTH);
  key.disk = disk;
  key.offset = offset;
  uint32_t length = NOTE_FIELDS_LENGTH + ReadLe16(key.sizesAndName + NOTE_NAME_LENGTH);
  // Longer than any note: the name read with it was refused.
  if (length > sizeof key) return 0;
  memcpy(key.name, EntryName, length - NOTE_FIELDS_LENGTH);
  uint8_t* note = Notes.notes + (compare ? Notes.compared : Notes.used);
  if (compare) {
    if (Notes.used - Notes.compared < length || memcmp(note, &key, length) != 0) return 0;
    Notes.compared += length;
  } else {
    memcpy(note, &key, length);
    Notes.used += length;
    Notes.count++;
  }
  return 1;
}

// 1 when exactly count records fill the block, each whole and signed.
int RecordsFillDirectory(uint32_t count) {
  const uint8_t* record = Directory;
  for (uint32_t n = 0; n < count; n++) {
    uint32_t room = (uint32_t)(DirectoryEnd - record);
    if (room < (uint32_t)CENTRAL_HEADER_SIZE || !SignatureIs(record, CentralHeaderSig) ||
        RecordLength(record) > room) {
      return 0;
    }
    record += RecordLength(record);
  }
  return record == DirectoryEnd;
}

// What a listing needs that the program cannot do. A size or offset field
// of all ones, or a disk number of all ones, takes its value from a Zip64
// field (APPNOTE 4.5.3); AES (method 99) and strong encryption (flag bit
// 6) are no traditional encryption, whatever password is given.
int ListingNeeds(const uint8_t* record) {
  if (ReadLe32(record + CENTRAL_COMPRESSED_SIZE) == ZIP32_LIMIT ||
      ReadLe32(record + CENTRAL_UNCOMPRESSED_SIZE) == ZIP32_LIMIT ||
      ReadLe32(record + CENTRAL_LOCAL_OFFSET) == ZIP32_LIMIT ||
      ReadLe16(record + CENTRAL_DISK) == ENTRY_COUNT_LIMIT) {
    return LIST_ZIP64;
  }
  if (ReadLe16(record + CENTRAL_METHOD) == METHOD_AES ||
      (ReadLe16(record + CENTRAL_FLAGS) & FLAG_STRONG_ENCRYPTION)) {
    return LIST_ENCRYPTION;
  }
  return LIST_SOUND;
}

// Sorts the places in ascending order (a heap sort: no memory beyond the
// array, and no case that takes longer than n log n steps).
void SiftDown(uint32_t* places, uint32_t root, uint32_t count) {
  for (uint32_t child; (child = 2 * root + 1) < count; root = child) {
    if (child + 1 < count && places[child + 1] > places[child]) child++;
    if (places[root] >= places[child]) return;
    uint32_t held = places[root];
    places[root] = places[child];
    places[child] = held;
  }
}

void SortPlaces(uint32_t* places, uint32_t count) {
  for (uint32_t n = count / 2; n-- > 0;) SiftDown(places, n, count);
  for (uint32_t n = count; n-- > 1;) {
    uint32_t largest = places[0];
    places[0] = places[n];
    places[n] = largest;
    SiftDown(places, 0, n);
  }
}

// Checks every listing and gathers the places of the local headers: each
// past the archive's start, before the directory, and the place of one
// listing only.
int CheckListings(uint32_t zipDataOffset) {
  Places = (uint32_t*)SysAlloc(EntriesListed * sizeof(uint32_t) + 1);
  if (!Places) return LIST_NO_MEMORY;
  const uint8_t* record = Directory;
  for (uint32_t n = 0; n < EntriesListed; n++, record += RecordLength(record)) {
    int needs = ListingNeeds(record);
    if (needs != LIST_SOUND) return needs;
    uint32_t place = ReadLe32(record + CENTRAL_LOCAL_OFFSET) + OffsetBias;
    if (place < zipDataOffset || place >= DirectoryStart) return LIST_INVALID;
    Places[n] = place;
  }
  SortPlaces(Places, EntriesListed);
  for (uint32_t n = 1; n < EntriesListed; n++) {
    if (Places[n] == Places[n - 1]) return LIST_INVALID;
  }
  return LIST_SOUND;
}

// Where the entry that begins at place must have ended: the next place, or
// the directory.
uint32_t NextPlaceAfter(uint32_t place) {
  uint32_t low = 0, high = EntriesListed;  // the first place above lies in [low, high]
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (Places[middle] <= place) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < EntriesListed ? Places[low] : DirectoryStart;
}

// The listing agrees with the local header just read. A descriptor entry
// may carry zeros where its CRC and sizes would be; those come from here.
int ListingMatches(const uint8_t* record) {
  LocalHeaderFields& local = LocalHeaderRecord;
  if (local.flags & FLAG_DESCRIPTOR) {
    if (local.crc32 == 0) local.crc32 = ReadLe32(record + CENTRAL_CRC);
    if (local.compressedSize == 0) local.compressedSize = ReadLe32(record + CENTRAL_CRC + 4);
    if (local.uncompressedSize == 0) local.uncompressedSize = ReadLe32(record + CENTRAL_CRC + 8);
  }
  return ReadLe16(record + CENTRAL_METHOD) == local.method &&
         memcmp(&local.crc32, record + CENTRAL_CRC, CRC_SIZES_AND_NAME_LENGTH) == 0 &&
         memcmp(EntryName, record + CENTRAL_HEADER_SIZE, local.nameLength) == 0;
}

// A Zip64 archive keeps its directory's true place and size in a Zip64 end
// record, whose locator stands right before the classic end record.
int Zip64LocatorBefore(uint32_t eocdOffset, uint32_t zipDataOffset) {
  uint8_t locator[ZIP_SIGNATURE_SIZE];
  return eocdOffset - zipDataOffset >= (uint32_t)ZIP64_LOCATOR_SIZE &&
         ReadAt(eocdOffset - ZIP64_LOCATOR_SIZE, locator, sizeof locator) &&
         SignatureIs(locator, Zip64LocatorSig);
}

int LoadListings(uint32_t eocdOffset, uint32_t zipDataOffset) {
  uint8_t end[END_RECORD_SIZE];
  if (eocdOffset == 0 || eocdOffset < zipDataOffset || !ReadAt(eocdOffset, end, sizeof end) ||
      !SignatureIs(end, EndOfDirSig)) {
    return LIST_INVALID;
  }
  // One disk: both disk numbers 0, every entry on it.
  uint32_t size = ReadLe32(end + END_DIRECTORY_SIZE);
  uint32_t count = ReadLe16(end + END_ENTRIES_TOTAL);
  // This disk and the directory's disk, read as one word.
  static_assert(END_DIRECTORY_DISK == END_THIS_DISK + 2, "the two disk numbers side by side");
  if (ReadLe32(end + END_THIS_DISK) != 0 || ReadLe16(end + END_ENTRIES_HERE) != count ||
      size > eocdOffset - zipDataOffset) {
    return LIST_INVALID;
  }
  Directory = (uint8_t*)SysAlloc(size + 1);  // + 1: an empty directory still has a block
  if (!Directory) return LIST_NO_MEMORY;
  DirectoryEnd = Directory + size;
  NextRecord = Directory;
  DirectoryStart = eocdOffset - size;
  OffsetBias = DirectoryStart - ReadLe32(end + END_DIRECTORY_OFFSET);
  EntriesListed = count;
  EndRecordEnd = eocdOffset + END_RECORD_SIZE + ReadLe16(end + END_COMMENT_LENGTH);
  if (!ReadAt(DirectoryStart, Directory, size) || !RecordsFillDirectory(count)) return LIST_INVALID;
  return CheckListings(zipDataOffset);
}
}  // namespace

int LoadCentralDirectory(uint32_t eocdOffset, uint32_t zipDataOffset) {
  ReleaseCentralDirectory();
  int result = LoadListings(eocdOffset, zipDataOffset);
  int zip64Locator = Zip64LocatorBefore(eocdOffset, zipDataOffset);
  // A Zip64 archive's classic end record does not describe its directory:
  // what reads as damage there is the format the program cannot read.
  if (result == LIST_INVALID && zip64Locator) return LIST_ZIP64;
  if (result != LIST_SOUND) return result;
  // Beside a classic directory that holds together, a locator is a decoy.
  return zip64Locator ? LIST_DECOY : LIST_SOUND;
}

int DecoyBehindEndRecord(uint32_t eocdOffset) {
  long fileEnd = SysSeek(ArchiveFile, 0, SEEK_FROM_END);
  if (fileEnd < 0 || (uint32_t)fileEnd < EndRecordEnd) return 1;
  if ((uint32_t)fileEnd > EndRecordEnd) {
    uint32_t tableAt, tableSize;
    if (!ReadCertificateTable(&tableAt, &tableSize) || tableSize == 0 || tableAt < EndRecordEnd ||
        tableAt - EndRecordEnd >= CERTIFICATE_ALIGNMENT || tableSize != (uint32_t)fileEnd - tableAt) {
      return 1;
    }
  }
  // From behind the record's own signature, which no other can overlap;
  // each block keeps the last three bytes of the one before in front of it.
  const int kept = ZIP_SIGNATURE_SIZE - 1;
  uint8_t block[kept + TAIL_SEARCH_BLOCK];
  uint32_t at = eocdOffset + ZIP_SIGNATURE_SIZE;
  int held = 0;
  if (SysSeek(ArchiveFile, (long)at, SEEK_FROM_START) != (long)at) return 1;
  while (at < (uint32_t)fileEnd) {
    uint32_t left = (uint32_t)fileEnd - at;
    int count = left < (uint32_t)TAIL_SEARCH_BLOCK ? (int)left : TAIL_SEARCH_BLOCK;
    if (SysRead(ArchiveFile, block + held, count) != count) return 1;
    int length = held + count;
    for (int i = 0; i + ZIP_SIGNATURE_SIZE <= length; i++) {
      if (SignatureIs(block + i, EndOfDirSig)) return 1;
    }
    held = length < kept ? length : kept;
    for (int i = 0; i < held; i++) block[i] = block[length - held + i];
    at += (uint32_t)count;
  }
  return 0;
}

int NextListedEntry(uint32_t* position) {
  if (!Directory || NextRecord == DirectoryEnd) return 0;
  Listing = NextRecord;
  NextRecord += RecordLength(Listing);
  ListingPosition = ReadLe32(Listing + CENTRAL_LOCAL_OFFSET) + OffsetBias;
  *position = ListingPosition;
  return 1;
}

int EntryIsListed() {
  if (!Listing || !ListingMatches(Listing)) return 0;
  const LocalHeaderFields& local = LocalHeaderRecord;
  uint64_t dataEnd = (uint64_t)ListingPosition + LOCAL_HEADER_SIZE + local.nameLength +
                     local.extraLength + local.compressedSize;
  return dataEnd <= NextPlaceAfter(ListingPosition);
}

int ListedAsFolder() {
  return Listing && (ReadLe32(Listing + CENTRAL_EXTERNAL_ATTRIBUTES) & DOS_ATTRIBUTE_DIRECTORY) &&
         ReadLe32(Listing + CENTRAL_COMPRESSED_SIZE) == 0 &&
         ReadLe32(Listing + CENTRAL_UNCOMPRESSED_SIZE) == 0;
}

const uint8_t* ListedUnicodeName(int nameLength, int* length) {
  if (!Listing) return nullptr;
  const uint8_t* field = Listing + CENTRAL_HEADER_SIZE + ReadLe16(Listing + CENTRAL_NAME_LENGTH);
  const uint8_t* fieldsEnd = field + ReadLe16(Listing + CENTRAL_EXTRA_LENGTH);
  while (fieldsEnd - field >= EXTRA_FIELD_HEADER_SIZE) {
    uint32_t id = ReadLe16(field), size = ReadLe16(field + EXTRA_FIELD_LENGTH);
    const uint8_t* data = field + EXTRA_FIELD_HEADER_SIZE;
    if (size > (uint32_t)(fieldsEnd - data)) return nullptr;
    // APPNOTE 4.6.9: a version byte of 1, the CRC-32 of the header's name,
    // then the name in UTF-8.
    if (id == EXTRA_UNICODE_PATH && size >= UNICODE_PATH_NAME && data[0] == UNICODE_PATH_VERSION) {
      CrcBegin();
      CrcUpdate((const uint8_t*)EntryName, (unsigned)nameLength);
      if (CrcFinish() != ReadLe32(data + UNICODE_PATH_CRC)) return nullptr;
      *length = (int)(size - UNICODE_PATH_NAME);
      return data + UNICODE_PATH_NAME;
    }
    field = data + size;
  }
  return nullptr;
}

int NoteEntryMet(uint16_t disk, uint32_t offset) {
  // One block for as many notes as a directory can number: memory is taken
  // only as the notes fill it.
  if (!Notes.notes) Notes.notes = (uint8_t*)SysAlloc(ENTRY_COUNT_LIMIT * sizeof(EntryNote));
  if (!Notes.notes) return LIST_NO_MEMORY;
  if (Notes.count == ENTRY_COUNT_LIMIT) return LIST_INVALID;
  NoteOrCompare(LocalHeaderRecord.method, &LocalHeaderRecord.crc32, disk, offset, 0);
  return LIST_SOUND;
}

int ListsNextEntryMet(const uint8_t* header) {
  return NoteOrCompare((uint16_t)ReadLe16(header + BehindSignature(CENTRAL_METHOD)),
                       header + BehindSignature(CENTRAL_CRC),
                       (uint16_t)ReadLe16(header + BehindSignature(CENTRAL_DISK)),
                       ReadLe32(header + BehindSignature(CENTRAL_LOCAL_OFFSET)), 1);
}

int EveryEntryListed(uint32_t total) {
  return Notes.compared == Notes.used && total == Notes.count;
}

void ReleaseCentralDirectory() {
  SysFree(Directory);
  Directory = nullptr;
  Listing = nullptr;
  SysFree(Places);
  Places = nullptr;
  SysFree(Notes.notes);
  memset(&Notes, 0, sizeof Notes);
}
