// Serialises an ArchivePlan as one stream (the single-file self-extractor).
#include "zip_writer.h"

#include "build_error.h"
#include "bytes.h"
#include "format/zip_format.h"
#include "signatures.h"

// Each test reads one bit of the flags the plan set; HasDescriptor decides both whether
// DescriptorBytes is written and whether ArchiveSize counts it.
bool OutputEntry::Encrypted() const { return (flags & FLAG_ENCRYPTED) != 0; }
bool OutputEntry::HasDescriptor() const { return (flags & FLAG_DESCRIPTOR) != 0; }

std::vector<uint8_t> LocalHeaderBytes(const OutputEntry& entry) {
  std::vector<uint8_t> out;
  out.reserve(LOCAL_HEADER_SIZE + entry.name.size() + entry.localExtra.size());
  Append32(out, LOCAL_HEADER_SIG);
  Append16(out, entry.versionNeeded);
  Append16(out, entry.flags);
  Append16(out, entry.method);
  Append16(out, entry.time);
  Append16(out, entry.date);
  // The true values even when a descriptor follows: the extractor takes
  // them from here.
  Append32(out, entry.crc);
  // Only 32-bit fields: compressedSize already includes any encryption header, so it counts
  // exactly the bytes WriteArchive sends after this header.
  Append32(out, entry.compressedSize);
  Append32(out, entry.uncompressedSize);
  Append16(out, uint16_t(entry.name.size()));
  Append16(out, uint16_t(entry.localExtra.size()));
  AppendText(out, entry.name);
  AppendText(out, entry.localExtra);
  return out;
}

std::vector<uint8_t> DescriptorBytes(const OutputEntry& entry) {
  std::vector<uint8_t> out;
  // The descriptor repeats the local header's CRC and sizes behind a signature, and is written
  // only for entries whose flags carry the descriptor bit.
  Append32(out, DATA_DESCRIPTOR_SIG);
  Append32(out, entry.crc);
  Append32(out, entry.compressedSize);
  Append32(out, entry.uncompressedSize);
  return out;
}

// The offset comes from the caller because only the writer knows where the local header landed;
// WriteArchive passes base plus the header's place, and disk 0.
std::vector<uint8_t> CentralHeaderBytes(const OutputEntry& entry, uint16_t disk, uint32_t localHeaderAt) {
  std::vector<uint8_t> out;
  Append32(out, CENTRAL_HEADER_SIG);
  Append16(out, entry.versionMadeBy);
  Append16(out, entry.versionNeeded);
  Append16(out, entry.flags);
  Append16(out, entry.method);
  Append16(out, entry.time);
  Append16(out, entry.date);
  Append32(out, entry.crc);
  Append32(out, entry.compressedSize);
  Append32(out, entry.uncompressedSize);
  Append16(out, uint16_t(entry.name.size()));
  Append16(out, uint16_t(entry.centralExtra.size()));
  Append16(out, uint16_t(entry.comment.size()));
  Append16(out, disk);
  Append16(out, entry.internalAttributes);
  Append32(out, entry.externalAttributes);
  Append32(out, localHeaderAt);
  AppendText(out, entry.name);
  AppendText(out, entry.centralExtra);
  AppendText(out, entry.comment);
  return out;
}

std::vector<uint8_t> EndRecordBytes(uint16_t thisDisk, uint16_t centralDisk, uint16_t entriesHere,
                                    uint16_t entryCount, uint32_t centralSize, uint32_t centralAt,
                                    const std::string& comment) {
  std::vector<uint8_t> out;
  Append32(out, END_RECORD_SIG);
  Append16(out, thisDisk);
  Append16(out, centralDisk);
  Append16(out, entriesHere);
  Append16(out, entryCount);
  Append32(out, centralSize);
  Append32(out, centralAt);
  Append16(out, uint16_t(comment.size()));
  AppendText(out, comment);
  return out;
}

void CheckEntryCount(size_t entries) {
  if (entries > ENTRY_COUNT_LIMIT) throw BuildError("more than 65,535 entries would need Zip64");
}

uint64_t TotalUncompressedSize(const ArchivePlan& plan) {
  uint64_t total = 0;
  // A 64-bit sum of 32-bit sizes, so even 65,535 entries cannot wrap it.
  for (const OutputEntry& entry : plan.entries) total += entry.uncompressedSize;
  return total;
}

bool AnyEncrypted(const ArchivePlan& plan) {
  for (const OutputEntry& entry : plan.entries)
    if (entry.Encrypted()) return true;
  return false;
}

uint64_t ArchiveSize(const ArchivePlan& plan) {
  // Must count exactly what WriteArchive emits: an entry named "a" with 10 stored bytes, no extras
  // and no descriptor adds LOCAL_HEADER_SIZE + 1 + 10 and CENTRAL_HEADER_SIZE + 1.
  uint64_t size = END_RECORD_SIZE + plan.comment.size();
  for (const OutputEntry& entry : plan.entries) {
    size += LOCAL_HEADER_SIZE + entry.name.size() + entry.localExtra.size() + entry.compressedSize;
    if (entry.HasDescriptor()) size += DATA_DESCRIPTOR_SIZE;
    size += CENTRAL_HEADER_SIZE + entry.name.size() + entry.centralExtra.size() + entry.comment.size();
  }
  return size;
}

ArchiveLayout WriteArchive(const ArchivePlan& plan, uint64_t base, const ByteSink& sink) {
  // Both limits are checked before the sink sees a byte, so a refused plan sends nothing; the size
  // check includes base because every stored offset is base plus a place.
  if (base + ArchiveSize(plan) > ZIP32_LIMIT) throw BuildError("the archive would need Zip64 offsets (over 4 GiB)");
  CheckEntryCount(plan.entries.size());
  ArchiveLayout layout;
  std::vector<uint32_t> localAt;
  auto put = [&](const std::vector<uint8_t>& bytes) {
    sink(bytes.data(), bytes.size());
    layout.size += bytes.size();
  };
  for (const OutputEntry& entry : plan.entries) {
    // Taken before the header is put: with base 4096 the first entry is recorded at 4096, the next
    // at 4096 plus the first entry's header, data and descriptor.
    localAt.push_back(uint32_t(base + layout.size));
    put(LocalHeaderBytes(entry));
    // The data goes to the sink directly, so the size is tracked by hand here.
    sink(entry.data, entry.compressedSize);
    layout.size += entry.compressedSize;
    if (entry.HasDescriptor()) put(DescriptorBytes(entry));
  }
  // Relative to the first written byte: base is added only where the offset is stored, while the
  // directory's size is a difference of two relative places.
  const uint64_t centralAt = layout.size;
  for (size_t i = 0; i < plan.entries.size(); i++) put(CentralHeaderBytes(plan.entries[i], 0, localAt[i]));
  // Fits 16 bits because CheckEntryCount has already refused more entries.
  const uint16_t count = uint16_t(plan.entries.size());
  layout.endRecordAt = layout.size;
  put(EndRecordBytes(0, 0, count, count, uint32_t(layout.size - centralAt), uint32_t(base + centralAt), plan.comment));
  return layout;
}
