// Facts of the Zip format that the extractor and the builder share
// (APPNOTE 4.3, 4.4, 4.5): the record signatures as their tails, the
// records' fixed parts and the places of their fields, the general-purpose
// flag bits, the compression methods and the format's limits.
// Header-only.
//
// Every offset counts from the first byte of its record, the signature
// included, as the application note counts. A reader that has already
// consumed the signature and holds only the fixed part behind it finds a
// field at BehindSignature(offset): one name keeps one meaning everywhere.
//
// No whole signature is written here: the extractor scans files for them,
// so its image must not hold one. Each signature is SIGNATURE_LEAD ('P')
// followed by its three-byte tail; the extractor writes the lead in at
// start-up, the tools join the two.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Record signatures.
const int ZIP_SIGNATURE_SIZE = 4;
constexpr uint8_t SIGNATURE_LEAD = 0x50;
constexpr uint8_t LOCAL_HEADER_TAIL[3] = {0x4B, 0x03, 0x04};
constexpr uint8_t CENTRAL_HEADER_TAIL[3] = {0x4B, 0x01, 0x02};
constexpr uint8_t END_RECORD_TAIL[3] = {0x4B, 0x05, 0x06};
constexpr uint8_t DIGITAL_SIGNATURE_TAIL[3] = {0x4B, 0x05, 0x05};
// The data descriptor's signature is also the spanning marker at the start
// of a spanned set's first volume, which "PK00" replaces when the set
// stayed one volume.
constexpr uint8_t DATA_DESCRIPTOR_TAIL[3] = {0x4B, 0x07, 0x08};
constexpr uint8_t SPAN_SINGLE_MARKER_TAIL[3] = {0x4B, 0x30, 0x30};
constexpr uint8_t ZIP64_END_RECORD_TAIL[3] = {0x4B, 0x06, 0x06};
constexpr uint8_t ZIP64_LOCATOR_TAIL[3] = {0x4B, 0x06, 0x07};

constexpr int BehindSignature(int offset) { return offset - ZIP_SIGNATURE_SIZE; }

// Local file header (4.3.7): fixed part, then the name and the extra field.
const int LOCAL_HEADER_SIZE = 30;
const int LOCAL_VERSION_NEEDED = 4;
const int LOCAL_FLAGS = 6;
const int LOCAL_METHOD = 8;
const int LOCAL_TIME = 10;
const int LOCAL_DATE = 12;
const int LOCAL_CRC = 14;
const int LOCAL_COMPRESSED_SIZE = 18;
const int LOCAL_UNCOMPRESSED_SIZE = 22;
const int LOCAL_NAME_LENGTH = 26;
const int LOCAL_EXTRA_LENGTH = 28;

// Central directory header (4.3.12): fixed part, then the name, the extra
// field and the comment.
const int CENTRAL_HEADER_SIZE = 46;
const int CENTRAL_VERSION_MADE_BY = 4;
const int CENTRAL_VERSION_NEEDED = 6;
const int CENTRAL_FLAGS = 8;
const int CENTRAL_METHOD = 10;
const int CENTRAL_TIME = 12;
const int CENTRAL_DATE = 14;
const int CENTRAL_CRC = 16;
const int CENTRAL_COMPRESSED_SIZE = 20;
const int CENTRAL_UNCOMPRESSED_SIZE = 24;
const int CENTRAL_NAME_LENGTH = 28;
const int CENTRAL_EXTRA_LENGTH = 30;
const int CENTRAL_COMMENT_LENGTH = 32;
const int CENTRAL_DISK = 34;
const int CENTRAL_INTERNAL_ATTRIBUTES = 36;
const int CENTRAL_EXTERNAL_ATTRIBUTES = 38;
const int CENTRAL_LOCAL_OFFSET = 42;

// End of central directory record (4.3.16): fixed part, then the comment.
const int END_RECORD_SIZE = 22;
const int END_THIS_DISK = 4;
const int END_DIRECTORY_DISK = 6;
const int END_ENTRIES_HERE = 8;
const int END_ENTRIES_TOTAL = 10;
const int END_DIRECTORY_SIZE = 12;
const int END_DIRECTORY_OFFSET = 16;
const int END_COMMENT_LENGTH = 20;

// Data descriptor (4.3.9), in the form with its signature: the only form
// the extractor passes over and the builder writes.
const int DATA_DESCRIPTOR_SIZE = 16;
const int DESCRIPTOR_CRC = 4;
const int DESCRIPTOR_COMPRESSED_SIZE = 8;
const int DESCRIPTOR_UNCOMPRESSED_SIZE = 12;

