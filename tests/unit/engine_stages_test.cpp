// The InputStage and OutputStage around the decoder, on real files: refills
// that never pass the entry's data, the staging arithmetic and progress,
// and the read and write errors with their exact texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/spanned.h"
#include "engine/output_stage.h"
#include "format/settings_block.h"
#include "tests/support/host_fixture.h"
#include "tests/unit/engine_support.h"
#include "ui/headless/headless_ui.h"

using namespace engine_test;

namespace {

class StagesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PrepareProgram();
    // Read errors name this module path, as the expected fatal lines in the read-error tests show.
    TextCopy(ModulePath, MODULE_PATH_CAPACITY, "C:\\setup.exe");
    MeterShown = 0;
    // The meter is hidden and the progress counters are zeroed, so no test sees progress left over
    // from an earlier one.
    BytesWritten = LastMeterUpdate = 0;
  }
  void TearDown() override {
    CloseArchive();
    HostTest::TearDown();
  }
  // The "meter" lines of the transcript while 100 full blocks (204,800 bytes)
  // of one entry are written, out of totalSize, in a run begun as a run is.
  std::vector<std::string> MeterLinesFor100Blocks(uint32_t totalSize) {
    // The total is the denominator of every percentage the meter shows.
    Settings.totalSize = totalSize;
    MeterShown = 1;
    TextCopy(CurrentFilePath, PATH_CAPACITY, "C:\\out.bin");
    OutputFile = SysCreate("C:\\out.bin");
    int unwind = RunGuarded([&] {
      // Begun as a run is: the run first, then the entry. The run's start also governs when the
      // queue is first looked at.
      BeginRunOutput();
      BeginEntryOutput();
      for (int i = 0; i < 100; i++) {
        for (int j = 0; j < STAGING_BLOCK_SIZE; j++) PutOutputByte((uint8_t)j);
      }
    });
    // The file and the globals are restored before the result is asserted, so a failed run does
    // not leak into later tests.
    SysClose(OutputFile);
    OutputFile = NO_FILE;
    MeterShown = 0;
    Settings.totalSize = 0;
    EXPECT_EQ(unwind, 0);
    std::vector<std::string> meter;
    for (auto& line : Transcript())
      if (line.rfind("meter ", 0) == 0) meter.push_back(line);
    return meter;
  }
  // An archive file with junk around the entry's data, so that reading
  // past either end would show.
  EntryInFile PutEntry(const Bytes& data, const std::string& name = "archive.bin") {
    // 100 bytes of 'H' before the data and 300 of 'T' after it. A read past either end would put
    // those bytes into the output.
    std::string bytes(100, 'H');
    bytes.append(data.begin(), data.end());
    bytes.append(300, 'T');
    WriteFile(name, bytes);
    EntryInFile e;
    e.windowsPath = "C:\\" + name;
    e.offset = 100;
    e.count = (int32_t)data.size();
    return e;
  }
  Bytes Output(const std::string& name = "out.bin") { return ToBytes(ReadFile(name)); }
  std::string LastLine() {
    auto t = Transcript();
    return t.empty() ? "" : t.back();
  }
};

TEST_F(StagesTest, DeflatedEntriesComeOutExactThroughBothStages) {
  // Sizes sit around the 2048-byte staging block and the 32768-byte Window, where off-by-one
  // errors in refills and flushes would show.
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 4096, 32767, 32768, 32769, 65536, 100003};
  for (DataKind kind : {TEXT, BINARY, RANDOM, RUNS})
    for (size_t size : sizes)
      for (int level : {0, 1, 6, 9}) {
        Bytes data = MakeData(kind, size, (unsigned)size * 3 + kind);
        Bytes stream = ZlibDeflate(data, level);
        EntryInFile e = PutEntry(stream);
        OpenEntry(e);
        FileDecoded d = InflateEntryToFile("C:\\out.bin");
        std::string what = "kind " + std::to_string(kind) + " size " + std::to_string(size) +
                           " level " + std::to_string(level);
        EXPECT_EQ(d.unwind, 0) << what;
        EXPECT_EQ(d.result, 0) << what;
        EXPECT_TRUE(Output() == data) << what;
        EXPECT_EQ(d.crc, ReferenceCrc(data)) << what;
        // The decoder may fetch input ahead, but the file position must end exactly at the entry's
        // last byte.
        EXPECT_EQ(d.endPosition, e.offset + e.count) << what << ": read past the entry's data";
        CloseArchive();
      }
}

