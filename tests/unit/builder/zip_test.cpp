// zsfx-build: reading input archives, the checks and rewrites of their
// entries, and the archive written behind the program.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <random>

#include "build_error.h"
#include "bytes.h"
#include "format/zip_format.h"
#include "header_writer.h"
#include "normalise.h"
#include "sfx_output.h"
#include "signatures.h"
#include "tests/support/reference_crc.h"
#include "zip_reader.h"
#include "zip_writer.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

OutputEntry Entry(const std::string& name, uint16_t method, const std::string& plain, uint16_t flags = 0) {
  auto data = std::make_shared<std::vector<uint8_t>>(Bytes(plain));
  if (method == METHOD_DEFLATED) *data = DeflateRaw(data->data(), data->size());
  OutputEntry entry;
  entry.name = name;
  entry.versionNeeded = 20;
  entry.flags = flags;
  entry.method = method;
  entry.time = 0x7D1C;
  entry.date = 0x5A21;
  entry.crc = ReferenceCrc(plain);
  entry.compressedSize = uint32_t(data->size());
  entry.uncompressedSize = uint32_t(plain.size());
  entry.data = data->data();
  entry.owned = data;
  return entry;
}

std::vector<uint8_t> Serialise(const ArchivePlan& plan, uint64_t base = 0) {
  std::vector<uint8_t> out;
  WriteArchive(plan, base, [&](const uint8_t* bytes, size_t count) { out.insert(out.end(), bytes, bytes + count); });
  return out;
}

// A real file to map, removed at the end of the test.
struct TempZip {
  std::string path;
  MappedFile file;
  explicit TempZip(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/builder_zip_test.XXXXXX";
    int fd = mkstemp(name);
    path = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    MapFile(path, file);
  }
  ~TempZip() { unlink(path.c_str()); }
};

std::string NormaliseError(const std::vector<uint8_t>& bytes) {
  TempZip zip(bytes);
  try {
    NormaliseArchive(zip.file, ReadZipArchive(zip.file.data, zip.file.size, "in.zip"));
  } catch (const BuildError& error) {
    return error.what();
  }
  return "";
}

TEST(BuilderZip, ReadsBackWhatItWritesWithOffsetsFromAnyBase) {
  ArchivePlan plan;
  plan.entries = {Entry("a.txt", METHOD_STORED, "hello"), Entry("d/", METHOD_STORED, ""),
                  Entry("d/b.txt", METHOD_DEFLATED, std::string(5000, 'b'))};
  plan.comment = "note";
  const std::vector<uint8_t> prefix(300, 0xEE);
  // Absolute offsets (written at base 300 behind 300 bytes) and offsets that
  // ignore the bytes in front (written at base 0) read the same.
  for (uint64_t base : {uint64_t(300), uint64_t(0)}) {
    std::vector<uint8_t> file = prefix;
    std::vector<uint8_t> archive = Serialise(plan, base);
    EXPECT_EQ(archive.size(), ArchiveSize(plan));
    file.insert(file.end(), archive.begin(), archive.end());
    InputArchive read = ReadZipArchive(file.data(), file.size(), "t");
    EXPECT_EQ(read.archiveStart, 300 - base);
    EXPECT_EQ(read.comment, "note");
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].localHeaderAt, 300u);
    for (size_t i = 0; i < 3; i++) {
      const InputEntry& in = read.entries[i];
      EXPECT_EQ(in.name, plan.entries[i].name);
      EXPECT_EQ(in.localName, plan.entries[i].name);
      EXPECT_EQ(in.crc, plan.entries[i].crc);
      EXPECT_EQ(in.compressedSize, plan.entries[i].compressedSize);
      EXPECT_EQ(in.localCompressedSize, plan.entries[i].compressedSize);
      if (in.compressedSize) {
        EXPECT_EQ(0, memcmp(file.data() + in.dataAt, plan.entries[i].data, in.compressedSize));
      }
    }
  }
}

// What the reader says of bytes, or an empty string when it reads them.
std::string DirectoryError(const std::vector<uint8_t>& bytes) {
  try {
    ReadZipArchive(bytes.data(), bytes.size(), "in.zip");
  } catch (const BuildError& e) {
    return e.what();
  }
  return "";
}

