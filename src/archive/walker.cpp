// The Zip record walker: the body of an ExtractionRun. It reads the
// appended archive strictly in file order, record after record, from the
// first local header to the end-of-central-directory record, and extracts
// each entry as it passes. It never seeks by the central directory's
// offsets, and the archive is read once, front to back; but the directory
// is the list of record. In a single-file archive it is read first, and a
// local header it does not list, or lists differently, ends the walk before
// anything of that entry is written; a spanned set's directory, on its last
// disk, must list exactly the entries met, or the run ends with message 31
// when the walk reaches it (see central_directory.cpp).
//
// Owns LocalHeaderRecord, EntryName, DescriptorFollows, FilesUnzipped and,
// while an entry is written, the OutputFile. Every failure is fatal: a
// message box, then an unwind to the ExtractionRun, whose recovery code
// closes a half-written OutputFile.
#include "archive/walker.h"

#include "archive/central_directory.h"
#include "archive/destination.h"
#include "archive/entry_paths.h"
#include "archive/path_utils.h"
#include "archive/spanned.h"
#include "archive/zip_signatures.h"
#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/crc32.h"
#include "engine/decrypt.h"
#include "engine/inflate.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "format/zip_format.h"
#include "platform/platform.h"
#include "resources/message_table.h"
#include "resources/reports.h"

LocalHeaderFields LocalHeaderRecord;
char EntryName[ENTRY_NAME_CAPACITY];
int DescriptorFollows;
int FilesUnzipped;

namespace {
// Names tried for a replacement before giving up, and room for the longest.
const unsigned REPLACEMENT_ATTEMPTS = 64;
const int REPLACEMENT_NAME_CAPACITY = 12;

unsigned ReadLe16(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

// 1 when count bytes arrived whole.
int ReadWhole(void* buffer, int count) { return SysRead(ArchiveFile, buffer, count) == count; }

// Passes over count bytes of the current volume with a relative seek.
// The count comes from the archive: one that is negative (a size of 2 GiB
// or more) would move backwards and could make the walk go round forever,
// so it is a read error like a seek that does not land where asked.
void PassOver(int32_t count, int readError) {
  if (count < 0) ReportReadError(readError);
  if (count == 0) return;
  long here = SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT);
  if (here == -1 || (unsigned long)SysSeek(ArchiveFile, count, SEEK_FROM_CURRENT) !=
                        (unsigned long)here + (unsigned long)count) {
    ReportReadError(readError);
  }
}

// The next record's signature or header: in a spanned set a short read
// means the volume has ended, and the record is read whole from the start
// of the next one (the bytes already read are dropped).
void ReadRecord(void* buffer, int count, int spannedError, int singleError) {
  if (ReadWhole(buffer, count)) return;
  if (!SpannedArchive) ReportReadError(singleError);
  RequestDisk((uint16_t)(CurrentDisk + 1), ExeVolumes);
  if (!ReadWhole(buffer, count)) ReportReadError(spannedError);
}

// Where the record being read began, in the current volume.
uint32_t RecordStart;

// Message 31 for a directory that is not the list of what the walk met.
void RequireListing(int listed) {
  if (!listed) FailWithMessage(MSG_INVALID_HEADER);
}

void HoldList(int result) {
  if (result == LIST_NO_MEMORY) FatalMessage("not enough memory");
  RequireListing(result == LIST_SOUND);
}

// The entries end where the directory begins, and every entry it lists
// was met: a record the walk does not know ends it early.
void EndOfEntries() { RequireListing(EveryEntryMet(RecordStart)); }

void SkipEntry() {
  if (SpannedArchive) {
    while (SkipEntryData() != 0) {
    }
  } else {
    PassOver(EntryBytesLeft, READ_ERROR_DATA);
  }
}

// A directory entry creates its folder and nothing else. Its data, if it
// has any, is passed over whatever its uncompressed size says: reading it
// as records would go wrong at the first byte.
void ProcessDirectoryEntry() {
  ShowableEntryPath(CurrentFilePath, PATH_CAPACITY, EntryName);
  CreatePathDirectories();
  PassOver(EntryBytesLeft, READ_ERROR_DATA);
}

// What can refuse an entry without reading its data is decided before
// anything of it exists on disk: no folder is made and no file truncated
// for an entry that cannot be extracted.
void RefuseUndecodableEntry() {
  int32_t dataBytes = EntryBytesLeft - (EntryEncrypted ? ENCRYPTION_HEADER_SIZE : 0);
  if (dataBytes != 0 && LocalHeaderRecord.method != METHOD_STORED &&
      LocalHeaderRecord.method != METHOD_DEFLATED) {
    FailWithMessage(MSG_UNSUPPORTED_METHOD);
  }
  if (EntryEncrypted && !StoredPassword) FailWithMessage(MSG_NO_PASSWORD);
}

void ProcessFileEntry() {
  ShowableEntryPath(CurrentFilePath, PATH_CAPACITY, EntryName);
  JoinDestinationPath();
  RefuseUndecodableEntry();
  CreatePathDirectories();
  // A name that can be made new had nothing in its place: nothing to
  // replace, no link to refuse, no question to ask. Making it first spares
  // a look-up of the name, which under Wine reads the whole folder as the
  // creation does once more. An encrypted entry's file waits for its
  // password test, so that a wrong password leaves no file behind.
  if (!EntryEncrypted) OutputFile = CreateEntryFile(EntryName);
  if (OutputFile == NO_FILE && !ConfirmOverwrite()) {
    // Declined: the password is not tested, the encryption header goes
    // with the data.
    SkipEntry();
    return;
  }
  if (EntryEncrypted && !CheckEncryptionHeader(EncryptionCheckByte())) {
    FailWithMessage(MSG_WRONG_PASSWORD);
  }
  ExtractEntry();
}

void StoredCopy() {
  uint16_t cell;
  while (ReadInputByte(&cell)) PutOutputByte((uint8_t)cell);
}
}  // namespace