TEST_F(StagesTest, RefillsTakeAtMostTheEntrysDataInBlocksOf2048) {
  Bytes data = MakeData(RANDOM, 4100, 3);
  EntryInFile e = PutEntry(data);
  OpenEntry(e);
  std::vector<int> refills;
  int unwind = RunGuarded([&] {
    int got;
    while ((got = RefillInput()) != 0) {
      refills.push_back(got);
      // Refill n must hold the entry's bytes from 2048 × (n - 1) on; this catches a refill that
      // repeats or skips data.
      EXPECT_TRUE(std::equal(InputBuffer, InputBuffer + got, data.begin() + 2048 * (refills.size() - 1)));
    }
  });
  EXPECT_EQ(unwind, 0);
  // 4100 bytes are 2048 + 2048 + 4; a fourth refill returns 0 without reading.
  EXPECT_EQ(refills, (std::vector<int>{2048, 2048, 4}));
  EXPECT_EQ(SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT), e.offset + 4100);
  EXPECT_EQ(EntryBytesLeft, 0);
}

TEST_F(StagesTest, EndOfInputLeavesTheCellAndTheFileAlone) {
  // An entry with no data: the first byte is end of input, read from
  // nowhere (the archive is not even open).
  ArchiveFile = NO_FILE;
  // With no bytes left and no archive open, a read of the file would fail. A clean return of 0
  // shows that none was attempted.
  EntryBytesLeft = 0;
  InputCount = 0;
  MemoryMode = 0;
  uint16_t cell = 0x1234;
  int got = -1;
  EXPECT_EQ(RunGuarded([&] { got = ReadInputByte(&cell); }), 0);
  EXPECT_EQ(got, 0);
  // At end of input the cell keeps its earlier value.
  EXPECT_EQ(cell, 0x1234);
}

TEST_F(StagesTest, MemoryModeServesExactlyThePresetBytes) {
  // Whatever EntryBytesLeft holds from an earlier, abandoned run, memory
  // mode never reads the archive file.
  Bytes preset = MakeData(RANDOM, 231, 4);
  ArchiveFile = NO_FILE;
  EntryBytesLeft = 5000;
  InputCursor = preset.data();
  InputCount = 231;
  // Memory mode takes bytes from InputCursor and InputCount only.
  MemoryMode = 1;
  Bytes seen;
  uint16_t cell = 0;
  int unwind = RunGuarded([&] {
    while (ReadInputByte(&cell) == 8) seen.push_back((uint8_t)cell);
  });
  MemoryMode = 0;
  InputCursor = nullptr;
  EXPECT_EQ(unwind, 0);
  EXPECT_EQ(seen, preset);
  // After the end the cell still holds the last byte delivered.
  EXPECT_EQ(cell, preset.back());
  EXPECT_EQ(EntryBytesLeft, 5000);
}

TEST_F(StagesTest, DataCutShortIsReadErrorTwo) {
  Bytes data = MakeData(TEXT, 20000, 5);
  Bytes stream = ZlibDeflate(data, 6);
  // The file holds half the stream while the entry claims all of it, so the file ends inside the
  // data.
  WriteFile("cut.bin", std::string(stream.begin(), stream.begin() + stream.size() / 2));
  EntryInFile e;
  e.windowsPath = "C:\\cut.bin";
  e.count = (int32_t)stream.size();
  OpenEntry(e);
  FileDecoded d = InflateEntryToFile("C:\\out.bin");
  EXPECT_EQ(d.unwind, UNWIND_FAILURE);
  EXPECT_EQ(LastLine(), archive_test::FatalLine("Error reading C:\\setup.exe.  Possible cause: bad disk "
                                                "or file transfer error. <2>"));
}

