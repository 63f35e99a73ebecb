// The archive the builder writes: entries in the strict form the extractor
// reads in file order (true CRC and sizes in every local header, a 16-byte
// signed data descriptor only where an encrypted entry's password check needs
// flag bit 3, no Zip64), serialised either as one stream at a base offset or,
// through span_writer, across volumes.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct OutputEntry {
  std::string name;
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;  // encryption header included
  uint32_t uncompressedSize = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  std::string localExtra;
  std::string centralExtra;
  std::string comment;
  const uint8_t* data = nullptr;  // compressedSize bytes
  std::shared_ptr<const void> owned;  // holds data when it is not a view of the input

  bool Encrypted() const;
  bool HasDescriptor() const;
};

struct ArchivePlan {
  std::vector<OutputEntry> entries;
  std::string comment;
};

// Receives the bytes of the output in order.
using ByteSink = std::function<void(const uint8_t* bytes, size_t count)>;

// The local header with its name and extra field.
std::vector<uint8_t> LocalHeaderBytes(const OutputEntry& entry);
std::vector<uint8_t> DescriptorBytes(const OutputEntry& entry);
std::vector<uint8_t> CentralHeaderBytes(const OutputEntry& entry, uint16_t disk, uint32_t localHeaderAt);
std::vector<uint8_t> EndRecordBytes(uint16_t thisDisk, uint16_t centralDisk, uint16_t entriesHere,
                                    uint16_t entryCount, uint32_t centralSize, uint32_t centralAt,
                                    const std::string& comment);

// Refuses more entries than the end record counts (65,535): more would need
// Zip64, which the extractor does not read.
void CheckEntryCount(size_t entries);

// Sum of the entries' uncompressed sizes (the extractor's totalSize).
uint64_t TotalUncompressedSize(const ArchivePlan& plan);
bool AnyEncrypted(const ArchivePlan& plan);
// Bytes WriteArchive will produce.
uint64_t ArchiveSize(const ArchivePlan& plan);

struct ArchiveLayout {
  uint64_t size = 0;        // bytes written
  uint64_t endRecordAt = 0; // relative to the first byte written
};

// Writes the whole archive as one stream whose first byte lies at file
// offset base: every offset stored in it is base plus its place.
ArchiveLayout WriteArchive(const ArchivePlan& plan, uint64_t base, const ByteSink& sink);
