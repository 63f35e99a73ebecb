// Entries of archives made by Info-ZIP zip and 7-Zip, read through the
// InputStage, decoded (or copied) and written through the OutputStage;
// encrypted ones tested and decrypted with the right and a wrong password.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "archive/walker.h"
#include "engine/decrypt.h"
#include "tests/support/host_fixture.h"
#include "tests/unit/engine_support.h"

using namespace engine_test;

namespace {

// Assembles four bytes at `at` as a little-endian value, so bytes 01 02 03 04 give 0x04030201. The
// top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more does not shift
// into the sign bit of an int.
uint32_t Le32(const std::string& s, size_t at) {
  return (uint8_t)s[at] | (uint8_t)s[at + 1] << 8 | (uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
}
// Two-byte little-endian read for the 16-bit fields of the zip records: bytes 34 12 give 0x1234.
uint16_t Le16(const std::string& s, size_t at) { return (uint8_t)s[at] | (uint8_t)s[at + 1] << 8; }

// One entry as the central directory describes it, with its local header.
struct ZipEntry {
  std::string name;
  uint16_t method = 0, flags = 0;
  uint32_t crc = 0, compressed = 0, size = 0;
  // Absolute position in the archive of the entry's first data byte. It serves as the entry's
  // offset when it is opened, and as the start of the span that the decoder's end position is
  // checked against.
  long dataOffset = 0;
  // Raw local header after its 4-byte signature. It is copied into LocalHeaderRecord before the
  // encryption check, which takes its check byte from it.
  LocalHeaderFields local{};
};

// Reads the central directory of a plain (single-file) archive.
std::vector<ZipEntry> ListZip(const std::string& zip) {
  std::vector<ZipEntry> entries;
  // rfind takes the last end-of-central-directory signature in the image. A signature-like run
  // earlier in the entries' data cannot be mistaken for it.
  size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  // An image without the signature gives no entries, so ExtractAndCompare then reports 0 checked.
  if (eocd == std::string::npos) return entries;
  // The end record holds the total number of central records at +10 and the central directory's
  // offset at +16.
  size_t at = Le32(zip, eocd + 16);
  for (unsigned n = Le16(zip, eocd + 10); n > 0; n--) {
    ZipEntry e;
    // Offsets within a central record: general-purpose flags +8, method +10, CRC +16, compressed
    // size +20, uncompressed size +24.
    e.flags = Le16(zip, at + 8);
    e.method = Le16(zip, at + 10);
    e.crc = Le32(zip, at + 16);
    e.compressed = Le32(zip, at + 20);
    e.size = Le32(zip, at + 24);
    // The central name, extra and comment lengths (+28, +30, +32) size this record only. The local
    // header keeps its own name and extra lengths.
    unsigned nameLength = Le16(zip, at + 28), extra = Le16(zip, at + 30), comment = Le16(zip, at + 32);
    size_t local = Le32(zip, at + 42);
    e.name = zip.substr(at + 46, nameLength);
    memcpy(&e.local, zip.data() + local + 4, sizeof e.local);
    // Data begins after the 30-byte fixed local header plus the local name and extra. For a header
    // at 0 with an 8-byte name and 28 bytes of extra, the data starts at 66.
    e.dataOffset = (long)(local + 30 + e.local.nameLength + e.local.extraLength);
    entries.push_back(e);
    // Steps over the 46-byte fixed part and all three variable fields to reach the next central
    // record.
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

class ArchivesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    // Read errors name this module path rather than the archive's own path, as the expected fatal
    // lines below show.
    TextCopy(ModulePath, MODULE_PATH_CAPACITY, "C:\\setup.exe");
    // The inputs: text, a binary, an empty file, sizes at block edges.
    Put("text.txt", MakeData(TEXT, 150000, 1));
    // Each input gets its own seed, so no two files share content and a mixed-up entry would fail
    // the comparison.
    Put("binary.bin", MakeData(BINARY, 70001, 2));
    Put("random.bin", MakeData(RANDOM, 32768, 3));
    Put("empty.txt", Bytes());
    Put("edge.txt", MakeData(TEXT, 2049, 4));
  }
  void TearDown() override {
    CloseArchive();
    // StoredPassword points into the helpers' static buffers. Clearing it keeps the next test from
    // starting with a leftover password.
    StoredPassword = nullptr;
    HostTest::TearDown();
  }
  void Put(const std::string& name, const Bytes& data) {
    // The same bytes serve as the expected output and as the file the archivers pack from the in/
    // folder.
    inputs[name] = data;
    WriteFile("in/" + name, std::string(data.begin(), data.end()));
  }
  // Runs a shell command in the input folder.
  void Make(const std::string& command) {
    std::string line = "cd '" + HostFile("in") + "' && " + command + " >/dev/null 2>&1";
    // A failing ASSERT here returns only from Make; the calling test goes on and fails on the
    // entry count.
    ASSERT_EQ(system(line.c_str()), 0) << command;
  }
  // Extracts every entry of C:\<zip> and checks it against its input.
  // Returns how many entries were checked.
  int ExtractAndCompare(const std::string& zip, const char* password) {
    std::string image = ReadFile(zip);
    std::vector<ZipEntry> entries = ListZip(image);
    int checked = 0;
    for (const ZipEntry& entry : entries) {
      SCOPED_TRACE(zip + ": " + entry.name);
      // Drops any folder prefix. With no '/', rfind gives npos and npos + 1 wraps to 0, so the
      // whole name is kept.
      std::string name = entry.name.substr(entry.name.rfind('/') + 1);
      // Members that match no input are skipped and not counted, so the returned count shows how
      // many inputs were really checked.
      if (!inputs.count(name)) continue;
      const Bytes& data = inputs[name];
      EntryInFile in;
      in.windowsPath = "C:\\" + zip;
      in.offset = entry.dataOffset;
      // For an encrypted entry this includes the 12-byte encryption header, which is why 12 fewer
      // bytes remain after the check.
      in.count = (int32_t)entry.compressed;
      in.encrypted = entry.flags & 1;
      OpenEntry(in);
      // Set before CheckEncryptionHeader, because the check byte is derived from the local header
      // record.
      LocalHeaderRecord = entry.local;
      if (in.encrypted) {
        // A static buffer keeps the password valid after this call returns. The password may be
        // nullptr only for archives that hold no encrypted entries, since strcpy is reached only
        // for them.
        static char stored[256];
        strcpy(stored, password);
        StoredPassword = stored;
        int fits = -1;
        // RunGuarded returns 0 when nothing unwound. A result of 1 means the decrypted header's
        // last byte matched the expected check byte.
        EXPECT_EQ(RunGuarded([&] { fits = CheckEncryptionHeader(EncryptionCheckByte()); }), 0);
        EXPECT_EQ(fits, 1);
        EXPECT_EQ(EntryBytesLeft, (int32_t)entry.compressed - 12);
      }
      // Method 8 is deflate; every other method here is stored and is copied through unchanged.
      FileDecoded d = entry.method == 8 ? InflateEntryToFile("C:\\out.bin") : CopyEntryToFile("C:\\out.bin");
      EXPECT_EQ(d.unwind, 0);
      EXPECT_EQ(d.result, 0);
      EXPECT_EQ(d.crc, entry.crc);
      EXPECT_TRUE(ToBytes(ReadFile("out.bin")) == data);
      // Ending exactly at offset plus compressed size shows that the InputStage never read past
      // the entry's data.
      EXPECT_EQ(d.endPosition, entry.dataOffset + (long)entry.compressed);
      // Each entry is opened fresh, so the archive is closed before the next one.
      CloseArchive();
      checked++;
    }
    return checked;
  }
  // With a wrong password the check byte differs, or, about once in 256
  // tries, it matches by chance and the data then fails its CRC.
  void ExpectWrongPasswordFails(const std::string& zip, const char* wrong) {
    std::vector<ZipEntry> entries = ListZip(ReadFile(zip));
    int tested = 0;
    for (const ZipEntry& entry : entries) {
      // Empty entries are skipped: zero bytes give a CRC of 0 with any key, so a chance match of
      // the check byte could not be caught.
      if (!(entry.flags & 1) || entry.size == 0) continue;
      SCOPED_TRACE(zip + ": " + entry.name);
      // The aggregate fields are, in order: path, data offset, byte count, encrypted.
      EntryInFile in{"C:\\" + zip, entry.dataOffset, (int32_t)entry.compressed, 1};
      OpenEntry(in);
      LocalHeaderRecord = entry.local;
      static char stored[256];
      strcpy(stored, wrong);
      StoredPassword = stored;
      int fits = -1;
      EXPECT_EQ(RunGuarded([&] { fits = CheckEncryptionHeader(EncryptionCheckByte()); }), 0);
      // A nonzero result with a wrong password is the chance match of the check byte. The decoded
      // data must then fail its CRC; whatever result the decode gives, only the CRC is compared.
      if (fits) {
        FileDecoded d = entry.method == 8 ? InflateEntryToFile("C:\\out.bin") : CopyEntryToFile("C:\\out.bin");
        EXPECT_NE(d.crc, entry.crc);
      }
      CloseArchive();
      tested++;
    }
    // Guards against a listing that found no encrypted, non-empty entries, which would make the
    // loop pass vacuously.
    EXPECT_GT(tested, 0);
  }

  std::map<std::string, Bytes> inputs;
};

TEST_F(ArchivesTest, InfoZipEntriesAtEveryLevel) {
  for (int level = 0; level <= 9; level++) {
    std::string zip = "z" + std::to_string(level) + ".zip";
    // Level 0 makes zip store the entries, levels 1 to 9 deflate them; all five inputs must come
    // back each time.
    Make("zip -q -" + std::to_string(level) + " ../" + zip + " *");
    EXPECT_EQ(ExtractAndCompare(zip, nullptr), 5) << zip;
  }
}

TEST_F(ArchivesTest, SevenZipDeflateEntries) {
  for (int level : {1, 5, 9}) {
    std::string zip = "s" + std::to_string(level) + ".zip";
    // 7-Zip is given "." rather than "*". The count of 5 relies on matching by the last path
    // component.
    Make("7zz a -tzip -mx=" + std::to_string(level) + " ../" + zip + " .");
    EXPECT_EQ(ExtractAndCompare(zip, nullptr), 5) << zip;
  }
}

TEST_F(ArchivesTest, InfoZipEncryptedEntriesDecrypt) {
  Make("zip -q -P secret ../enc.zip *");
  Make("zip -q -0 -P secret ../enc0.zip *");  // stored entries are decrypted alike
  EXPECT_EQ(ExtractAndCompare("enc.zip", "secret"), 5);
  EXPECT_EQ(ExtractAndCompare("enc0.zip", "secret"), 5);
  // The wrong password differs only in the case of its first letter.
  ExpectWrongPasswordFails("enc.zip", "Secret");
}

TEST_F(ArchivesTest, StreamedEncryptedEntryChecksTheTimeByte) {
  // zip reading from a pipe cannot know the CRC before the data, sets
  // general-purpose bit 3, and makes the check byte from the time field.
  Make("cat text.txt | zip -q -P secret ../streamed.zip -");
  std::vector<ZipEntry> entries = ListZip(ReadFile("streamed.zip"));
  ASSERT_EQ(entries.size(), 1u);
  // Bit 3 of the flags is set: the CRC and sizes follow the data instead of preceding it.
  ASSERT_TRUE(entries[0].flags & 8);
  // zip names an entry read from standard input "-", so that name is mapped to the bytes that were
  // piped in.
  inputs["-"] = inputs["text.txt"];
  EXPECT_EQ(ExtractAndCompare("streamed.zip", "secret"), 1);
  ExpectWrongPasswordFails("streamed.zip", "secreT");
}

TEST_F(ArchivesTest, SevenZipZipCryptoEntriesDecrypt) {
  Make("7zz a -tzip -mem=ZipCrypto -pPassWord ../seven.zip .");
  // -mx=0 makes 7-Zip store the entries, so decryption is also checked without inflation.
  Make("7zz a -tzip -mx=0 -mem=ZipCrypto -pPassWord ../seven0.zip .");
  EXPECT_EQ(ExtractAndCompare("seven.zip", "PassWord"), 5);
  EXPECT_EQ(ExtractAndCompare("seven0.zip", "PassWord"), 5);
  ExpectWrongPasswordFails("seven.zip", "password");
}

TEST_F(ArchivesTest, PasswordBytesAbove127EnterTheKeysUnsigned) {
  // printf's octal escapes put the bytes 0xE9 and 0xFF, both above 127, into the password.
  Make("zip -q -P \"$(printf 'caf\\351\\377')\" ../high.zip text.txt binary.bin");
  EXPECT_EQ(ExtractAndCompare("high.zip", "caf\xe9\xff"), 2);
}

TEST_F(ArchivesTest, EncryptionHeaderCutShortIsReadError14) {
  Make("zip -q -P secret ../enc.zip text.txt");
  std::string image = ReadFile("enc.zip");
  ZipEntry entry = ListZip(image)[0];
  // The file is cut 5 bytes into the 12-byte encryption header, so reading the header comes up
  // short.
  WriteFile("cut.zip", image.substr(0, entry.dataOffset + 5));
  EntryInFile in{"C:\\cut.zip", entry.dataOffset, (int32_t)entry.compressed, 1};
  OpenEntry(in);
  LocalHeaderRecord = entry.local;
  static char stored[] = "secret";
  StoredPassword = stored;
  // The short header read unwinds with read error 14, reported against the module path.
  EXPECT_EQ(RunGuarded([] { CheckEncryptionHeader(EncryptionCheckByte()); }), UNWIND_FAILURE);
  auto t = Transcript();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), archive_test::FatalLine("Error reading C:\\setup.exe.  Possible cause: bad disk or file "
                                              "transfer error. <14>"));
}

TEST_F(ArchivesTest, NoPasswordReadsNothing) {
  Make("zip -q -P secret ../enc.zip text.txt");
  ZipEntry entry = ListZip(ReadFile("enc.zip"))[0];
  EntryInFile in{"C:\\enc.zip", entry.dataOffset, (int32_t)entry.compressed, 1};
  OpenEntry(in);
  // With no password, CheckEncryptionHeader returns 0 before reading: the file position and
  // EntryBytesLeft stay at the entry's start.
  StoredPassword = nullptr;
  EXPECT_EQ(CheckEncryptionHeader(EncryptionCheckByte()), 0);
  EXPECT_EQ(SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT), entry.dataOffset);
  EXPECT_EQ(EntryBytesLeft, (int32_t)entry.compressed);
}

}  // namespace