TEST_F(StagesTest, ShortNameFieldIsReadErrorOne) {
  WriteFile("name.bin", "abc");
  ArchiveFile = SysOpen("C:\\name.bin", OPEN_READ_DENY_WRITE);
  char name[16];
  // ReadField stores the field with a terminator, as the string comparison shows.
  EXPECT_EQ(RunGuarded([&] { ReadField(3, name); }), 0);
  EXPECT_STREQ(name, "abc");
  SysSeek(ArchiveFile, 1, SEEK_FROM_START);
  // From position 1 only 2 of the 3 bytes remain, and the short read is error 1.
  EXPECT_EQ(RunGuarded([&] { ReadField(3, name); }), UNWIND_FAILURE);
  EXPECT_EQ(LastLine(), archive_test::FatalLine("Error reading C:\\setup.exe.  Possible cause: bad disk "
                                                "or file transfer error. <1>"));
}

TEST_F(StagesTest, SkipPassesOverTheEntryOrReportsItCut) {
  Bytes data = MakeData(RANDOM, 5000, 6);
  EntryInFile e = PutEntry(data);
  OpenEntry(e);
  int32_t first = -1, second = -1;
  EXPECT_EQ(RunGuarded([&] {
              first = SkipEntryData();
              // With nothing left, the second call skips 0 bytes and moves nothing.
              second = SkipEntryData();
            }),
            0);
  EXPECT_EQ(first, 5000);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT), e.offset + 5000);
  CloseArchive();
  // The file ends inside the data.
  OpenEntry(e);
  EntryBytesLeft = 6000;
  // The file holds 100 + 5000 + 300 = 5400 bytes, so skipping 6000 from offset 100 runs into its
  // end and gives error 2.
  EXPECT_EQ(RunGuarded([&] { SkipEntryData(); }), UNWIND_FAILURE);
  EXPECT_EQ(LastLine(), archive_test::FatalLine("Error reading C:\\setup.exe.  Possible cause: bad disk "
                                                "or file transfer error. <2>"));
}

// The stored-entry copy: full blocks as they fill, the rest at the end.
TEST_F(StagesTest, StoredEntriesAreWrittenInFullBlocksAndOneRest) {
  for (size_t size : {0u, 1u, 2047u, 2048u, 2049u, 4096u, 10000u}) {
    Bytes data = MakeData(BINARY, size, (unsigned)size);
    EntryInFile e = PutEntry(data);
    OpenEntry(e);
    TextCopy(CurrentFilePath, PATH_CAPACITY, "C:\\out.bin");
    OutputFile = SysCreate("C:\\out.bin");
    size_t beforeFinish = 0;
    uint32_t crc = 0;
    int unwind = RunGuarded([&] {
      BeginEntryOutput();
      uint16_t cell;
      while (ReadInputByte(&cell)) PutOutputByte((uint8_t)cell);
      // Before the finish only full 2048-byte blocks are on disk: 10000 bytes leave 8192 written
      // and 1808 staged.
      beforeFinish = ReadFile("out.bin").size();
      FinishEntryOutput();
      // The CRC is read after the finish, so it also covers the last, partial block.
      crc = CrcFinish();
    });
    SysClose(OutputFile);
    OutputFile = NO_FILE;
    EXPECT_EQ(unwind, 0);
    EXPECT_EQ(beforeFinish, size / 2048 * 2048) << size;
    EXPECT_TRUE(Output() == data) << size;
    EXPECT_EQ(crc, ReferenceCrc(data)) << size;
    CloseArchive();
  }
}

