// The MessageTable as the program carries it: every text byte for byte, both
// dialog templates read back from their DLGTEMPLATE bytes, and the loader's
// refusal of a stored stream that would run into its guard bytes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/recovery.h"
#include "engine/crc32.h"
#include "engine/inflate.h"
#include "platform/host/host_platform.h"
#include "resources/message_table.h"
#include "tests/support/program_support.h"

namespace {

const char HEADER_CORRUPT_BOX[] =
    "box caption=\"Zorbex Self-Extractor\" text=\"Zorbex Self-Extractor header corrupt.  Possible "
    "cause:  bad disk or file transfer error\" buttons=ok icon=error owner=none";

// Runs load under a fresh start-up RecoveryPoint; the unwind code, or 0 when
// it returned.
int LoadUnderRecoveryPoint(const uint8_t* stored, int count) {
  return RunGuarded([&] { LoadMessageTableFrom(stored, count); }, RECOVERY_STARTUP);
}

// A raw DEFLATE stream of one stored block (RFC 1951, 3.2.4) holding
// content: what any encoder may write, and what lets a test choose the
// inflated length to the byte.
std::vector<uint8_t> StoredBlockStream(const std::vector<uint8_t>& content) {
  uint16_t length = static_cast<uint16_t>(content.size());
  std::vector<uint8_t> stream = {0x01, uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                                 uint8_t(~length >> 8)};
  stream.insert(stream.end(), content.begin(), content.end());
  return stream;
}

class MessageTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostReset();
    PrepareProgram();
  }
  // Later tests read texts: leave the program's own table in place.
  void TearDown() override {
    HostReset();
    LoadMessageTable();
  }
};

struct ExpectedText {
  int number;
  const char* text;
};

// Typed from the product's message list, not from messages.txt.
const ExpectedText EXPECTED_TEXTS[] = {
    {0, "This is an incomplete self-extractor;\nplease re-create the file and try again."},
    {1, "Please insert disk %d in drive %s."},
    {4, "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d."},
    {5, "No password specified"},
    {6, "Incorrect password specified"},
    {7, "NOAUTO"},
    {8, "Setup"},
    {9, "AUTO"},
    {10, "This 32-bit self-extracting Zip file requires Windows 95, 98, NT, or 2000."},
    {11, "Abort unzip operation?"},
    {13, "Unzip Aborted"},
    {14, "Error %d running command %s"},
    {15, "Error changing to \"Unzip To\" folder"},
    {16, "File %s already exists.  Overwrite file?"},
    {17, "No folder specified."},  // shown by the MainDialog for an empty folder field
    {18, "The folder given on the command line is longer than 260 characters.\nPlease choose a shorter folder."},
    {21, "%d file(s) unzipped successfully"},
    {22, "To unzip all files in %s to the specified folder press the Unzip button."},
    {25, "When &done unzipping open: "},
    {28, "Can't create output file: %s"},
    {29, "Unsupported compression method"},
    {30, "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error."},
    {31, "Invalid ZIP header.  Possible cause: file transfer error."},
    {32, "Could not create \"%s\" - unzip operation cancelled."},
    {34, "Unzipping %s"},
    {35, "Error writing to %s.  Possible cause: disk full."},
    {36, "Error reading %s.  Possible cause: bad disk or file transfer error."},
    {37, "I/O error on file.  Possible cause: file transfer error."},
    {38, "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the folder "
         "specified in the \"Unzip To Folder\" field. This folder will be created if it does not "
         "exist.\n\nYou can also unzip this file with a standard zip utility like Zorbex."},
    {39, "Zip file is damaged, truncated, or has been changed since it was created.   If you "
         "downloaded this file, try downloading again."},
    {40, "%s\n\n%s\n"},
    {41, "This Zip file uses Zip64 extensions (a file or an archive over 4 GB, or more than 65,535 entries), which this self-extractor cannot read."},
    {42, "This Zip file uses AES or strong encryption, which this self-extractor cannot decrypt."},
    {43, "Zorbex Self-Extractor 1.0"},
    {45, "Drive %s is not a valid drive, unzip operation cancelled."},
    {46, "Cannot use command file %s\nWindows does not have a program associated to run with it."},
    {48, "Unzip to Folder:"},
    {49, "TEMP"},
    {50, "Zip file contains filenames longer than are allowed by\nWindows. Zorbex Self-Extractor "
         "cannot process this\nZip file."},
    {51, "this self-extractor file"},
    {52, "The selected folder contains unsupported\ncharacters, please choose a different folder."},
};

