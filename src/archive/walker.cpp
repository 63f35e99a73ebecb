// The Zip record walker: the body of an ExtractionRun. A single-file
// archive is extracted in the order of its central directory, each entry
// from the place the directory lists (central_directory.cpp), which must
// hold a local header that agrees with the listing: what is extracted is
// what every Zip tool lists, and bytes between the entries are never read
// as records. A spanned set is read strictly in file order, record after
// record, from the first local header on the first disk to its central
// directory on the last, and each entry is extracted as it passes; the
// directory must then list exactly the entries met, or the run ends with
// message 31 when the walk reaches it.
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
// Names tried for a replacement before giving up, and room for the longest:
// "~zs", eight hex digits, ".tmp".
const unsigned REPLACEMENT_ATTEMPTS = 64;
const int REPLACEMENT_NAME_CAPACITY = 16;
const int REPLACEMENT_DIGITS = 8;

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
  if (result == LIST_ZIP64) FailWithMessage(MSG_ZIP64_UNSUPPORTED);
  if (result == LIST_ENCRYPTION) FailWithMessage(MSG_ENCRYPTION_UNSUPPORTED);
  RequireListing(result == LIST_SOUND);
}

// Other tools name the entry by its Unicode Path field when the field was
// made for the header's name; so does the program, with every check of a
// name on the name it takes from there. Returns the name's length.
int TakeUnicodeName(int nameLength) {
  int length = 0;
  const uint8_t* name = ListedUnicodeName(nameLength, &length);
  if (!name) return nameLength;
  if (length > STORED_NAME_MAX) FailWithMessage(MSG_NAME_TOO_LONG);
  MemoryCopy(EntryName, name, length);
  EntryName[length] = '\0';
  EntryNameUtf8 = 1;
  return length;
}

// A name with a NUL or another control character in it is refused: Windows
// would cut it at the NUL ("setup.exe\0.txt" would land as "setup.exe") or
// refuse it, and no listing shows it as it would be written. The box shows
// each such character as '?'.
void RefuseControlCharacters(int length) {
  int refused = 0;
  for (int i = 0; i < length; i++) {
    if ((uint8_t)EntryName[i] < ' ') {
      EntryName[i] = '?';
      refused = 1;
    }
  }
  if (!refused) return;
  ShowableEntryPath(CurrentFilePath, PATH_CAPACITY, EntryName);
  FailWithArguments(MSG_CANT_CREATE_FILE, CurrentFilePath);
}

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
  // A name of separators alone names the UnzipFolder itself: data under it
  // would have no name to be written under.
  const char* name = EntryName;
  while (IsSeparator(*name)) name++;
  if (*name == '\0' && LocalHeaderRecord.uncompressedSize != 0)
    FailWithArguments(MSG_CANT_CREATE_FILE, CurrentFilePath);
  CreatePathDirectories();
  PassOver(EntryBytesLeft, READ_ERROR_DATA);
}

