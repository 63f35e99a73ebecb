// Input archive directory reader. Everything is bounds-checked against the
// mapped file: an input archive is outside data.
#include "zip_reader.h"

#include <string.h>

#include <algorithm>

#include "build_error.h"
#include "bytes.h"
#include "format/zip_format.h"
#include "signatures.h"

namespace {

// The Zip64 end record's length field (4.3.14.1) counts the bytes behind it:
// the fixed part's rest, then extensible data.
const int ZIP64_END_RECORD_LENGTH = 4;
const int ZIP64_END_RECORD_LENGTH_FROM = 12;
// The digital signature (4.3.13) that may close the central directory: its
// signature, the length of its data, the data.
const int DIGITAL_SIGNATURE_LENGTH = 4;
const int DIGITAL_SIGNATURE_HEADER_SIZE = 6;
// The end record's 16-bit count of entries.
const uint64_t END_RECORD_COUNT_MASK = 0xFFFF;

bool SignatureAt(const uint8_t* data, size_t size, uint64_t at, uint32_t signature) {
  return at <= size && size - at >= ZIP_SIGNATURE_SIZE && Get32(data + at) == signature;
}

// Reads the Zip64 extended information extra field (section 4.5.3): each
// value whose header field holds 0xFFFFFFFF is taken from it, in order.
void ApplyZip64Extra(InputEntry& entry, uint32_t sizeField32, uint32_t compressedField32,
                     uint32_t offsetField32, const std::string& where) {
  const std::string& extra = entry.centralExtra;
  size_t p = 0;
  while (p + EXTRA_FIELD_HEADER_SIZE <= extra.size()) {
    const uint8_t* field = reinterpret_cast<const uint8_t*>(extra.data()) + p;
    uint16_t id = Get16(field);
    uint16_t length = Get16(field + EXTRA_FIELD_LENGTH);
    if (p + EXTRA_FIELD_HEADER_SIZE + length > extra.size()) break;
    if (id == EXTRA_ZIP64) {
      const uint8_t* value = field + EXTRA_FIELD_HEADER_SIZE;
      size_t left = length;
      auto take = [&](uint64_t& target) {
        if (left < 8) throw BuildError(where + ": Zip64 extra field too short");
        target = Get64(value);
        value += 8;
        left -= 8;
      };
      if (sizeField32 == ZIP32_LIMIT) take(entry.uncompressedSize);
      if (compressedField32 == ZIP32_LIMIT) take(entry.compressedSize);
      if (offsetField32 == ZIP32_LIMIT) take(entry.localHeaderAt);
      return;
    }
    p += EXTRA_FIELD_HEADER_SIZE + length;
  }
  if (sizeField32 == ZIP32_LIMIT || compressedField32 == ZIP32_LIMIT || offsetField32 == ZIP32_LIMIT)
    throw BuildError(where + ": Zip64 sizes without a Zip64 extra field");
}

void ReadLocalHeader(const uint8_t* data, size_t size, InputEntry& entry, const std::string& where) {
  const uint64_t at = entry.localHeaderAt;
  if (!SignatureAt(data, size, at, LOCAL_HEADER_SIG) || size - at < LOCAL_HEADER_SIZE)
    throw BuildError(where + ": no local header where the central directory points");
  const uint8_t* h = data + at;
  entry.localFlags = Get16(h + LOCAL_FLAGS);
  entry.localMethod = Get16(h + LOCAL_METHOD);
  entry.localTime = Get16(h + LOCAL_TIME);
  entry.localDate = Get16(h + LOCAL_DATE);
  entry.localCrc = Get32(h + LOCAL_CRC);
  entry.localCompressedSize = Get32(h + LOCAL_COMPRESSED_SIZE);
  entry.localUncompressedSize = Get32(h + LOCAL_UNCOMPRESSED_SIZE);
  uint16_t nameLength = Get16(h + LOCAL_NAME_LENGTH);
  uint16_t extraLength = Get16(h + LOCAL_EXTRA_LENGTH);
  uint64_t nameAt = at + LOCAL_HEADER_SIZE;
  if (size - nameAt < uint64_t(nameLength) + extraLength)
    throw BuildError(where + ": local header cut off at the end of the file");
  entry.localName.assign(reinterpret_cast<const char*>(data + nameAt), nameLength);
  entry.localExtra.assign(reinterpret_cast<const char*>(data + nameAt + nameLength), extraLength);
  entry.dataAt = nameAt + nameLength + extraLength;
  if (entry.dataAt > size || size - entry.dataAt < entry.compressedSize)
    throw BuildError(where + ": data cut off at the end of the file");
}

// Each entry must own its bytes: its local header and data, then the next
// entry, and the central directory behind them all. Entries that share data
// (thousands of headers in front of one large stream) would each be decoded
// in full, so that a small file could keep the builder busy for hours; they
// are refused from the directory's offsets and sizes alone, before any data
// is read, as Info-ZIP's unzip refuses overlapped components.
void CheckEntriesApart(const InputArchive& archive, const std::string& name) {
  std::vector<const InputEntry*> order;
  for (const InputEntry& entry : archive.entries) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(),
                   [](const InputEntry* a, const InputEntry* b) { return a->localHeaderAt < b->localHeaderAt; });
  for (size_t i = 0; i < order.size(); i++) {
    const uint64_t end = order[i]->dataAt + order[i]->compressedSize;
    if (i + 1 < order.size() && end > order[i + 1]->localHeaderAt)
      throw BuildError(name + ": entries \"" + order[i]->name + "\" and \"" + order[i + 1]->name +
                       "\" overlap in the file (each entry must have bytes of its own)");
    if (end > archive.centralAt)
      throw BuildError(name + ": entry \"" + order[i]->name + "\" runs into the central directory");
  }
}

