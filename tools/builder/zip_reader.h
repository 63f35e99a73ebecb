// Reads the directory of an input Zip archive: the end record (and its Zip64
// form), every central directory header and the local header it points to.
// Offsets are corrected for data in front of the archive (another
// self-extractor, for example), the way unzip corrects them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct InputEntry {
  // From the central directory header (sizes and offset through Zip64 when
  // the header defers to it).
  std::string name;
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  std::string centralExtra;
  std::string comment;
  uint64_t localHeaderAt = 0;  // in the input file, corrected
  // From the local header.
  uint16_t localFlags = 0;
  uint16_t localMethod = 0;
  uint16_t localTime = 0;
  uint16_t localDate = 0;
  uint32_t localCrc = 0;
  uint32_t localCompressedSize = 0;
  uint32_t localUncompressedSize = 0;
  std::string localName;
  std::string localExtra;
  uint64_t dataAt = 0;  // first byte behind the local header's name and extra field
};

struct InputArchive {
  std::vector<InputEntry> entries;
  std::string comment;
  uint64_t archiveStart = 0;    // where offsets count from (bytes in front of the archive)
  uint64_t endRecordAt = 0;     // the end-of-central-directory record
  uint64_t centralAt = 0;       // the first central directory header
  uint64_t centralSize = 0;
  bool zip64 = false;           // the archive has Zip64 end records
};

// Throws BuildError when the archive cannot be read; the text names the
// file (and entry) and what is wrong.
InputArchive ReadZipArchive(const uint8_t* data, size_t size, const std::string& name);

// Finds the end-of-central-directory record: the last one whose comment runs
// exactly to the end of the file, or failing that the last signature found.
// Returns size when there is none.
size_t FindEndRecord(const uint8_t* data, size_t size);