// Every number in EXPECTED_TEXTS must stay below MSG_MAIN_DIALOG_TEMPLATE, because listed has that
// many slots and is indexed by it. Each number that is neither listed nor MSG_MANAGER_NOT_FOUND
// must read back as an empty string, so a gap such as 2, 3 or 12 is still a real, empty entry.
TEST_F(MessageTableTest, EveryTextIsStoredExactlyAndUnlistedEntriesAreEmpty) {
  ASSERT_EQ(LoadUnderRecoveryPoint(CompressedMessageTable, CompressedMessageTableSize), 0);
  std::vector<bool> listed(MSG_MAIN_DIALOG_TEMPLATE, false);
  for (const ExpectedText& e : EXPECTED_TEXTS) {
    EXPECT_EQ(std::string(GetMessageText(e.number)), e.text) << "message " << e.number;
    listed[e.number] = true;
  }
  // 27, the archive-manager notice, is ours to word: it names the archive
  // manager and no other program.
  std::string notice = GetMessageText(MSG_MANAGER_NOT_FOUND);
  // Only the product name is required here, so rewording the notice around it keeps this test
  // passing.
  EXPECT_NE(notice.find("Zorbex"), std::string::npos) << notice;
  listed[MSG_MANAGER_NOT_FOUND] = true;
  // Skips the numbers already checked above; every remaining entry below the template is expected
  // to hold just its terminating zero.
  for (int n = 0; n < MSG_MAIN_DIALOG_TEMPLATE; n++) {
    if (listed[n]) continue;
    EXPECT_STREQ(GetMessageText(n), "") << "message " << n;
  }
  // A load that returned normally has shown no message box.
  EXPECT_TRUE(HostTranscript().empty());
}

// MessageOffsets must chain with no gaps: if entry 0 is 80 characters long, entry 1 starts at 81,
// one byte past entry 0's zero. The final check keeps the 1,024-byte copy taken from entry 53
// inside MESSAGE_TABLE_SIZE, so that copy never reads past the table.
TEST_F(MessageTableTest, EachEntryStartsBehindTheZeroOfThePreviousOne) {
  ASSERT_EQ(LoadUnderRecoveryPoint(CompressedMessageTable, CompressedMessageTableSize), 0);
  EXPECT_EQ(MessageOffsets[0], 0u);
  for (int n = 1; n < MESSAGE_COUNT; n++)
    EXPECT_EQ(MessageOffsets[n], MessageOffsets[n - 1] + strlen(GetMessageText(n - 1)) + 1)
        << "entry " << n;
  // Start-up copies 1,024 bytes from entry 53 into the dialog's block.
  EXPECT_LE(MessageOffsets[MSG_MAIN_DIALOG_TEMPLATE] + MAIN_TEMPLATE_COPY_SIZE,
            unsigned(MESSAGE_TABLE_SIZE));
}

// ---- Dialog templates ---------------------------------------------------------

struct Item {
  // Control ID; 1 and 2 are the IDs the templates below give to their Unzip/OK and Close/Cancel
  // buttons.
  uint16_t id;
  std::string className;  // "#128" style for an ordinal
  std::string text;
  // Position and size in dialog units, read as signed words.
  int16_t x, y, width, height;
  // Read from the first doubleword of each item, ahead of its extended style.
  uint32_t style;
};

// The fields follow the DLGTEMPLATE header in the order Read takes them, then the optional font,
// then the controls.
struct Template {
  uint32_t style, extendedStyle;
  int16_t x, y, width, height;
  // Each is read as a single word; both templates here carry 0, the "none" form.
  uint16_t menu, windowClass;
  std::string title;
  // Filled only when the style has DS_SETFONT; both templates checked here have it.
  uint16_t pointSize;
  std::string fontName;
  std::vector<Item> items;
  size_t size;  // bytes up to the end of the last item
};