TEST(BuilderZip, RefusesWhatIsNoSingleZipArchive) {
  ArchivePlan plan;
  plan.entries = {Entry("a", METHOD_STORED, "x")};
  std::vector<uint8_t> good = Serialise(plan);
  auto error = DirectoryError;
  EXPECT_EQ(error(Bytes("just text, no archive here")), "in.zip: not a Zip archive (no end-of-central-directory record)");
  std::vector<uint8_t> spanned = good;
  Put16(&spanned[spanned.size() - 18], 1);  // number of this disk
  EXPECT_EQ(error(spanned), "in.zip: a multi-disk (spanned or split) archive; join it into one file first");
  std::vector<uint8_t> moved = good;
  moved[0] = 'X';  // the local header's signature
  EXPECT_EQ(error(moved), "in.zip: a: no local header where the central directory points");
  std::vector<uint8_t> cut(good.begin() + 40, good.end());
  EXPECT_NE(error(cut), "");
}

ArchivePlan ThreeEntries() {
  ArchivePlan plan;
  plan.entries = {Entry("a.txt", METHOD_STORED, "hello"), Entry("d/", METHOD_STORED, ""),
                  Entry("d/b.txt", METHOD_DEFLATED, std::string(500, 'b'))};
  return plan;
}

// The directory is read to its end, where its size and offset put it: an
// end record that counts fewer or more entries than the directory holds is
// refused, never read short; bytes in the directory that are no record are
// damage; a digital signature record may close it.
TEST(BuilderZip, ReadsTheDirectoryToItsEndAndRefusesACountThatDisagrees) {
  const std::vector<uint8_t> good = Serialise(ThreeEntries());
  const size_t end = good.size() - END_RECORD_SIZE;
  auto counting = [&](uint16_t count) {
    std::vector<uint8_t> bytes = good;
    Put16(&bytes[end + END_ENTRIES_HERE], count);
    Put16(&bytes[end + END_ENTRIES_TOTAL], count);
    return bytes;
  };
  EXPECT_EQ(DirectoryError(good), "");
  const std::pair<uint16_t, std::string> miscounts[] = {
      {0, "0 entries"}, {1, "1 entry"}, {2, "2 entries"}, {4, "4 entries"}, {0xFFFF, "65535 entries"}};
  for (const auto& [count, text] : miscounts)
    EXPECT_EQ(DirectoryError(counting(count)), "in.zip: the end record counts " + text + "; the central directory holds 3");
  // Bytes behind the last header that the directory's size takes in.
  auto closedBy = [&](const std::string& tail) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + long(end));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    bytes.insert(bytes.end(), good.begin() + long(end), good.end());
    Put32(&bytes[bytes.size() - END_RECORD_SIZE + END_DIRECTORY_SIZE],
          Get32(&good[end + END_DIRECTORY_SIZE]) + uint32_t(tail.size()));
    return bytes;
  };
  EXPECT_EQ(DirectoryError(closedBy("junk")), "in.zip: entry 4: damaged central directory");
  const std::string signature("PK\x05\x05\x04\x00sign", 10);
  std::vector<uint8_t> signed_ = closedBy(signature);
  EXPECT_EQ(ReadZipArchive(signed_.data(), signed_.size(), "in.zip").entries.size(), 3u);
  EXPECT_EQ(DirectoryError(closedBy(signature + "x")), "in.zip: entry 4: damaged central directory");
}

void Append64(std::vector<uint8_t>& out, uint64_t value) {
  Append32(out, uint32_t(value));
  Append32(out, uint32_t(value >> 32));
}

// zip32 with a Zip64 end record and locator in front of its end record,
// whose fields then defer to them, as a writer of Zip64 leaves them.
std::vector<uint8_t> WithZip64Records(const std::vector<uint8_t>& zip32) {
  const size_t end = zip32.size() - END_RECORD_SIZE;
  const uint16_t count = Get16(&zip32[end + END_ENTRIES_TOTAL]);
  std::vector<uint8_t> out(zip32.begin(), zip32.begin() + long(end));
  Append32(out, ZIP64_END_RECORD_SIG);
  Append64(out, ZIP64_END_RECORD_SIZE - 12);
  Append16(out, 45);
  Append16(out, 45);
  Append32(out, 0);
  Append32(out, 0);
  Append64(out, count);
  Append64(out, count);
  Append64(out, Get32(&zip32[end + END_DIRECTORY_SIZE]));
  Append64(out, Get32(&zip32[end + END_DIRECTORY_OFFSET]));
  Append32(out, ZIP64_LOCATOR_SIG);
  Append32(out, 0);
  Append64(out, end);
  Append32(out, 1);
  out.insert(out.end(), zip32.begin() + long(end), zip32.end());
  uint8_t* record = &out[out.size() - END_RECORD_SIZE];
  Put16(record + END_ENTRIES_HERE, 0xFFFF);
  Put16(record + END_ENTRIES_TOTAL, 0xFFFF);
  Put32(record + END_DIRECTORY_SIZE, ZIP32_LIMIT);
  Put32(record + END_DIRECTORY_OFFSET, ZIP32_LIMIT);
  return out;
}