uint8_t EncryptionCheckByte() {
  return (LocalHeaderRecord.flags & FLAG_DESCRIPTOR) ? (uint8_t)(LocalHeaderRecord.dosTime >> 8)
                                                     : (uint8_t)(LocalHeaderRecord.crc32 >> 24);
}

void ClampDosDateTime(unsigned* dosDate, unsigned* dosTime) {
  unsigned t = *dosTime, d = *dosDate;
  unsigned halfSeconds = t & 0x1F, minutes = (t >> 5) & 0x3F, hours = (t >> 11) & 0x1F;
  unsigned day = d & 0x1F, month = (d >> 5) & 0x0F, years = d >> 9;
  if (halfSeconds > 29) halfSeconds = 29;
  if (minutes > 59) minutes = 59;
  if (hours > 23) hours = 23;
  if (day == 0) day = 1;
  if (month == 0) month = 1;
  if (month > 12) month = 12;
  *dosTime = (hours << 11) | (minutes << 5) | halfSeconds;
  *dosDate = (years << 9) | (month << 5) | day;
}

namespace {
// CurrentFilePath holds the full path as a box shows it. The name passed
// every check: the folder refused the file, a write failure.
[[noreturn]] void FailToCreate() {
  FatalMessageWithCode(EXIT_CODE_WRITE_FAILED,
                       MessageWithArguments(MSG_CANT_CREATE_FILE, CurrentFilePath));
}

// The folder of EntryName followed by name, in ReplacementPath; 0 when the
// path would be too long for the file system.
int PlaceBesideEntry(const char* name) {
  TextCopy(ReplacementPath, ENTRY_NAME_CAPACITY, EntryName);
  ReplacementPath[LastPathComponent(EntryName) - EntryName] = '\0';
  return TextAppend(ReplacementPath, ENTRY_NAME_CAPACITY, name) &&
         EntryPathLength(ReplacementPath) <= PATH_LENGTH_MAX;
}

// A new file beside the one it will replace, under a name nothing else
// has: "~zs" and four hex digits ".tmp", or bare hex digits where the
// path leaves less room. Its name goes to ReplacementPath.
FileHandle CreateReplacement() {
  for (unsigned attempt = 0; attempt < REPLACEMENT_ATTEMPTS; attempt++) {
    char name[REPLACEMENT_NAME_CAPACITY];
    FormatText(name, sizeof name, "~zs%04x.tmp", attempt);
    if (!PlaceBesideEntry(name)) {
      FormatText(name, sizeof name, "%x", attempt);
      if (!PlaceBesideEntry(name)) break;
    }
    FileHandle file = CreateEntryFile(ReplacementPath);
    if (file != NO_FILE) return file;
  }
  ReplacementPath[0] = '\0';
  return NO_FILE;
}
}  // namespace