// Reads a DLGTEMPLATE and its DLGITEMTEMPLATEs the way the dialog manager
// does, failing the test on anything it would not accept.
class TemplateReader {
 public:
  // The pointer is not owned. size bounds every read, so a template that claims more items than
  // its bytes hold fails the test instead of reading beyond the buffer.
  TemplateReader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}

  // The header order is style, extended style, item count, x, y, width, height, menu, class,
  // title, then point size and font name when DS_SETFONT is set.
  Template Read() {
    Template t;
    t.style = U32();
    t.extendedStyle = U32();
    // Item count: the loop below reads exactly this many controls.
    uint16_t count = U16();
    t.x = S16(), t.y = S16(), t.width = S16(), t.height = S16();
    t.menu = U16();
    t.windowClass = U16();
    t.title = WideText();
    if (t.style & 0x40) {  // DS_SETFONT
      t.pointSize = U16();
      t.fontName = WideText();
    }
    for (int i = 0; i < count; i++) {
      // For example, an offset of 0x4A rounds up to 0x4C, and 0x4C stays as it is.
      at_ = (at_ + 3) & ~size_t(3);  // each item starts on a 4-byte boundary
      Item item;
      // An item is style, extended style, x, y, width, height, a 16-bit ID, class, text, and then
      // the count of creation-data bytes.
      item.style = U32();
      EXPECT_EQ(U32(), 0u) << "item extended style";
      item.x = S16(), item.y = S16(), item.width = S16(), item.height = S16();
      item.id = U16();
      item.className = ClassOrText();
      item.text = ClassOrText();
      // A nonzero count here would mean creation data follows, which this reader does not skip.
      EXPECT_EQ(U16(), 0u) << "creation data of item " << item.id;
      t.items.push_back(item);
    }
    // The offset just past the last item's creation-data word, with no trailing alignment padding.
    t.size = at_;
    return t;
  }

 private:
  // Reads little-endian. Past the end it records a failure and returns 0, and that 0 also ends any
  // WideText loop that is running.
  uint16_t U16() {
    if (at_ + 2 > size_) {
      ADD_FAILURE() << "template runs past its " << size_ << " bytes";
      return 0;
    }
    // For example, bytes 0x34 0x12 give 0x1234.
    uint16_t v = uint16_t(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  int16_t S16() { return int16_t(U16()); }
  uint32_t U32() {
    // Two statements fix the low word to be read first; in one expression the order of the two U16
    // calls would be unspecified.
    uint32_t low = U16();
    return low | (uint32_t(U16()) << 16);
  }
  // Reads UTF-16 units up to a zero unit or the end of the buffer, narrowing each unit to char
  // after checking that it is ASCII.
  std::string WideText() {
    std::string text;
    for (uint16_t c = U16(); c != 0 && at_ < size_; c = U16()) {
      EXPECT_LT(c, 0x80) << "non-ASCII character in a template string";
      text += char(c);
    }
    return text;
  }
  // A leading 0xFFFF word marks an ordinal, so the bytes FF FF 80 00 yield "#128"; any other start
  // is read as a zero-terminated string.
  std::string ClassOrText() {
    if (at_ + 2 <= size_ && p_[at_] == 0xFF && p_[at_ + 1] == 0xFF) {
      at_ += 2;
      return "#" + std::to_string(U16());
    }
    return WideText();
  }
  const uint8_t* p_;
  size_t size_;
  size_t at_ = 0;
};

// The predefined control-class ordinals, in the "#" form that ClassOrText returns.
const char* const BUTTON = "#128";
const char* const EDIT = "#129";
const char* const STATIC = "#130";

// Items are compared in position order, so reordering the controls in a template fails even when
// every control is otherwise unchanged. The ASSERT on the count returns before any indexing.
void ExpectItems(const std::vector<Item>& actual, const std::vector<Item>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    const Item& a = actual[i];
    const Item& e = expected[i];
    SCOPED_TRACE("item " + std::to_string(i) + ", id " + std::to_string(e.id));
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.className, e.className);
    EXPECT_EQ(a.text, e.text);
    EXPECT_EQ(a.x, e.x);
    EXPECT_EQ(a.y, e.y);
    EXPECT_EQ(a.width, e.width);
    EXPECT_EQ(a.height, e.height);
    EXPECT_EQ(a.style, e.style);
  }
}