TEST_F(StagesTest, FlushWindowFillsTheStagingBlockFirst) {
  // With 100 bytes staged, a full Window goes out as 1,948 bytes topping up
  // the staged block, fifteen whole blocks, and 100 bytes left staged.
  TextCopy(CurrentFilePath, PATH_CAPACITY, "C:\\out.bin");
  OutputFile = SysCreate("C:\\out.bin");
  Bytes expected;
  for (int i = 0; i < 100; i++) expected.push_back((uint8_t)(i * 7));
  for (int i = 0; i < WINDOW_SIZE; i++) Window[i] = (uint8_t)(i * 31 + 5);
  expected.insert(expected.end(), Window, Window + WINDOW_SIZE);
  int unwind = RunGuarded([&] {
    BeginEntryOutput();
    for (int i = 0; i < 100; i++) PutOutputByte((uint8_t)(i * 7));
    // 1948 bytes top up the staged block to 2048. The remaining 30820 bytes are fifteen blocks
    // (30720) plus 100 bytes left staged; 100 + 32768 = 32868 = 16 × 2048 + 100.
    FlushWindow(WINDOW_SIZE);
  });
  EXPECT_EQ(unwind, 0);
  EXPECT_EQ(StagingCount, 100);
  // BytesWritten counts the sixteen full blocks written.
  EXPECT_EQ(BytesWritten, 32768u);
  EXPECT_EQ(ReadFile("out.bin").size(), 32768u);
  EXPECT_EQ(RunGuarded([] { FinishEntryOutput(); }), 0);
  EXPECT_EQ(BytesWritten, 32768u) << "the last block is not counted";
  SysClose(OutputFile);
  OutputFile = NO_FILE;
  EXPECT_TRUE(Output() == expected);
}

TEST(ProgressPercent, FollowsTheTwoFormulas) {
  // 207464 / 100 = 2074, and 65536 / 2074 = 31.6, truncated to 31.
  EXPECT_EQ(ProgressPercent(65536, 207464), 31u);  // 65,536 / 2,074
  EXPECT_EQ(ProgressPercent(207464, 207464), 100u);
  EXPECT_EQ(ProgressPercent(25, 50), 50u);         // 25 * 100 / 50
  // 65536 × 100 / 50 = 131072: a count beyond the total is passed on as it is.
  EXPECT_EQ(ProgressPercent(65536, 50), 131072u);  // not clamped
  EXPECT_EQ(ProgressPercent(4000000000u, 4000000000u), 100u);  // no overflow
  // A zero total gives NO_PERCENT instead of dividing by zero.
  EXPECT_EQ(ProgressPercent(65536, 0), NO_PERCENT);
}

TEST_F(StagesTest, TheMeterMovesOnceEvery65536Bytes) {
  // The meter moves at 65536, 131072 and 196608 of the 204800 bytes: 31, 131072 / 2074 = 63, and
  // 196608 / 2074 = 94.
  EXPECT_EQ(MeterLinesFor100Blocks(207464), (std::vector<std::string>{"meter 31", "meter 63", "meter 94"}));
}

TEST_F(StagesTest, TheMeterIsSentOnlyAChangedPercentage) {
  // 100,000 bytes to a percent: due at 65,536 (0 %), 131,072 and 196,608 (1 %).
  EXPECT_EQ(MeterLinesFor100Blocks(10000000), (std::vector<std::string>{"meter 0", "meter 1"}));
}