char ReplacementPath[ENTRY_NAME_CAPACITY];

// A file that exists is replaced only by a whole, verified one: the entry is
// written beside it and renamed over it once its CRC has matched. Until
// then the old file stays as it was, whatever happens to the run.
void CreateOutputFile() {
  ShowableEntryPath(CurrentFilePath, PATH_CAPACITY, EntryName);
  if (OutputFile == NO_FILE) {
    OutputFile = ReplacingFile ? CreateReplacement() : CreateEntryFile(EntryName);
    if (OutputFile == NO_FILE) FailToCreate();
  }
}

void DiscardReplacement() {
  if (ReplacementPath[0] == '\0') return;
  DeleteEntryFile(ReplacementPath);
  ReplacementPath[0] = '\0';
}

void SetOutputFileTime() {
  unsigned date = LocalHeaderRecord.dosDate, time = LocalHeaderRecord.dosTime;
  ClampDosDateTime(&date, &time);
  // A date that no calendar has (31 February) is not converted: the file
  // then keeps the times it was created with.
  SysSetFileDosTime(OutputFile, date, time);
}

void ExtractEntry() {
  BeginEntryOutput();
  EntryOutputLeft = LocalHeaderRecord.uncompressedSize;
  InputCount = 0;
  CreateOutputFile();
  // Any other method was refused before the file was made.
  if (EntryBytesLeft != 0) {
    ShowStatusText();
    if (LocalHeaderRecord.method == METHOD_STORED) {
      StoredCopy();
    } else {
      // A damaged stream shows in the CRC test below.
      InflateStream();
    }
  }
  FilesUnzipped++;
  FinishEntryOutput();
  SetOutputFileTime();
  SysClose(OutputFile);
  OutputFile = NO_FILE;

  uint32_t computed = CrcFinish();
  if (computed != LocalHeaderRecord.crc32)
    FailWithArguments(MSG_BAD_CRC, CurrentFilePath, (unsigned)computed,
                      (unsigned)LocalHeaderRecord.crc32);
  if (ReplacementPath[0] != '\0') {
    if (!ReplaceEntryFile(ReplacementPath, EntryName)) FailToCreate();
    ReplacementPath[0] = '\0';
  }
}

void ProcessLocalEntry() {
  ReadRecord(&LocalHeaderRecord, sizeof LocalHeaderRecord, READ_ERROR_LOCAL_HEADER_SPANNED,
             READ_ERROR_LOCAL_HEADER);
  if (LocalHeaderRecord.nameLength > STORED_NAME_MAX) FailWithMessage(MSG_NAME_TOO_LONG);
  ReadField(LocalHeaderRecord.nameLength, EntryName);
  // Nothing the directory does not list is extracted, nor anything it lists
  // differently.
  if (SpannedArchive) {
    HoldList(NoteEntryMet((uint16_t)(CurrentDisk - 1), RecordStart));
  } else {
    RequireListing(EntryIsListed(RecordStart));
  }

  EntryEncrypted = (LocalHeaderRecord.flags & FLAG_ENCRYPTED) != 0;
  DescriptorFollows = (LocalHeaderRecord.flags & FLAG_DESCRIPTOR) != 0;
  EntryNameUtf8 = (LocalHeaderRecord.flags & FLAG_UTF8) != 0;
  EntryBytesLeft = (int32_t)LocalHeaderRecord.compressedSize;
  PassOver(LocalHeaderRecord.extraLength, READ_ERROR_LOCAL_HEADER);

  // The name as the file system will see it: up to its first NUL.
  int length = TextLength(EntryName);
  if (length > 0 && IsSeparator(EntryName[length - 1])) {
    ProcessDirectoryEntry();
  } else {
    ProcessFileEntry();
  }
  if (DescriptorFollows) PassOver(DATA_DESCRIPTOR_SIZE, READ_ERROR_DATA);
}