// The locator's twenty bytes at the end of a comment: "PK 06 07", the disk
// of the Zip64 end record, its offset, the number of disks.
std::string LocatorText(uint64_t recordAt) {
  std::vector<uint8_t> bytes;
  Append32(bytes, ZIP64_LOCATOR_SIG);
  Append32(bytes, 0);
  Append64(bytes, recordAt);
  Append32(bytes, 1);
  return std::string(bytes.begin(), bytes.end());
}

// A Zip64 locator counts only where it must stand, right before the end
// record, and only when the Zip64 end record it points to ends where the
// locator starts and agrees with it on where the archive starts. The same
// bytes in an entry's comment or data are data.
TEST(BuilderZip, TakesAZip64LocatorOnlyWhenItsRecordHoldsWithIt) {
  const std::vector<uint8_t> zip64 = WithZip64Records(Serialise(ThreeEntries()));
  InputArchive read = ReadZipArchive(zip64.data(), zip64.size(), "in.zip");
  EXPECT_TRUE(read.zip64);
  EXPECT_EQ(read.entries.size(), 3u);
  // Behind 300 bytes its offsets do not count: the records still agree.
  std::vector<uint8_t> behind(300, 0xEE);
  behind.insert(behind.end(), zip64.begin(), zip64.end());
  read = ReadZipArchive(behind.data(), behind.size(), "in.zip");
  EXPECT_TRUE(read.zip64);
  EXPECT_EQ(read.archiveStart, 300u);
  EXPECT_EQ(read.entries.size(), 3u);
  // A locator whose record is gone, in an archive whose end record defers
  // to it, is damage.
  std::vector<uint8_t> lost = zip64;
  lost[lost.size() - END_RECORD_SIZE - ZIP64_LOCATOR_SIZE - ZIP64_END_RECORD_SIZE] = 'X';
  EXPECT_EQ(DirectoryError(lost), "in.zip: Zip64 end record missing");

  // The last entry's comment ends in a locator that points at the first
  // local header.
  ArchivePlan plan = ThreeEntries();
  plan.entries.back().comment = "released " + LocatorText(0);
  std::vector<uint8_t> commented = Serialise(plan);
  read = ReadZipArchive(commented.data(), commented.size(), "in.zip");
  EXPECT_FALSE(read.zip64);
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[2].comment, plan.entries.back().comment);

  // The first entry stores a Zip64 end record (of an archive of its own)
  // that describes an empty directory ending at itself, and the comment's
  // locator points at it: the locator and that record agree on where the
  // archive starts, but the record does not end where the locator starts.
  std::vector<uint8_t> inner;
  const uint64_t innerAt = LOCAL_HEADER_SIZE + 5;  // behind the header of "inner"
  Append32(inner, ZIP64_END_RECORD_SIG);
  Append64(inner, ZIP64_END_RECORD_SIZE - 12);
  Append16(inner, 45);
  Append16(inner, 45);
  Append32(inner, 0);
  Append32(inner, 0);
  Append64(inner, 0);
  Append64(inner, 0);
  Append64(inner, 0);
  Append64(inner, innerAt);
  plan.entries.insert(plan.entries.begin(), Entry("inner", METHOD_STORED, std::string(inner.begin(), inner.end())));
  plan.entries.back().comment = LocatorText(innerAt);
  std::vector<uint8_t> nested = Serialise(plan);
  ASSERT_EQ(0, memcmp(&nested[innerAt], inner.data(), inner.size()));
  read = ReadZipArchive(nested.data(), nested.size(), "in.zip");
  EXPECT_FALSE(read.zip64);
  EXPECT_EQ(read.entries.size(), 4u);
}