// Whether a Zip64 end record at `at` holds together with the locator at
// locatorAt, which gives its offset as locatedAt: the record ends where the
// locator starts (its fixed part, or the length it gives itself when it
// carries extensible data), the directory it describes fits in front of it,
// and the locator's offset and the record's own directory offset agree on
// where the archive starts. The four bytes "PK 06 07" at the end of an
// entry's comment, extra field or data, taken for a locator, do not.
bool Zip64RecordHolds(const uint8_t* data, size_t size, uint64_t at, uint64_t locatorAt, uint64_t locatedAt) {
  if (!SignatureAt(data, size, at, ZIP64_END_RECORD_SIG) || at > locatorAt || locatorAt - at < ZIP64_END_RECORD_SIZE)
    return false;
  const uint8_t* r = data + at;
  const uint64_t length = Get64(r + ZIP64_END_RECORD_LENGTH);
  if (locatorAt - at != ZIP64_END_RECORD_SIZE && locatorAt - at - ZIP64_END_RECORD_LENGTH_FROM != length) return false;
  const uint64_t centralSize = Get64(r + ZIP64_END_DIRECTORY_SIZE);
  const uint64_t centralOffset = Get64(r + ZIP64_END_DIRECTORY_OFFSET);
  if (centralSize > at || centralOffset > at - centralSize) return false;
  const uint64_t archiveStart = at - centralSize - centralOffset;
  return locatedAt == at - archiveStart;
}

// The Zip64 end record that the locator at locatorAt points to, or size when
// none holds with it. The locator's offset does not count bytes in front of
// the archive; the record normally lies right before the locator.
uint64_t FindZip64Record(const uint8_t* data, size_t size, uint64_t locatorAt) {
  const uint64_t locatedAt = Get64(data + locatorAt + ZIP64_LOCATOR_RECORD_OFFSET);
  for (uint64_t at : {locatorAt >= ZIP64_END_RECORD_SIZE ? locatorAt - ZIP64_END_RECORD_SIZE : size, locatedAt})
    if (Zip64RecordHolds(data, size, at, locatorAt, locatedAt)) return at;
  return size;
}

std::string EntryCount(uint64_t count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

}  // namespace

