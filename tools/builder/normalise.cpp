// Input archive → ArchivePlan. Stored and deflated entries are copied as they
// are (their data verified when not encrypted); entries in other methods are
// decoded through libzip and deflated again; encrypted entries are copied
// with their encryption header and keep flag bit 3 when they had it, since
// the password check byte depends on it.
#include "normalise.h"

#include <algorithm>

#include <zip.h>
#include <zlib.h>

#include "build_error.h"
#include "bytes.h"
#include "entry_rules.h"
#include "format/zip_format.h"
#include "header_writer.h"
#include "progress.h"

namespace {

const size_t INFLATE_CHUNK = 65536;
const uint64_t CHECK_STEP = 1 << 20;  // input handed to zlib at a time (and progress step)
const int RAW_WINDOW_BITS = -15;

std::string MoreThanDeclared(uint64_t declared) {
  return "decodes to more than its declared " + std::to_string(declared) + " bytes (damaged entry)";
}

const int DEFLATE_BEST = 9;
const int MEMORY_LEVEL = 9;

// A libzip handle on the input, opened the first time an entry needs decoding.
struct Decoder {
  zip_t* archive = nullptr;
  ~Decoder() {
    if (archive) zip_discard(archive);
  }
};

// One entry opened for reading through libzip, closed on every way out.
struct LibzipEntry {
  zip_file_t* file = nullptr;
  LibzipEntry(Decoder& decoder, const std::string& path, size_t index, const InputEntry& entry, const std::string& where) {
    if (!decoder.archive) {
      int error = 0;
      decoder.archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
      if (!decoder.archive)
        throw BuildError(where + ": libzip cannot open the archive to decode method " + std::to_string(entry.method));
    }
    const char* name = zip_get_name(decoder.archive, index, ZIP_FL_ENC_RAW);
    if (!name || entry.name != name) throw BuildError(where + ": libzip reads the archive's directory differently");
    file = zip_fopen_index(decoder.archive, index, 0);
    if (!file)
      throw BuildError(where + ": compression method " + std::to_string(entry.method) + " cannot be decoded (" +
                       zip_strerror(decoder.archive) + ")");
  }
  ~LibzipEntry() { zip_fclose(file); }