TEST(BuilderZip, ChecksEntryDataAgainstItsCrcAndSize) {
  const std::string plain(3000, 'q');
  const uint32_t crc = ReferenceCrc(plain);
  std::vector<uint8_t> stored = Bytes(plain);
  std::vector<uint8_t> packed = DeflateRaw(stored.data(), stored.size());
  uint64_t used = 0;
  EXPECT_EQ(CheckEntryData(stored.data(), stored.size(), METHOD_STORED, crc, 3000, &used), "");
  EXPECT_EQ(CheckEntryData(stored.data(), stored.size(), METHOD_STORED, crc ^ 1, 3000, &used),
            "CRC mismatch (damaged entry)");
  EXPECT_EQ(CheckEntryData(stored.data(), 2999, METHOD_STORED, crc, 3000, &used), "stored entry whose sizes differ");
  EXPECT_EQ(CheckEntryData(packed.data(), packed.size(), METHOD_DEFLATED, crc, 3000, &used), "");
  EXPECT_EQ(used, packed.size());
  EXPECT_EQ(CheckEntryData(packed.data(), packed.size(), METHOD_DEFLATED, crc, 3001, &used),
            "uncompressed size mismatch (damaged entry)");
  EXPECT_EQ(CheckEntryData(packed.data(), packed.size() - 1, METHOD_DEFLATED, crc, 3000, &used),
            "deflate data damaged or cut short");
  // Bytes behind the end of the stream are not part of it.
  std::vector<uint8_t> padded = packed;
  padded.insert(padded.end(), {1, 2, 3});
  EXPECT_EQ(CheckEntryData(padded.data(), padded.size(), METHOD_DEFLATED, crc, 3000, &used), "");
  EXPECT_EQ(used, packed.size());
}