size_t FindEndRecord(const uint8_t* data, size_t size) {
  if (size < END_RECORD_SIZE) return size;
  size_t lowest = size - END_RECORD_SIZE > COMMENT_LENGTH_LIMIT ? size - END_RECORD_SIZE - COMMENT_LENGTH_LIMIT : 0;
  size_t fallback = size;
  for (size_t p = size - END_RECORD_SIZE + 1; p-- > lowest;) {
    if (Get32(data + p) != END_RECORD_SIG) continue;
    if (p + END_RECORD_SIZE + Get16(data + p + END_COMMENT_LENGTH) == size) return p;
    if (fallback == size) fallback = p;
  }
  return fallback;
}

InputArchive ReadZipArchive(const uint8_t* data, size_t size, const std::string& name) {
  InputArchive archive;
  size_t end = FindEndRecord(data, size);
  if (end == size) throw BuildError(name + ": not a Zip archive (no end-of-central-directory record)");
  archive.endRecordAt = end;
  const uint8_t* e = data + end;
  uint16_t thisDisk = Get16(e + END_THIS_DISK);
  uint16_t centralDisk = Get16(e + END_DIRECTORY_DISK);
  uint64_t entriesHere = Get16(e + END_ENTRIES_HERE);
  uint64_t entryCount = Get16(e + END_ENTRIES_TOTAL);
  uint64_t centralSize = Get32(e + END_DIRECTORY_SIZE);
  uint64_t centralOffset = Get32(e + END_DIRECTORY_OFFSET);
  uint16_t commentLength = Get16(e + END_COMMENT_LENGTH);
  if (size - end - END_RECORD_SIZE >= commentLength)
    archive.comment.assign(reinterpret_cast<const char*>(e + END_RECORD_SIZE), commentLength);

  // The directory ends where the end record (or the Zip64 end record) starts.
  // A Zip64 locator stands right before the end record, or nowhere.
  uint64_t directoryEnd = end;
  if (end >= ZIP64_LOCATOR_SIZE && SignatureAt(data, size, end - ZIP64_LOCATOR_SIZE, ZIP64_LOCATOR_SIG)) {
    const uint64_t recordAt = FindZip64Record(data, size, end - ZIP64_LOCATOR_SIZE);
    if (recordAt != size) {
      const uint8_t* r = data + recordAt;
      // Only whether a disk number is 0 matters here.
      thisDisk = uint16_t(Get32(r + ZIP64_END_THIS_DISK) ? 1 : 0);
      centralDisk = uint16_t(Get32(r + ZIP64_END_DIRECTORY_DISK) ? 1 : 0);
      entriesHere = Get64(r + ZIP64_END_ENTRIES_HERE);
      entryCount = Get64(r + ZIP64_END_ENTRIES_TOTAL);
      centralSize = Get64(r + ZIP64_END_DIRECTORY_SIZE);
      centralOffset = Get64(r + ZIP64_END_DIRECTORY_OFFSET);
      directoryEnd = recordAt;
      archive.zip64 = true;
    } else if (centralSize == ZIP32_LIMIT || centralOffset == ZIP32_LIMIT) {
      // The end record defers to a Zip64 end record that is not there.
      throw BuildError(name + ": Zip64 end record missing");
    }
    // Otherwise the four bytes end an entry's comment, extra field or data.
  }
  // Without a Zip64 end record, 0xFFFF and 0xFFFFFFFF are the true values
  // (65,535 entries fit the end record exactly).
  if (thisDisk != 0 || centralDisk != 0 || entriesHere != entryCount)
    throw BuildError(name + ": a multi-disk (spanned or split) archive; join it into one file first");
  if (centralSize > directoryEnd) throw BuildError(name + ": central directory size larger than the file");
  archive.centralAt = directoryEnd - centralSize;
  archive.centralSize = centralSize;
  if (centralOffset > archive.centralAt) throw BuildError(name + ": central directory offset beyond its place");
  archive.archiveStart = archive.centralAt - centralOffset;

  // Every header up to the directory's end, whatever the end record counts.
  for (uint64_t p = archive.centralAt; p < directoryEnd;) {
    const uint64_t left = directoryEnd - p;
    if (left >= DIGITAL_SIGNATURE_HEADER_SIZE && Get32(data + p) == DIGITAL_SIGNATURE_SIG &&
        left - DIGITAL_SIGNATURE_HEADER_SIZE == Get16(data + p + DIGITAL_SIGNATURE_LENGTH))
      break;  // the digital signature closing the directory: nothing the extractor reads
    const std::string where = name + ": entry " + std::to_string(archive.entries.size() + 1);
    if (left < CENTRAL_HEADER_SIZE || Get32(data + p) != CENTRAL_HEADER_SIG)
      throw BuildError(where + ": damaged central directory");
    const uint8_t* c = data + p;
    InputEntry entry;
    entry.versionMadeBy = Get16(c + CENTRAL_VERSION_MADE_BY);
    entry.flags = Get16(c + CENTRAL_FLAGS);
    entry.method = Get16(c + CENTRAL_METHOD);
    entry.time = Get16(c + CENTRAL_TIME);
    entry.date = Get16(c + CENTRAL_DATE);
    entry.crc = Get32(c + CENTRAL_CRC);
    uint32_t compressed32 = Get32(c + CENTRAL_COMPRESSED_SIZE);
    uint32_t size32 = Get32(c + CENTRAL_UNCOMPRESSED_SIZE);
    uint16_t nameLength = Get16(c + CENTRAL_NAME_LENGTH);
    uint16_t extraLength = Get16(c + CENTRAL_EXTRA_LENGTH);
    uint16_t entryCommentLength = Get16(c + CENTRAL_COMMENT_LENGTH);
    entry.internalAttributes = Get16(c + CENTRAL_INTERNAL_ATTRIBUTES);
    entry.externalAttributes = Get32(c + CENTRAL_EXTERNAL_ATTRIBUTES);
    uint32_t offset32 = Get32(c + CENTRAL_LOCAL_OFFSET);
    uint64_t variable = uint64_t(nameLength) + extraLength + entryCommentLength;
    if (left - CENTRAL_HEADER_SIZE < variable) throw BuildError(where + ": damaged central directory");
    const char* text = reinterpret_cast<const char*>(c + CENTRAL_HEADER_SIZE);
    entry.name.assign(text, nameLength);
    entry.centralExtra.assign(text + nameLength, extraLength);
    entry.comment.assign(text + nameLength + extraLength, entryCommentLength);
    entry.compressedSize = compressed32;
    entry.uncompressedSize = size32;
    entry.localHeaderAt = offset32;
    ApplyZip64Extra(entry, size32, compressed32, offset32, name + ": " + entry.name);
    archive.entries.push_back(std::move(entry));
    p += CENTRAL_HEADER_SIZE + variable;
  }

  // The count must be what the directory holds. Without a Zip64 end record
  // the end record's 16 bits hold only the low bits of a count over 65,535
  // (what writers without Zip64 leave): the headers read are the entries.
  const uint64_t held = archive.entries.size();
  const bool wrapped = !archive.zip64 && held > ENTRY_COUNT_LIMIT && (held & END_RECORD_COUNT_MASK) == entryCount;
  if (held != entryCount && !wrapped)
    throw BuildError(name + ": the " + (archive.zip64 ? "Zip64 " : "") + "end record counts " + EntryCount(entryCount) +
                     "; the central directory holds " + std::to_string(held));
  if (wrapped)
    Note(name + ": the end record counts " + EntryCount(entryCount) + " of " + std::to_string(held) +
         " (the count over 65,535 wrapped)");

  for (InputEntry& entry : archive.entries) {
    const std::string where = name + ": " + entry.name;
    if (entry.localHeaderAt > size - archive.archiveStart)
      throw BuildError(where + ": local header offset beyond the file");
    entry.localHeaderAt += archive.archiveStart;
    ReadLocalHeader(data, size, entry, where);
  }
  CheckEntriesApart(archive, name);
  return archive;
}