  // Reads the entry to its end through sink, a block at a time, and checks it:
  // never a byte past the declared size, then the size and CRC. Returns the
  // problem, or an empty string.
  template <typename Sink>
  std::string ReadAll(const InputEntry& entry, Sink sink) {
    uint8_t block[INFLATE_CHUNK];
    uLong sum = crc32(0, Z_NULL, 0);
    uint64_t produced = 0;
    zip_int64_t got;
    while ((got = zip_fread(file, block, sizeof block)) > 0) {
      produced += uint64_t(got);
      if (produced > entry.uncompressedSize) return MoreThanDeclared(entry.uncompressedSize);
      sum = crc32(sum, block, uInt(got));
      sink(block, size_t(got));
    }
    if (got < 0) return "decoding method " + std::to_string(entry.method) + " failed (damaged data)";
    if (produced != entry.uncompressedSize || uint32_t(sum) != entry.crc) return "CRC or size mismatch (damaged entry)";
    return "";
  }
};

// Raw deflate at the best compression, fed a block at a time, into a
// spill file.
struct StreamDeflater {
  z_stream stream = {};
  SpillFile out;
  StreamDeflater() {
    if (deflateInit2(&stream, DEFLATE_BEST, Z_DEFLATED, RAW_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
      throw InternalError("zlib: cannot start compression");
  }
  ~StreamDeflater() { deflateEnd(&stream); }
  void Put(const uint8_t* data, size_t size, int flush) {
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    int result;
    do {
      uint8_t block[INFLATE_CHUNK];
      stream.next_out = block;
      stream.avail_out = sizeof block;
      result = deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) throw InternalError("zlib: compression failed");
      out.Append(block, sizeof block - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  }
};

// An entry in another method, decoded through libzip and deflated again as
// it comes (or stored, when deflate does not make it smaller), into a spill
// file: memory holds a block of it at a time, never the decoded entry nor
// its deflated form. Decoding stops at the first byte past the declared
// size, so an entry of a few bytes that decodes to gigabytes costs no more
// than what it declares.
std::shared_ptr<const MappedFile> Recompress(Decoder& decoder, const std::string& path, size_t index,
                                             const InputEntry& entry, const std::string& where, uint16_t* method) {
  StreamDeflater deflater;
  std::string problem = LibzipEntry(decoder, path, index, entry, where)
                            .ReadAll(entry, [&](const uint8_t* data, size_t size) { deflater.Put(data, size, Z_NO_FLUSH); });
  if (!problem.empty()) throw BuildError(where + ": " + problem);
  deflater.Put(nullptr, 0, Z_FINISH);
  *method = METHOD_DEFLATED;
  if (deflater.out.Size() < entry.uncompressedSize) return deflater.out.Map();
  // Deflate did not help: decode once more and store the bytes.
  SpillFile plain;
  problem = LibzipEntry(decoder, path, index, entry, where)
                .ReadAll(entry, [&](const uint8_t* data, size_t size) { plain.Append(data, size); });
  if (!problem.empty()) throw BuildError(where + ": " + problem);
  *method = METHOD_STORED;
  return plain.Map();
}

uint16_t VersionNeeded(const OutputEntry& entry, bool directory) {
  if (directory || entry.method == METHOD_DEFLATED || entry.Encrypted()) return VERSION_DEFLATED;
  return VERSION_STORED;
}

}  // namespace

std::string FilterExtraField(const std::string& extra) {
  std::string kept;
  size_t p = 0;
  while (p + EXTRA_FIELD_HEADER_SIZE <= extra.size()) {
    const uint8_t* field = reinterpret_cast<const uint8_t*>(extra.data()) + p;
    uint16_t id = Get16(field);
    size_t length = Get16(field + EXTRA_FIELD_LENGTH);
    if (p + EXTRA_FIELD_HEADER_SIZE + length > extra.size()) return "";  // malformed: keep none of it
    if (id != EXTRA_ZIP64 && id != EXTRA_UNICODE_PATH) kept.append(extra, p, EXTRA_FIELD_HEADER_SIZE + length);
    p += EXTRA_FIELD_HEADER_SIZE + length;
  }
  if (p != extra.size()) return "";
  return kept;
}

std::string CheckEntryData(const uint8_t* data, uint64_t compressedSize, uint16_t method, uint32_t crc,
                           uint64_t uncompressedSize, uint64_t* used) {
  *used = compressedSize;
  if (method == METHOD_STORED) {
    if (compressedSize != uncompressedSize) return "stored entry whose sizes differ";
    uLong sum = crc32(0, Z_NULL, 0);
    for (uint64_t done = 0; done < compressedSize;) {
      uInt step = uInt(std::min(compressedSize - done, CHECK_STEP));
      sum = crc32(sum, data + done, step);
      done += step;
      ProgressAdvance(step);
    }
    return uint32_t(sum) == crc ? "" : "CRC mismatch (damaged entry)";
  }
  z_stream stream = {};
  if (inflateInit2(&stream, RAW_WINDOW_BITS) != Z_OK) throw InternalError("zlib: cannot start decompression");
  uLong sum = crc32(0, Z_NULL, 0);
  uint64_t produced = 0, consumed = 0;
  std::vector<uint8_t> out(INFLATE_CHUNK);
  int result = Z_OK;
  // Once the input is all handed over, inflate is called on until it ends
  // the stream or can make no progress (Z_BUF_ERROR: cut short): highly
  // compressible data leaves output in the decoder after its last byte is
  // taken in.
  while (result == Z_OK) {
    if (stream.avail_in == 0 && consumed < compressedSize) {
      stream.next_in = const_cast<Bytef*>(data + consumed);
      stream.avail_in = uInt(std::min(compressedSize - consumed, CHECK_STEP));
      consumed += stream.avail_in;
      ProgressAdvance(stream.avail_in);
    }
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    result = inflate(&stream, Z_NO_FLUSH);
    size_t got = out.size() - stream.avail_out;
    sum = crc32(sum, out.data(), uInt(got));
    produced += got;
    if (produced > uncompressedSize) {
      inflateEnd(&stream);
      return MoreThanDeclared(uncompressedSize);
    }
  }
  *used = consumed - stream.avail_in;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return "deflate data damaged or cut short";
  if (produced != uncompressedSize) return "uncompressed size mismatch (damaged entry)";
  if (uint32_t(sum) != crc) return "CRC mismatch (damaged entry)";
  return "";
}

ArchivePlan NormaliseArchive(const MappedFile& input, const InputArchive& archive) {
  ArchivePlan plan;
  plan.comment = archive.comment;
  // What the directory alone shows is checked before any data is read: the
  // number of entries, the names, and the declared sizes, which bound what
  // is decoded (no entry is decoded past its own).
  CheckEntryCount(archive.entries.size());
  NameClashes clashes;
  uint64_t declared = 0;
  for (const InputEntry& in : archive.entries) {
    const std::string name = NormaliseEntryName(in.name);
    std::string problem = NameProblem(name);
    if (!problem.empty()) throw BuildError("entry \"" + in.name + "\": " + problem);
    // The extractor creates an entry marked UTF-8 under its Unicode name,
    // and refuses one whose name is not well-formed UTF-8.
    const bool utf8 = (in.flags & FLAG_UTF8) != 0;
    if (utf8 && !IsWellFormedUtf8(name))
      throw BuildError("entry \"" + in.name + "\": marked UTF-8, but the name is not well-formed UTF-8");
    problem = clashes.Add(name, in.name, utf8);
    if (!problem.empty()) throw BuildError(problem);
    if (!IsDirectoryName(name)) declared += std::min<uint64_t>(in.uncompressedSize, 1ull << 40);
  }
  if (declared > ZIP32_LIMIT)
    throw BuildError("the entries declare over 4 GiB in all; the extractor counts at most 4 GiB");
  Decoder decoder;
  for (size_t index = 0; index < archive.entries.size(); index++) {
    const InputEntry& in = archive.entries[index];
    std::string name = NormaliseEntryName(in.name);
    const std::string where = "entry \"" + in.name + "\"";
    if (in.localName != in.name) Warn(where + ": the local header names it \"" + in.localName + "\"; the central name is kept");
    if ((in.flags & FLAG_STRONG_ENCRYPTION) || in.method == METHOD_AES)
      throw BuildError(where + ": strong or AES encryption; the extractor reads only traditional Zip encryption");

    OutputEntry out;
    out.name = name;
    out.versionMadeBy = in.versionMadeBy;
    out.internalAttributes = in.internalAttributes;
    out.externalAttributes = in.externalAttributes;
    out.localExtra = FilterExtraField(in.localExtra);
    out.centralExtra = FilterExtraField(in.centralExtra);
    out.comment = in.comment;
    // The extractor takes the time from the local header, and with flag
    // bit 3 its high byte is an encrypted entry's password check byte.
    out.time = in.localTime;
    out.date = in.localDate;
    const bool directory = IsDirectoryName(name);
    const bool encrypted = (in.flags & FLAG_ENCRYPTED) != 0;

    if (directory) {
      // Directories carry no data, no CRC and no encryption.
      out.flags = in.flags & FLAG_UTF8;
      out.method = METHOD_STORED;
      if (in.uncompressedSize != 0) Warn(where + ": a directory entry with data; the data is left out");
    } else if (encrypted) {
      if (in.method != METHOD_STORED && in.method != METHOD_DEFLATED)
        throw BuildError(where + ": encrypted with compression method " + std::to_string(in.method) +
                         "; the extractor reads only stored and deflated entries and cannot recompress without the password");
      if (in.compressedSize < ENCRYPTION_HEADER_SIZE) throw BuildError(where + ": encrypted data shorter than its header");
      if (in.compressedSize > ZIP32_LIMIT || in.uncompressedSize > ZIP32_LIMIT)
        throw BuildError(where + ": over 4 GiB (Zip64); the extractor reads no Zip64");
      out.flags = uint16_t((in.flags & (FLAG_ENCRYPTED | FLAG_DEFLATE_OPTIONS | FLAG_UTF8)) | (in.localFlags & FLAG_DESCRIPTOR));
      out.method = in.method;
      out.crc = in.crc;
      out.compressedSize = uint32_t(in.compressedSize);
      out.uncompressedSize = uint32_t(in.uncompressedSize);
      out.data = input.data + in.dataAt;
    } else if (in.method == METHOD_STORED || in.method == METHOD_DEFLATED) {
      if (in.uncompressedSize > ZIP32_LIMIT) throw BuildError(where + ": over 4 GiB (Zip64); the extractor reads no Zip64");
      uint64_t used = 0;
      std::string problem = CheckEntryData(input.data + in.dataAt, in.compressedSize, in.method, in.crc, in.uncompressedSize, &used);
      if (!problem.empty()) throw BuildError(where + ": " + problem);
      if (used != in.compressedSize)
        Note(where + ": " + std::to_string(in.compressedSize - used) + " bytes behind the deflate stream dropped");
      out.flags = in.flags & (FLAG_DEFLATE_OPTIONS | FLAG_UTF8);
      out.method = in.method;
      out.crc = in.crc;
      out.compressedSize = uint32_t(used);
      out.uncompressedSize = uint32_t(in.uncompressedSize);
      out.data = input.data + in.dataAt;
    } else {
      // Another method: decode it and store it deflated (or stored when
      // deflate does not make it smaller).
      if (in.uncompressedSize > ZIP32_LIMIT) throw BuildError(where + ": over 4 GiB (Zip64); the extractor reads no Zip64");
      std::shared_ptr<const MappedFile> packed = Recompress(decoder, input.path, index, in, where, &out.method);
      if (packed->size > ZIP32_LIMIT) throw BuildError(where + ": deflates to over 4 GiB; the extractor reads no Zip64");
      Note(where + ": method " + std::to_string(in.method) + " rewritten as " + (out.method ? "deflate" : "stored"));
      out.flags = in.flags & FLAG_UTF8;
      out.crc = in.crc;
      out.compressedSize = uint32_t(packed->size);
      out.uncompressedSize = uint32_t(in.uncompressedSize);
      out.data = packed->data;
      out.owned = packed;
    }
    out.versionNeeded = VersionNeeded(out, directory);
    plan.entries.push_back(std::move(out));
  }
  return plan;
}
