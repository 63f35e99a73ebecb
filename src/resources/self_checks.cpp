// The start-up tests that refuse an incomplete, damaged or altered program
// image: its CRC-32, the entry point in the PE header and, in a signed file,
// the Authenticode signature. (The end record's check, which needs the Zip
// signatures, is archive/end_record_check.cpp.)
// Called by start-up, once each; none changes the SettingsBlock or the file.
//
// Every number these tests take from the file or the SettingsBlock is
// checked before it is used as a length or an offset: a damaged value fails
// the test instead of reading outside the block or the file.
#include "resources/self_checks.h"

#include "base/program_state.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/crc32.h"
#include "engine/input_stage.h"
#include "format/settings_block.h"
#include "platform/platform.h"

// The PE format: e_lfanew at 0x3C of the DOS header points at the PE
// signature; behind it the 20-byte file header and the 224-byte standard
// optional header, whose AddressOfEntryPoint lies 40 bytes from the
// signature. The section table follows those 248 bytes.
const int DOS_HEADER_SIZE = 64;
const int E_LFANEW_OFFSET = 0x3C;
const int PE_HEADERS_SIZE = 248;
const int ENTRY_POINT_OFFSET = 40;
// The fifth data directory, the certificate table: a file offset, not an
// address, and a size (PE format, "The Attribute Certificate Table").
const int CERTIFICATE_TABLE_OFFSET = 152;
// Where imageCrc lies in the file's copy of the SettingsBlock.
const int IMAGE_CRC_FIELD_OFFSET = 8;
const int IMAGE_CRC_FIELD_END = IMAGE_CRC_FIELD_OFFSET + 4;
// Offsets and lengths above this cannot be handed to the 32-bit seek and read.
const uint32_t LARGEST_FILE_OFFSET = 0x7FFFFFFF;

static uint32_t ReadU32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static uint8_t* ImageBlock;

[[noreturn]] static void FailImageCrc() {
  SysFree(ImageBlock);
  ImageBlock = nullptr;
  HeaderCorrupt();
}

// The first place at which the program's own marker occurs in the image, or
// -1. The record the builder filled in is the first one.
static int FindMarker(const uint8_t* image, int length) {
  const uint8_t* marker = Settings.marker;
  for (int p = 0; p + SETTINGS_MARKER_SIZE <= length; p++)
    if (image[p] == marker[0] && MemoryEqual(image + p, marker, SETTINGS_MARKER_SIZE)) return p;
  return -1;
}

void ImageCrcCheck() {
  uint32_t length = Settings.zipDataOffset;
  if (Settings.imageCrc == 0) return;  // the builder asked for no image test
  if (length == 0 || length > LARGEST_FILE_OFFSET) HeaderCorrupt();
  int n = static_cast<int>(length);
  SysFree(ImageBlock);  // left over only if an earlier test was unwound mid-way
  ImageBlock = static_cast<uint8_t*>(SysAlloc(length));
  if (!ImageBlock) HeaderCorrupt();
  if (SysSeek(ArchiveFile, 0, SEEK_FROM_START) != 0) FailImageCrc();
  if (SysRead(ArchiveFile, ImageBlock, n) != n) FailImageCrc();

  // The stored CRC cannot cover itself: its four bytes count as zero.
  int p = FindMarker(ImageBlock, n);
  if (p < 0 || p + IMAGE_CRC_FIELD_END > n) FailImageCrc();
  for (int i = IMAGE_CRC_FIELD_OFFSET; i < IMAGE_CRC_FIELD_END; i++) ImageBlock[p + i] = 0;

  // From the sections on, the DOS header, its stub and the PE headers stay
  // out, so tools that stamp the header's checksum do not break the test. A
  // start beyond the image means a damaged header: the test fails.
  uint32_t start = 0;
  if (Settings.optionFlags & OPT_CRC_FROM_SECTIONS) {
    if (n < DOS_HEADER_SIZE) FailImageCrc();
    uint32_t peOffset = ReadU32(ImageBlock + E_LFANEW_OFFSET);
    if (peOffset > length || length - peOffset < static_cast<uint32_t>(PE_HEADERS_SIZE))
      FailImageCrc();
    start = peOffset + PE_HEADERS_SIZE;
  }
  CrcBegin();
  CrcUpdate(ImageBlock + start, length - start);
  if (CrcFinish() != Settings.imageCrc) FailImageCrc();
  SysFree(ImageBlock);
  ImageBlock = nullptr;
}

// The PE headers behind the signature e_lfanew points at, from file; 0 when
// they cannot be read whole.
static int ReadPeHeaders(FileHandle file, uint8_t* headers) {
  if (SysSeek(file, E_LFANEW_OFFSET, SEEK_FROM_START) != E_LFANEW_OFFSET || SysRead(file, headers, 4) != 4)
    return 0;
  uint32_t peOffset = ReadU32(headers);
  return peOffset <= LARGEST_FILE_OFFSET &&
         SysSeek(file, static_cast<long>(peOffset), SEEK_FROM_START) == static_cast<long>(peOffset) &&
         SysRead(file, headers, PE_HEADERS_SIZE) == PE_HEADERS_SIZE;
}

int ReadCertificateTable(uint32_t* offset, uint32_t* size) {
  uint8_t headers[PE_HEADERS_SIZE];
  if (!ReadPeHeaders(ArchiveFile, headers)) return 0;
  *offset = ReadU32(headers + CERTIFICATE_TABLE_OFFSET);
  *size = ReadU32(headers + CERTIFICATE_TABLE_OFFSET + 4);
  return 1;
}

int EntryPointCheck() {
  uint8_t* headers = static_cast<uint8_t*>(SysAlloc(PE_HEADERS_SIZE));
  if (!headers) return 0;
  int matches = 0;
  FileHandle file = SysOpen(ModulePath, OPEN_READ_DENY_NONE);
  if (file != NO_FILE) {
    matches = ReadPeHeaders(file, headers) && ReadU32(headers + ENTRY_POINT_OFFSET) == Settings.entryPoint;
    SysClose(file);
  }
  SysFree(headers);
  return matches;
}

// The file's bytes do not hash to what was signed; the signer's signature
// over that hash, or a certificate's, does not verify (what changing the
// archive and the hash stored in the signature gives); or the certificate
// table the header points at holds no signature Windows can read. Every
// other answer (a root or publisher the machine does not trust, an expired
// or revoked certificate, a policy) is about who signed, and is for Windows
// to show when the file is opened.
static int SignatureIsDamaged(int32_t result) {
  uint32_t code = static_cast<uint32_t>(result);
  return result == TRUST_RESULT_BAD_DIGEST || result == TRUST_RESULT_NO_SIGNATURE ||
         result == TRUST_RESULT_BAD_SIGNATURE || result == TRUST_RESULT_BAD_HASH ||
         result == TRUST_RESULT_CERT_SIGNATURE ||
         (code >= TRUST_RESULT_ASN1_FIRST && code <= TRUST_RESULT_ASN1_LAST);
}

int SignatureCheck() {
  // Headers that cannot be read say nothing of a signature (the entry point
  // test refuses them); an unsigned file costs nothing more than this.
  uint32_t tableAt, tableSize;
  if (!ReadCertificateTable(&tableAt, &tableSize) || tableSize == 0) return 1;
  int32_t result;
  if (!SysVerifyFileTrust(ModulePath, &result)) return 1;  // no wintrust.dll: as unsigned
  return !SignatureIsDamaged(result);
}