// A raw deflate stream as zlib writes it at the level and strategy given.
std::vector<uint8_t> Deflate(const std::string& plain, int level, int strategy) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  std::vector<uint8_t> out(deflateBound(&stream, uLong(plain.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = uInt(plain.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Highly compressible data leaves output in the decoder after its last input
// byte is taken (zeros just past 64 KiB, for one): every stream zlib writes
// passes, at every level and strategy, and none passes cut short by a byte.
TEST(BuilderZip, EveryStreamZlibWritesPassesTheCheckAndNoneCutShort) {
  std::vector<std::string> plains;
  for (size_t size : {65535, 65536, 65537, 98305, 131071, 131073, 196609, 1048577}) plains.emplace_back(size, '\0');
  std::string log;
  while (log.size() < 300001) log += "2024-05-01 12:00:00 INFO request served in 3 ms\n";
  plains.push_back(log.substr(0, 65537));
  plains.push_back(log.substr(0, 300001));
  plains.emplace_back(200003, 'a');
  // Incompressible: more input than the check hands zlib at a time.
  std::mt19937 random(21);
  std::string noise(1572867, '\0');
  for (char& c : noise) c = char(random());
  plains.push_back(noise);
  for (const std::string& plain : plains) {
    for (int level : {1, 6, 9}) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_RLE}) {
        SCOPED_TRACE(testing::Message() << plain.size() << " bytes from " << int(uint8_t(plain[0])) << ", level "
                                        << level << ", strategy " << strategy);
        const std::vector<uint8_t> packed = Deflate(plain, level, strategy);
        const uint32_t crc = ReferenceCrc(plain);
        uint64_t used = 0;
        EXPECT_EQ(CheckEntryData(packed.data(), packed.size(), METHOD_DEFLATED, crc, plain.size(), &used), "");
        EXPECT_EQ(used, packed.size());
        EXPECT_EQ(CheckEntryData(packed.data(), packed.size() - 1, METHOD_DEFLATED, crc, plain.size(), &used),
                  "deflate data damaged or cut short");
      }
    }
  }
}

TEST(BuilderZip, KeepsHarmlessExtraFieldsAndDropsZip64AndUnicodePath) {
  const std::string timestamp("UT\x05\x00\x01\x11\x22\x33\x44", 9);
  const std::string zip64("\x01\x00\x08\x00" "ABCDEFGH", 12);
  const std::string unicodePath("up\x03\x00" "\x01" "ab", 7);
  EXPECT_EQ(FilterExtraField(zip64 + timestamp + unicodePath), timestamp);
  EXPECT_EQ(FilterExtraField(timestamp), timestamp);
  EXPECT_EQ(FilterExtraField(""), "");
  EXPECT_EQ(FilterExtraField(timestamp + "\x01"), "");  // malformed: none kept
  EXPECT_EQ(FilterExtraField(std::string("UT\x09\x00\x01", 5)), "");
}

TEST(BuilderZip, RewritesEntriesIntoTheFormTheExtractorReads) {
  ArchivePlan plan;
  // Plain entry with a descriptor: the local header carries the true values,
  // so the descriptor goes.
  plan.entries.push_back(Entry("plain.txt", METHOD_DEFLATED, "streamed text", FLAG_DESCRIPTOR));
  // An encrypted entry keeps bit 3 and its time: its check byte depends on them.
  OutputEntry secret = Entry("secret.bin", METHOD_STORED, std::string(20, 's'), FLAG_ENCRYPTED | FLAG_DESCRIPTOR);
  secret.uncompressedSize = 8;  // 12 header bytes + 8 data bytes
  plan.entries.push_back(secret);
  // A directory with data: the data is left out.
  OutputEntry folder = Entry("dir/", METHOD_STORED, "junk");
  plan.entries.push_back(folder);
  // A deflated entry with bytes behind its stream: trimmed.
  OutputEntry padded = Entry("padded", METHOD_DEFLATED, std::string(100, 'p'));
  auto longer = std::make_shared<std::vector<uint8_t>>(padded.data, padded.data + padded.compressedSize);
  longer->insert(longer->end(), {9, 9, 9, 9});
  padded.owned = longer;
  padded.data = longer->data();
  padded.compressedSize += 4;
  plan.entries.push_back(padded);
  plan.entries.push_back(Entry("/rooted.txt", METHOD_STORED, "r"));

  TempZip zip(Serialise(plan));
  ArchivePlan out = NormaliseArchive(zip.file, ReadZipArchive(zip.file.data, zip.file.size, "in.zip"));
  ASSERT_EQ(out.entries.size(), 5u);
  EXPECT_EQ(out.entries[0].flags, 0);
  EXPECT_EQ(out.entries[0].crc, plan.entries[0].crc);
  EXPECT_EQ(out.entries[1].flags, FLAG_ENCRYPTED | FLAG_DESCRIPTOR);
  EXPECT_EQ(out.entries[1].time, 0x7D1C);
  EXPECT_EQ(out.entries[1].compressedSize, 20u);
  EXPECT_EQ(out.entries[2].compressedSize, 0u);
  EXPECT_EQ(out.entries[2].uncompressedSize, 0u);
  EXPECT_EQ(out.entries[2].crc, 0u);
  EXPECT_EQ(out.entries[3].compressedSize, plan.entries[3].compressedSize - 4);
  EXPECT_EQ(out.entries[4].name, "rooted.txt");
  EXPECT_TRUE(AnyEncrypted(out));
  EXPECT_EQ(TotalUncompressedSize(out), 13u + 8 + 0 + 100 + 1);

  // Written behind a 1,000-byte program, every local header is where the
  // central directory says, with its true CRC and sizes.
  std::vector<uint8_t> file(1000, 0);
  std::vector<uint8_t> archive = Serialise(out, 1000);
  file.insert(file.end(), archive.begin(), archive.end());
  InputArchive again = ReadZipArchive(file.data(), file.size(), "out");
  EXPECT_EQ(again.archiveStart, 0u);
  for (const InputEntry& entry : again.entries) {
    EXPECT_EQ(entry.localCrc, entry.crc) << entry.name;
    EXPECT_EQ(entry.localCompressedSize, entry.compressedSize) << entry.name;
    EXPECT_EQ(entry.localUncompressedSize, entry.uncompressedSize) << entry.name;
  }
}

TEST(BuilderZip, RefusesEntriesTheExtractorCannotRead) {
  auto single = [](OutputEntry entry) {
    ArchivePlan plan;
    plan.entries = {std::move(entry)};
    return Serialise(plan);
  };
  EXPECT_EQ(NormaliseError(single(Entry("../up.txt", METHOD_STORED, "x"))),
            "entry \"../up.txt\": name climbs out of the folder ('..')");
  OutputEntry damaged = Entry("bad.txt", METHOD_STORED, "data");
  damaged.crc ^= 0x100;
  EXPECT_EQ(NormaliseError(single(damaged)), "entry \"bad.txt\": CRC mismatch (damaged entry)");
  OutputEntry lzma = Entry("packed.xz", METHOD_STORED, "not really", FLAG_ENCRYPTED);
  lzma.method = 14;
  EXPECT_EQ(NormaliseError(single(lzma)),
            "entry \"packed.xz\": encrypted with compression method 14; the extractor reads only stored and deflated "
            "entries and cannot recompress without the password");
  OutputEntry aes = Entry("aes.bin", METHOD_STORED, "0123456789abcdef", FLAG_ENCRYPTED);
  aes.method = METHOD_AES;
  EXPECT_EQ(NormaliseError(single(aes)),
            "entry \"aes.bin\": strong or AES encryption; the extractor reads only traditional Zip encryption");
  OutputEntry shortHeader = Entry("short", METHOD_STORED, "0123", FLAG_ENCRYPTED);
  EXPECT_EQ(NormaliseError(single(shortHeader)), "entry \"short\": encrypted data shorter than its header");
}

// Every truncation and many single-byte changes of a small archive: the
// reader and the rewrite either refuse with a BuildError or give a plan whose
// written archive reads back with sound entries. Run under ASan, this also
// shows that no damaged input makes them read outside the input.
TEST(BuilderZip, DamagedInputIsRefusedOrRewrittenSoundly) {
  ArchivePlan plan;
  plan.entries = {Entry("a.txt", METHOD_STORED, "hello"), Entry("d/", METHOD_STORED, ""),
                  Entry("d/b.txt", METHOD_DEFLATED, std::string(300, 'b') + "end"),
                  Entry("s.bin", METHOD_STORED, std::string(16, 's'), FLAG_ENCRYPTED | FLAG_DESCRIPTOR)};
  plan.entries[3].uncompressedSize = 4;
  const std::vector<uint8_t> good = Serialise(plan);
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t cut = 0; cut < good.size(); cut++) damaged.emplace_back(good.begin(), good.begin() + long(cut));
  const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (size_t at = 0; at < good.size(); at++) {
    for (uint8_t value : values) {
      if (good[at] == value) continue;
      damaged.push_back(good);
      damaged.back()[at] = value;
    }
  }
  size_t refused = 0, rewritten = 0;
  for (const std::vector<uint8_t>& bytes : damaged) {
    MappedFile input;
    input.data = bytes.data();
    input.size = bytes.size();
    input.path = "damaged.zip";
    ArchivePlan out;
    try {
      out = NormaliseArchive(input, ReadZipArchive(bytes.data(), bytes.size(), "damaged.zip"));
    } catch (const BuildError&) {
      refused++;
      continue;
    }
    rewritten++;
    std::vector<uint8_t> written = Serialise(out, 0);
    InputArchive again = ReadZipArchive(written.data(), written.size(), "rewritten");
    ASSERT_EQ(again.entries.size(), out.entries.size());
    for (const InputEntry& entry : again.entries) {
      EXPECT_EQ(entry.localCrc, entry.crc);
      EXPECT_EQ(entry.localCompressedSize, entry.compressedSize);
      if (entry.flags & FLAG_ENCRYPTED) continue;
      uint64_t used = 0;
      EXPECT_EQ(CheckEntryData(written.data() + entry.dataAt, entry.compressedSize, entry.method, entry.crc,
                               entry.uncompressedSize, &used),
                "");
    }
  }
  // Both outcomes occur: damage to names, times or the encrypted data passes
  // unnoticed (nothing checks them), damage to structure or checked data is refused.
  EXPECT_GT(refused, good.size());
  EXPECT_GT(rewritten, 0u);
}

TEST(BuilderZip, RebasesEveryOffsetOfAnArchiveWrappedAsItIs) {
  ArchivePlan plan;
  plan.entries = {Entry("a", METHOD_STORED, "1"), Entry("b", METHOD_STORED, "22", FLAG_ENCRYPTED)};
  plan.entries[1].uncompressedSize = 0;
  std::vector<uint8_t> archive = Serialise(plan);
  std::vector<uint8_t> expected = Serialise(plan, 4096);
  RebaseResult result = RebaseZipOffsets(archive, archive.size() - END_RECORD_SIZE, 4096);
  EXPECT_EQ(archive, expected);
  EXPECT_EQ(result.entries, 2u);
  EXPECT_EQ(result.totalSize, 1u);
  EXPECT_TRUE(result.encrypted);
}

}  // namespace