TEST_F(MessageTableTest, MainDialogTemplateIsEntry53) {
  ASSERT_EQ(LoadUnderRecoveryPoint(CompressedMessageTable, CompressedMessageTableSize), 0);
  // GetMessageText returns a pointer into the loaded table, so the template is read where it lies,
  // not from a copy.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(GetMessageText(MSG_MAIN_DIALOG_TEMPLATE));
  // Bounded by the same 1,024 bytes that start-up copies, so a template longer than that copy
  // fails here.
  Template t = TemplateReader(bytes, MAIN_TEMPLATE_COPY_SIZE).Read();
  // The 0x40 bit is set, which is why Read goes on to the point size and font name.
  EXPECT_EQ(t.style, 0x90C800C4u);
  EXPECT_EQ(t.extendedStyle, 0u);
  EXPECT_EQ(t.x, 94);
  EXPECT_EQ(t.y, 23);
  EXPECT_EQ(t.width, 230);
  EXPECT_EQ(t.height, 117);
  EXPECT_EQ(t.menu, 0);
  EXPECT_EQ(t.windowClass, 0);
  EXPECT_EQ(t.title, "");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  // Every class is an ordinal except the last control, whose class is given by name.
  ExpectItems(t.items, {
                           {101, STATIC, "", 6, 6, 162, 24, 0x50020080},
                           {105, STATIC, "Unzip to &folder: ", 6, 34, 74, 8, 0x50020000},
                           {106, EDIT, "", 6, 43, 108, 12, 0x50810080},
                           {115, BUTTON, "&Browse...", 118, 42, 50, 14, 0x50010000},
                           {102, BUTTON, "&Overwrite files without prompting", 6, 59, 161, 10, 0x50010003},
                           {111, BUTTON, "", 6, 73, 166, 10, 0x50010003},
                           {1, BUTTON, "&Unzip", 174, 6, 50, 14, 0x50010001},
                           {113, BUTTON, "Run &Zorbex", 174, 24, 50, 14, 0x50010000},
                           {2, BUTTON, "&Close", 174, 42, 50, 14, 0x50010000},
                           {112, BUTTON, "&About", 174, 60, 50, 14, 0x50010000},
                           {104, BUTTON, "&Help", 174, 78, 50, 14, 0x50010000},
                           {103, STATIC, "", 17, 85, 153, 8, 0x50020080},
                           {109, STATIC, "", 0, 104, 230, 8, 0x50020081},
                           {201, "meter", "", 6, 101, 218, 12, 0x50800000},
                       });
  // The template is the last entry: the loaded content ends with it, and
  // the rest of the block up to the guard bytes is zero.
  size_t end = MessageOffsets[MSG_MAIN_DIALOG_TEMPLATE] + t.size;
  // Entry 0 starts at offset 0, so this is the start of the whole table block.
  const uint8_t* block = reinterpret_cast<const uint8_t*>(GetMessageText(0));
  // Stops at MESSAGE_TABLE_SIZE - 2, leaving the last two bytes, the guard bytes, unchecked.
  for (size_t i = end; i < size_t(MESSAGE_TABLE_SIZE - 2); i++)
    ASSERT_EQ(block[i], 0) << "byte " << i << " behind the template";
}

TEST_F(MessageTableTest, PasswordDialogTemplateFitsItsBuffer) {
  // A stack buffer of exactly the size the program reserves, zeroed first.
  uint8_t buffer[PASSWORD_TEMPLATE_BUFFER_SIZE] = {};
  // A positive result is taken as the number of bytes inflated.
  int size = InflateMemory(CompressedPasswordTemplate, CompressedPasswordTemplateSize, buffer,
                           PASSWORD_TEMPLATE_BUFFER_SIZE);
  ASSERT_GT(size, 0);
  Template t = TemplateReader(buffer, size_t(size)).Read();
  // The reader ending exactly at the inflated length shows that no bytes follow the last item.
  EXPECT_EQ(t.size, size_t(size));
  EXPECT_EQ(t.style, 0x90C800C4u);
  EXPECT_EQ(t.extendedStyle, 0u);
  EXPECT_EQ(t.x, 71);
  EXPECT_EQ(t.y, 71);
  EXPECT_EQ(t.width, 186);
  EXPECT_EQ(t.height, 76);
  EXPECT_EQ(t.menu, 0);
  EXPECT_EQ(t.windowClass, 0);
  EXPECT_EQ(t.title, "Zorbex Self-Extractor - Password");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  ExpectItems(t.items,
              {
                  {401, STATIC,
                   "This self-extracting Zip file is password protected.\n\nPlease type the &password:",
                   6, 6, 174, 24, 0x50020000},
                  {402, EDIT, "", 6, 38, 174, 12, 0x508100A0},
                  {1, BUTTON, "OK", 35, 56, 50, 14, 0x50010001},
                  {2, BUTTON, "Cancel", 101, 56, 50, 14, 0x50010000},
              });
}