// The queue is looked at on the run's first block, then once 50 ms have
// passed since the last look, and at the end of the run when a block was
// written since. The second look finds a click here, and Yes ends the run.
TEST_F(StagesTest, TheQueueIsLookedAtEvery50MsAndAtTheRunsEnd) {
  struct Case {
    const char* what;
    // The block number before which the clock moves on; 0 never matches a block number, so the
    // clock stays put.
    unsigned advanceAt;  // the clock moves on before this block (0: never)
    unsigned advanceBy;
    int tail;            // bytes after the 40 blocks
    long long fileSize;  // when the run ends
  } cases[] = {
      {"no time passes: the run's end", 0, 0, 100, 40 * 2048 + 100},
      {"49 ms are not enough", 5, 49, 100, 40 * 2048 + 100},
      {"50 ms are", 5, 50, 100, 5 * 2048},
      {"a whole number of blocks", 0, 0, 0, 40 * 2048},
  };
  for (const Case& c : cases) {
    // Each case starts at tick 1000 with a fresh script, so looks left over from the case before
    // do not count.
    HostSetTickCount(1000);
    Script() = HeadlessScript();
    // The second look at the queue finds a click, and the queued Yes answer confirms ending the
    // run.
    Script().abortAtPump = 2;
    HostQueueAnswer(ANSWER_YES);
    TextCopy(CurrentFilePath, PATH_CAPACITY, "C:\\out.bin");
    OutputFile = SysCreate("C:\\out.bin");
    int looksAtEntryEnd = -1;
    int unwind = RunGuarded([&] {
      BeginRunOutput();
      BeginEntryOutput();
      for (int i = 1; i <= 40; i++) {
        // With 50 ms passed before block 5, the second look comes with that block, and the run
        // ends with five blocks in the file.
        if (i == (int)c.advanceAt) HostSetTickCount(1000 + c.advanceBy);
        for (int j = 0; j < STAGING_BLOCK_SIZE; j++) PutOutputByte((uint8_t)j);
      }
      for (int j = 0; j < c.tail; j++) PutOutputByte((uint8_t)j);
      FinishEntryOutput();
      // Counted before FinishRunOutput: with under 50 ms passed, only the first block's look has
      // happened. The tail written by FinishEntryOutput adds none.
      looksAtEntryEnd = Script().pumpCalls;
      FinishRunOutput();
    });
    SysClose(OutputFile);
    OutputFile = NO_FILE;
    if (c.advanceBy < 50) EXPECT_EQ(looksAtEntryEnd, 1) << c.what << ": only the first block looked";
    // The script is reset before the asserts, so a failed case leaves no abort scheduled for the
    // next.
    Script() = HeadlessScript();
    EXPECT_EQ(unwind, UNWIND_FAILURE) << c.what;
    // With no time passing, the end-of-run look is the second one. It ends the run after the tail
    // is written, even when the tail is empty.
    EXPECT_EQ((long long)ReadFile("out.bin").size(), c.fileSize) << c.what;
  }
}

TEST_F(StagesTest, NoTotalLeavesTheMeterAlone) {
  Settings.totalSize = 0;
  MeterShown = 1;
  BytesWritten = 70000;
  // BytesWritten is far past 65536, yet a zero total must send no meter line.
  ShowProgress();
  MeterShown = 0;
  for (auto& line : Transcript()) EXPECT_NE(line.rfind("meter", 0), 0u) << line;
}

TEST_F(StagesTest, ShortWriteIsMessage35WithTheOutputPath) {
  Bytes data = MakeData(TEXT, 10000, 9);
  EntryInFile e = PutEntry(ZlibDeflate(data, 6));
  OpenEntry(e);
  // The host lets only 3000 bytes reach the disk, so the first short write fails with message 35.
  HostSetWriteLimit(3000);
  FileDecoded d = InflateEntryToFile("C:\\out.bin");
  EXPECT_EQ(d.unwind, UNWIND_FAILURE);
  // A write error names the output file's path, unlike read errors, which name the module.
  EXPECT_EQ(LastLine(), archive_test::FatalLine("Error writing to C:\\out.bin.  Possible cause: disk full."));
  EXPECT_EQ(ReadFile("out.bin").size(), 3000u) << "the partial file stays";
}

