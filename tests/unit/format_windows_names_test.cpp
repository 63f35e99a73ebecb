// The Windows name rules that the extractor and the builder share: device
// names in every form Windows accepts, and the bytes and endings a file name
// cannot have.
#include <gtest/gtest.h>

#include <string>

#include "format/windows_names.h"

namespace {

int Device(const std::string& component) { return NamesWindowsDevice(component.data(), int(component.size())); }

TEST(WindowsNames, DeviceNamesInEveryForm) {
  for (const char* name : {"CON", "con", "Prn", "aux", "NUL", "COM1", "com9", "COM0", "lpt0", "LPT9", "CONIN$",
                           "conout$", "Clock$", "COM\xB9", "com\xB2", "LPT\xB3", "COM\xC2\xB9", "lpt\xC2\xB3",
                           // any extension, and blanks or dots behind the base name
                           "nul.txt", "CON.tar.gz", "com1 .log", "CONIN$.x", "LPT\xB9.txt", "AUX ", "CON.", "CON. .",
                           "PRN  ", "nul."}) {
    EXPECT_EQ(1, Device(name)) << name;
  }
}

TEST(WindowsNames, NamesThatOnlyLookLikeDevices) {
  for (const char* name : {"", "CO", "CONSOLE", "xcon", "nul_", " NUL", "COM", "COM10", "LPT1x", "COMx", "com1x.txt",
                           "COM\xB4", "COM\xC2", "COM\xC2\xB4", "COM\xB9\xB9", "CONIN", "CONOUT", "CLOCK", "a.nul",
                           ".con", "NUL-1"}) {
    EXPECT_EQ(0, Device(name)) << name;
  }
  // The length bounds the component: "CON" cut from a longer text.
  EXPECT_EQ(1, NamesWindowsDevice("CONSOLE", 3));
  EXPECT_EQ(0, NamesWindowsDevice("COM1", 3));
}

TEST(WindowsNames, ForbiddenBytesAndDroppedEndings) {
  for (char c : std::string("\"*:<>?|\x01\x1F\t\n")) EXPECT_EQ(1, IsForbiddenInWindowsName(c)) << int(c);
  for (char c : std::string("aZ09 .-_$~#%&'()+,;=@[]^`{}!\x7F\x80\xB9\xFF")) {
    EXPECT_EQ(0, IsForbiddenInWindowsName(c)) << int((unsigned char)c);
  }
  EXPECT_EQ(1, EndsWithDotOrBlank("x.", 2));
  EXPECT_EQ(1, EndsWithDotOrBlank("x ", 2));
  EXPECT_EQ(1, EndsWithDotOrBlank("x.y.", 4));
  EXPECT_EQ(0, EndsWithDotOrBlank("x.y", 3));
  EXPECT_EQ(0, EndsWithDotOrBlank(".x", 2));
  EXPECT_EQ(0, EndsWithDotOrBlank("", 0));
}

}  // namespace