// Zip64 end of central directory locator (4.3.15) and record (4.3.14),
// read by the builder; the extractor only recognises the locator, to tell
// a Zip64 archive it cannot read from a damaged one. The record's size is
// that of its fixed part.
const int ZIP64_LOCATOR_SIZE = 20;
const int ZIP64_LOCATOR_RECORD_OFFSET = 8;
const int ZIP64_END_RECORD_SIZE = 56;
const int ZIP64_END_THIS_DISK = 16;
const int ZIP64_END_DIRECTORY_DISK = 20;
const int ZIP64_END_ENTRIES_HERE = 24;
const int ZIP64_END_ENTRIES_TOTAL = 32;
const int ZIP64_END_DIRECTORY_SIZE = 40;
const int ZIP64_END_DIRECTORY_OFFSET = 48;

// The CRC-32, both sizes and the name length follow each other in the same
// order in both headers, so the two can be compared as one block.
const int CRC_SIZES_AND_NAME_LENGTH = LOCAL_EXTRA_LENGTH - LOCAL_CRC;
static_assert(CENTRAL_EXTRA_LENGTH - CENTRAL_CRC == CRC_SIZES_AND_NAME_LENGTH,
              "the same run of fields in both headers");

// The local header's fixed part behind its signature, as the walker reads it.
#pragma pack(push, 1)
struct LocalHeaderFields {
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t dosTime;
  uint16_t dosDate;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
};
#pragma pack(pop)
static_assert(sizeof(LocalHeaderFields) == BehindSignature(LOCAL_HEADER_SIZE),
              "the local header's fixed part behind its signature");
static_assert(offsetof(LocalHeaderFields, flags) == BehindSignature(LOCAL_FLAGS), "flags");
static_assert(offsetof(LocalHeaderFields, method) == BehindSignature(LOCAL_METHOD), "method");
static_assert(offsetof(LocalHeaderFields, dosTime) == BehindSignature(LOCAL_TIME), "time");
static_assert(offsetof(LocalHeaderFields, crc32) == BehindSignature(LOCAL_CRC), "CRC-32");
static_assert(offsetof(LocalHeaderFields, nameLength) == BehindSignature(LOCAL_NAME_LENGTH),
              "name length");

// External file attributes (4.4.15): the low byte holds the MS-DOS
// attributes, whose directory bit marks a folder that some tools name
// without a trailing slash.
const uint32_t DOS_ATTRIBUTE_DIRECTORY = 0x10;

// Traditional encryption (6.1): the header in front of each encrypted
// entry's data, and the constants of the key schedule.
const int ENCRYPTION_HEADER_SIZE = 12;
const uint32_t KEY0_START = 0x12345678u;
const uint32_t KEY1_START = 0x23456789u;
const uint32_t KEY2_START = 0x34567890u;
const uint32_t KEY1_MULTIPLIER = 134775813u;

// General-purpose flags (4.4.4).
const uint16_t FLAG_ENCRYPTED = 0x0001;          // traditional encryption
const uint16_t FLAG_DEFLATE_OPTIONS = 0x0006;    // the compressor's level, nothing to honour
const uint16_t FLAG_DESCRIPTOR = 0x0008;         // sizes and CRC-32 follow the data
const uint16_t FLAG_STRONG_ENCRYPTION = 0x0040;
const uint16_t FLAG_UTF8 = 0x0800;               // name (and comment) in UTF-8
const uint16_t FLAG_MASKED_DIRECTORY = 0x2000;

// Compression methods (4.4.5).
const uint16_t METHOD_STORED = 0;
const uint16_t METHOD_DEFLATED = 8;
const uint16_t METHOD_AES = 99;

// Version needed to extract (4.4.3): stored data, and deflated data,
// folders and traditional encryption.
const uint16_t VERSION_STORED = 10;
const uint16_t VERSION_DEFLATED = 20;

// Extra fields (4.5): each its ID and the length of its data, then the
// data. The IDs the builder knows (4.5.2, 4.6.9).
const int EXTRA_FIELD_HEADER_SIZE = 4;
const int EXTRA_FIELD_LENGTH = 2;
const uint16_t EXTRA_ZIP64 = 0x0001;
const uint16_t EXTRA_UNICODE_PATH = 0x7075;
// The Unicode Path field's data (4.6.9): its version, the CRC-32 of the
// header's name it was made for, then the name in UTF-8.
const uint8_t UNICODE_PATH_VERSION = 1;
const int UNICODE_PATH_CRC = 1;
const int UNICODE_PATH_NAME = 5;

// Limits of the 32-bit format: a value this large needs Zip64, and a
// 32-bit size or offset field holding it takes its value from the Zip64
// extra field.
const uint32_t ZIP32_LIMIT = 0xFFFFFFFF;
const uint32_t ENTRY_COUNT_LIMIT = 0xFFFF;  // also the most disks a set can number
const uint32_t COMMENT_LENGTH_LIMIT = 0xFFFF;