TEST_F(StagesTest, MemoryModeStoresNothingPastTheCapacity) {
  Bytes data = MakeData(TEXT, 5000, 10);
  Bytes stream = ZlibDeflate(data, 9);
  Bytes room(6000, 0xEE);
  EXPECT_EQ(InflateMemory(stream.data(), (int)stream.size(), room.data(), 5000), 5000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), room.begin()));
  room.assign(6000, 0xEE);
  uint32_t crcBefore = Crc.value, written = BytesWritten;
  // One byte too little room makes the call return -1. Only the first 4999 bytes are stored and
  // the byte at 4999 keeps its fill.
  EXPECT_EQ(InflateMemory(stream.data(), (int)stream.size(), room.data(), 4999), -1);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4999, room.begin()));
  EXPECT_EQ(room[4999], 0xEE);
  // Memory decoding leaves the running CRC and BytesWritten as they were, and restores memory mode
  // and the cursor when it ends.
  EXPECT_EQ(Crc.value, crcBefore);
  EXPECT_EQ(BytesWritten, written);
  EXPECT_EQ(MemoryMode, 0);
  EXPECT_EQ(InputCursor, nullptr);
}

TEST_F(StagesTest, NoMemoryForATableIsReported) {
  Bytes data = MakeData(TEXT, 5000, 12);
  Bytes stream = ZlibDeflate(data, 6);
  // Makes the next allocation fail, so building a decoding table unwinds with "not enough memory".
  HostFailAllocation(1);
  Bytes room(6000);
  int unwind = RunGuarded([&] { InflateMemory(stream.data(), (int)stream.size(), room.data(), 6000); });
  // Memory mode is cleared by hand after the unwind, so the later call starts from normal file
  // mode.
  MemoryMode = 0;
  EXPECT_EQ(unwind, UNWIND_FAILURE);
  EXPECT_EQ(LastLine(), archive_test::FatalLine("not enough memory"));
  // The next stream starts clean.
  HostFailAllocation(0);
  EXPECT_EQ(InflateMemory(stream.data(), (int)stream.size(), room.data(), 6000), 5000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), room.begin()));
}

}  // namespace