// ---- The guard bytes ------------------------------------------------------------

TEST_F(MessageTableTest, StreamReachingTheGuardBytesIsHeaderCorrupt) {
  // 5,422 bytes stop just short of the guard bytes; one more reaches them.
  std::vector<uint8_t> fits = StoredBlockStream(std::vector<uint8_t>(MESSAGE_TABLE_SIZE - 2, 'a'));
  // The longest content that still loads: it ends one byte before the guard bytes and shows no
  // box.
  EXPECT_EQ(LoadUnderRecoveryPoint(fits.data(), int(fits.size())), 0);
  EXPECT_TRUE(HostTranscript().empty());

  // One byte over the limit, exactly the table size, and a length far past it must all be refused
  // the same way.
  for (int length : {MESSAGE_TABLE_SIZE - 1, MESSAGE_TABLE_SIZE, 6000}) {
    // Each length gets a fresh transcript, so the single box counted below belongs to this length
    // alone.
    HostReset();
    std::vector<uint8_t> stream = StoredBlockStream(std::vector<uint8_t>(length, 'a'));
    EXPECT_EQ(LoadUnderRecoveryPoint(stream.data(), int(stream.size())), UNWIND_FAILURE) << length;
    ASSERT_EQ(HostTranscript().size(), 1u) << length;
    // rfind with position 0 is a prefix test, so the box line may carry more text after the
    // expected part.
    EXPECT_EQ(HostTranscript()[0].rfind(HEADER_CORRUPT_BOX, 0), 0u) << HostTranscript()[0];
  }
}

// nth counts which allocation is made to fail; the loop ends at the first nth that no longer
// fails, that is, once nth is past the number of allocations a load makes.
TEST_F(MessageTableTest, EveryFailedAllocationEndsWithOneBox) {
  // Fail the first, second, ... allocation until loading succeeds. The
  // working buffer and the resident block report a corrupt header; the
  // decoder's own tables report "not enough memory".
  const std::string noMemoryBox =
      "box caption=\"Zorbex Self-Extractor\" text=\"not enough memory\" buttons=ok icon=error";
  // Counts failures that produced the header-corrupt box instead of the out-of-memory box.
  int headerCorrupt = 0;
  int nth = 1;
  for (;; nth++) {
    // A limit so that a load that never succeeds stops the test instead of looping without end.
    ASSERT_LT(nth, 100) << "loading never succeeded";
    HostReset();
    HostFailAllocation(nth);
    int code = LoadUnderRecoveryPoint(CompressedMessageTable, CompressedMessageTableSize);
    // Code 0 means this nth was never reached, so every allocation the load makes has now been
    // failed once.
    if (code == 0) break;
    EXPECT_EQ(code, UNWIND_FAILURE);
    ASSERT_EQ(HostTranscript().size(), 1u) << "allocation " << nth;
    const std::string& box = HostTranscript()[0];
    if (box.rfind(HEADER_CORRUPT_BOX, 0) == 0) {
      headerCorrupt++;
    } else {
      EXPECT_EQ(box.rfind(noMemoryBox, 0), 0u) << "allocation " << nth << ": " << box;
    }
  }
  // Exactly two of the failing allocation points are expected to report a corrupt header.
  EXPECT_EQ(headerCorrupt, 2);  // the working buffer and the resident block
  // This transcript belongs to the last, successful run, which showed no box.
  EXPECT_TRUE(HostTranscript().empty());
  // The table left behind by the successful run serves texts again.
  EXPECT_EQ(std::string(GetMessageText(MSG_SETUP)), "Setup");
}

}  // namespace