// The signature has been read: these hold the fixed part behind it.
void SkipCentralHeader() {
  uint8_t header[BehindSignature(CENTRAL_HEADER_SIZE)];
  if (!ReadWhole(header, sizeof header)) ReportReadError(READ_ERROR_CENTRAL_HEADER);
  unsigned nameLength = ReadLe16(header + BehindSignature(CENTRAL_NAME_LENGTH));
  if (nameLength > (unsigned)STORED_NAME_MAX) FailWithMessage(MSG_NAME_TOO_LONG);
  ReadField(nameLength, EntryName);
  if (SpannedArchive) RequireListing(ListsNextEntryMet(header));
  EntryName[0] = '\0';
  PassOver(ReadLe16(header + BehindSignature(CENTRAL_EXTRA_LENGTH)) +
               ReadLe16(header + BehindSignature(CENTRAL_COMMENT_LENGTH)),
           READ_ERROR_CENTRAL_HEADER);
}

void ReadEndRecord() {
  uint8_t record[BehindSignature(END_RECORD_SIZE)];
  if (!ReadWhole(record, sizeof record)) ReportReadError(READ_ERROR_END_RECORD);
  if (SpannedArchive) {
    RequireListing(EveryEntryListed(ReadLe16(record + BehindSignature(END_ENTRIES_TOTAL))));
  }
  PassOver(ReadLe16(record + BehindSignature(END_COMMENT_LENGTH)), READ_ERROR_END_RECORD);
}

void LoadEntryList(uint32_t eocdOffset, uint32_t zipDataOffset) {
  HoldList(LoadCentralDirectory(eocdOffset, zipDataOffset));
}

void WalkArchive() {
  for (;;) {
    uint8_t signature[ZIP_SIGNATURE_SIZE];
    ReadRecord(signature, sizeof signature, READ_ERROR_SIGNATURE_SPANNED, READ_ERROR_SIGNATURE);
    // After the read, which may have moved on to the next volume.
    RecordStart = (uint32_t)SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT) - ZIP_SIGNATURE_SIZE;

    if (SignatureIs(signature, LocalHeaderSig)) {
      ProcessLocalEntry();
    } else if (SignatureIs(signature, SpanSig)) {
      // The marker at the start of a spanned set's first volume.
      if (!SpannedArchive) FailWithMessage(MSG_INVALID_HEADER);
    } else if (SignatureIs(signature, CentralHeaderSig)) {
      // A spanned set's directory is compared record by record.
      if (!SpannedArchive) EndOfEntries();
      SkipCentralHeader();
    } else if (SignatureIs(signature, EndOfDirSig) || SignatureIs(signature, DigitalSigSig)) {
      if (!SpannedArchive) EndOfEntries();
      ReadEndRecord();
      return;
    } else if (SignatureIs(signature, SpanMarkerSig)) {
      // Passed over in either kind of archive.
    } else {
      // Where a record must begin, a set holds nothing else: its volumes
      // end early rather than split a header, and a volume that ends here
      // is a short read above. Passing over unknown bytes would walk
      // through entry data to whatever signature it met next, and end in
      // success with the entries in between lost.
      FailWithMessage(MSG_INVALID_HEADER);
    }
  }
}