namespace {

// A spanned set on drive A:, one volume file SETUP.ZIP per disk. The disk
// is changed when the program asks for it.
std::string spannedFolder;
// The set's volumes in disk order, and the index of the one to put into the drive next.
std::vector<std::string> spannedVolumes;
size_t nextVolume;

// Runs when the program shows a box asking for a disk. It puts the next volume and its label into
// the drive, and does nothing once every volume has been inserted.
void SwapInNextDisk(int) {
  if (nextVolume >= spannedVolumes.size()) return;
  std::ofstream(spannedFolder + "/.windows-label") << "PKBACK# 00" << nextVolume + 1 << "\n";
  std::ofstream(spannedFolder + "/SETUP.ZIP", std::ios::binary | std::ios::trunc) << spannedVolumes[nextVolume];
  nextVolume++;
}

class SpannedStagesTest : public StagesTest {
 protected:
  void SetUp() override {
    StagesTest::SetUp();
    spannedFolder = HostFile("disk");
    std::filesystem::create_directories(spannedFolder);
    // Drive A: is mapped as removable onto the folder, so volumes are read from there.
    HostMapDrive('a', spannedFolder, HOST_DRIVE_REMOVABLE);
    TextCopy(ModulePath, MODULE_PATH_CAPACITY, "A:\\SETUP.EXE");
    HostSetBoxHook(SwapInNextDisk);
    SpannedArchive = 1;
    // The archive is read as a spanned set, with no volumes counted in the executable.
    ExeVolumes = 0;
  }
  void TearDown() override {
    SpannedArchive = 0;
    spannedVolumes.clear();
    StagesTest::TearDown();
  }
  // Disk 1 in the drive, the archive open on it at its start.
  void InsertSet(const std::vector<std::string>& volumes) {
    spannedVolumes = volumes;
    // Disk 1 is already in the drive, so the first swap brings in the volume at index 1, disk 2.
    nextVolume = 1;
    std::ofstream(spannedFolder + "/.windows-label") << "PKBACK# 001\n";
    std::ofstream(spannedFolder + "/SETUP.ZIP", std::ios::binary) << volumes[0];
    ArchiveFile = SysOpen("A:\\SETUP.ZIP", OPEN_READ_DENY_WRITE);
    CurrentDisk = 1;
    // Input state is cleared so the first refill reads the file, not leftover bytes from an
    // earlier test.
    InputCount = 0;
    EntryEncrypted = 0;
    MemoryMode = 0;
  }
  // Refills until the entry's data ends; the blocks' sizes, their bytes.
  std::vector<int> RefillAll(std::string* bytes) {
    std::vector<int> sizes;
    EXPECT_EQ(RunGuarded([&] {
                int got;
                while ((got = RefillInput()) != 0) {
                  sizes.push_back(got);
                  bytes->append(reinterpret_cast<char*>(InputBuffer), got);
                }
              }),
              0);
    return sizes;
  }
  // Each box shown adds one transcript line, so the line count is the number of prompts.
  int Boxes() { return (int)Transcript().size(); }
};

TEST_F(SpannedStagesTest, AVolumeEndingInsideARequestDeliversItsPartAsOneBlock) {
  std::string data = ToString(MakeData(RANDOM, 3000, 31));
  // Volume 1 holds 1000 bytes. The first refill stops at the volume's end and hands those on
  // alone; disk 2 then supplies the other 2000.
  InsertSet({data.substr(0, 1000), data.substr(1000)});
  HostQueueAnswer(ANSWER_OK);
  EntryBytesLeft = 3000;
  std::string seen;
  EXPECT_EQ(RefillAll(&seen), (std::vector<int>{1000, 2000}));
  EXPECT_EQ(seen, data);
  EXPECT_EQ(CurrentDisk, 2);
  EXPECT_EQ(Boxes(), 1) << "one prompt for disk 2";
}

TEST_F(SpannedStagesTest, AVolumeEndingWhereARequestBeginsIsReadWholeFromTheNext) {
  std::string data = ToString(MakeData(RANDOM, 3000, 32));
  // Volume 1 ends exactly where a 2048-byte request ends. The next request reads 952 bytes from
  // disk 2 and does not touch the record after them.
  InsertSet({data.substr(0, 2048), data.substr(2048) + "PK\x03\x04 next record"});
  HostQueueAnswer(ANSWER_OK);
  EntryBytesLeft = 3000;
  std::string seen;
  EXPECT_EQ(RefillAll(&seen), (std::vector<int>{2048, 952}));
  EXPECT_EQ(seen, data);
  // Position 952 on disk 2 is the entry's end; the next record's bytes stay unread.
  EXPECT_EQ(SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT), 952) << "stops at the entry's end";
}

TEST_F(SpannedStagesTest, SkipStopsAtTheEntrysEndOnTheNextVolume) {
  std::string data = ToString(MakeData(RANDOM, 5000, 33));
  // The 500 'N' bytes after the entry on disk 2 must not be skipped.
  InsertSet({data.substr(0, 1000), data.substr(1000) + std::string(500, 'N')});
  HostQueueAnswer(ANSWER_OK);
  EntryBytesLeft = 5000;
  std::vector<int32_t> spans;
  EXPECT_EQ(RunGuarded([&] {
              int32_t span;
              while ((span = SkipEntryData()) != 0) spans.push_back(span);
            }),
            0);
  // Each call skips to the end of the current volume or of the entry: 1000 on disk 1, then 4000 on
  // disk 2.
  EXPECT_EQ(spans, (std::vector<int32_t>{1000, 4000}));
  EXPECT_EQ(SysSeek(ArchiveFile, 0, SEEK_FROM_CURRENT), 4000);
}

}  // namespace