// What can refuse an entry without reading its data is decided before
// anything of it exists on disk: no folder is made and no file truncated
// for an entry that cannot be extracted.
void RefuseUndecodableEntry() {
  // AES and strong encryption are no traditional encryption: no password
  // would open them.
  if (LocalHeaderRecord.method == METHOD_AES || (LocalHeaderRecord.flags & FLAG_STRONG_ENCRYPTION))
    FailWithMessage(MSG_ENCRYPTION_UNSUPPORTED);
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

// Places a bare name of the value's last hex digits, as many as the path
// leaves room for (eight at most); 0 when not even one fits.
int PlaceBareHexBesideEntry(uint32_t value) {
  char hex[REPLACEMENT_NAME_CAPACITY];
  FormatText(hex, sizeof hex, "%08x", static_cast<unsigned>(value));
  for (int digits = REPLACEMENT_DIGITS; digits > 0; digits--)
    if (PlaceBesideEntry(hex + REPLACEMENT_DIGITS - digits)) return 1;
  return 0;
}

// A new file beside the one it will replace, under a name nothing else
// has: "~zs", eight hex digits of a random value and ".tmp", or bare hex
// digits where the path leaves less room. A random name cannot be taken in
// advance the way a counted one can (leftovers of killed runs, or names
// planted to make every replacement in a folder fail); and since the file
// is created only if no file, folder or link has the name, a name that is
// taken only costs another attempt. Its name goes to ReplacementPath.
FileHandle CreateReplacement() {
  for (unsigned attempt = 0; attempt < REPLACEMENT_ATTEMPTS; attempt++) {
    uint32_t value = SysRandom();
    char name[REPLACEMENT_NAME_CAPACITY];
    FormatText(name, sizeof name, "~zs%08x.tmp", static_cast<unsigned>(value));
    if (!PlaceBesideEntry(name) && !PlaceBareHexBesideEntry(value)) break;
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
  FilesUnzipped += CountWrittenFile();
  FinishEntryOutput();
  SetOutputFileTime();
  SysClose(OutputFile);
  OutputFile = NO_FILE;

  // The data must give exactly the size declared: more is stopped as it is
  // written, less (a stream that ends early, CRC and all) is found here.
  if (EntryOutputLeft != 0) ReportInvalidEntry();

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
  int nameLength = LocalHeaderRecord.nameLength;
  if (nameLength > STORED_NAME_MAX) FailWithMessage(MSG_NAME_TOO_LONG);
  ReadField(nameLength, EntryName);
  // Nothing the directory does not list is extracted, nor anything it lists
  // differently.
  if (SpannedArchive) {
    HoldList(NoteEntryMet((uint16_t)(CurrentDisk - 1), RecordStart));
  } else {
    RequireListing(EntryIsListed());
  }
  // Sizes of all ones stand for the Zip64 extra field's (APPNOTE 4.5.3).
  if (LocalHeaderRecord.compressedSize == ZIP32_LIMIT ||
      LocalHeaderRecord.uncompressedSize == ZIP32_LIMIT) {
    FailWithMessage(MSG_ZIP64_UNSUPPORTED);
  }
  EntryNameUtf8 = (LocalHeaderRecord.flags & FLAG_UTF8) != 0;
  nameLength = TakeUnicodeName(nameLength);
  RefuseControlCharacters(nameLength);
  // A folder some tools list by its attribute alone is made a folder name.
  if (ListedAsFolder() && nameLength > 0 && !IsSeparator(EntryName[nameLength - 1]))
    TextAppend(EntryName, ENTRY_NAME_CAPACITY, "/");

  EntryEncrypted = (LocalHeaderRecord.flags & FLAG_ENCRYPTED) != 0;
  DescriptorFollows = (LocalHeaderRecord.flags & FLAG_DESCRIPTOR) != 0;
  EntryBytesLeft = (int32_t)LocalHeaderRecord.compressedSize;
  PassOver(LocalHeaderRecord.extraLength, READ_ERROR_LOCAL_HEADER);

  int length = TextLength(EntryName);
  if (length > 0 && IsSeparator(EntryName[length - 1])) {
    ProcessDirectoryEntry();
  } else {
    ProcessFileEntry();
  }
  // In a spanned set the next record follows the descriptor, which always
  // carries its signature there; a single-file archive's next entry is
  // found by its listing.
  if (DescriptorFollows && SpannedArchive) PassOver(DATA_DESCRIPTOR_SIZE, READ_ERROR_DATA);
}

// The signature has been read: these hold the fixed part behind it.
void SkipCentralHeader() {
  uint8_t header[BehindSignature(CENTRAL_HEADER_SIZE)];
  if (!ReadWhole(header, sizeof header)) ReportReadError(READ_ERROR_CENTRAL_HEADER);
  unsigned nameLength = ReadLe16(header + BehindSignature(CENTRAL_NAME_LENGTH));
  if (nameLength > (unsigned)STORED_NAME_MAX) FailWithMessage(MSG_NAME_TOO_LONG);
  ReadField(nameLength, EntryName);
  RequireListing(ListsNextEntryMet(header));
  EntryName[0] = '\0';
  PassOver(ReadLe16(header + BehindSignature(CENTRAL_EXTRA_LENGTH)) +
               ReadLe16(header + BehindSignature(CENTRAL_COMMENT_LENGTH)),
           READ_ERROR_CENTRAL_HEADER);
}

void ReadEndRecord() {
  uint8_t record[BehindSignature(END_RECORD_SIZE)];
  if (!ReadWhole(record, sizeof record)) ReportReadError(READ_ERROR_END_RECORD);
  RequireListing(EveryEntryListed(ReadLe16(record + BehindSignature(END_ENTRIES_TOTAL))));
  PassOver(ReadLe16(record + BehindSignature(END_COMMENT_LENGTH)), READ_ERROR_END_RECORD);
}

void LoadEntryList(uint32_t eocdOffset, uint32_t zipDataOffset) {
  HoldList(LoadCentralDirectory(eocdOffset, zipDataOffset));
}

void RefuseUnreadableArchive(uint32_t eocdOffset, uint32_t zipDataOffset) {
  int result = LoadCentralDirectory(eocdOffset, zipDataOffset);
  // The file does not change while the program holds it open: what stands
  // behind the end record is looked at once, here, not at every run.
  if (result == LIST_SOUND && DecoyBehindEndRecord(eocdOffset)) result = LIST_DECOY;
  ReleaseCentralDirectory();
  if (result == LIST_ZIP64 || result == LIST_ENCRYPTION || result == LIST_DECOY) HoldList(result);
}

namespace {
// Each listed entry at its place, in the directory's order.
void WalkListedEntries() {
  uint32_t position;
  while (NextListedEntry(&position)) {
    uint8_t signature[ZIP_SIGNATURE_SIZE];
    if (SysSeek(ArchiveFile, (long)position, SEEK_FROM_START) != (long)position ||
        !ReadWhole(signature, sizeof signature)) {
      ReportReadError(READ_ERROR_LOCAL_HEADER);
    }
    if (!SignatureIs(signature, LocalHeaderSig)) FailWithMessage(MSG_INVALID_HEADER);
    RecordStart = position;
    ProcessLocalEntry();
  }
}

// Record after record, across the disks, to the end record on the last.
void WalkSpannedSet() {
  for (;;) {
    uint8_t signature[ZIP_SIGNATURE_SIZE];
    ReadRecord(signature, sizeof signature, READ_ERROR_SIGNATURE_SPANNED, READ_ERROR_SIGNATURE);
    // After the read, which may have moved on to the next volume.
    RecordStart = (uint32_t)SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT) - ZIP_SIGNATURE_SIZE;

    if (SignatureIs(signature, LocalHeaderSig)) {
      ProcessLocalEntry();
    } else if (SignatureIs(signature, CentralHeaderSig)) {
      // The directory is compared record by record with the entries met.
      SkipCentralHeader();
    } else if (SignatureIs(signature, EndOfDirSig) || SignatureIs(signature, DigitalSigSig)) {
      ReadEndRecord();
      return;
    } else if (SignatureIs(signature, SpanMarkerSig) || SignatureIs(signature, SpanSig)) {
      // The marker at the start of the first volume.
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
}  // namespace

void WalkArchive() {
  if (SpannedArchive) {
    WalkSpannedSet();
  } else {
    WalkListedEntries();
  }
}
