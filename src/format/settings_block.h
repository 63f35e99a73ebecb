// The SettingsBlock: the 60-byte record in the extractor's initialised data
// that the builder finds by its marker and fills in, and the OptionFlags bits
// it carries. The layout is a file format shared with zsfx-build: every
// offset below binds and is checked at compile time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)
struct SettingsBlock {
  uint8_t marker[8];        // "QVT" 01 "sfx" 02
  uint32_t imageCrc;        // CRC-32 of the program image; 0 = no image check
  uint32_t zipDataOffset;   // first byte of the appended Zip data
  uint32_t headerOffset;    // compressed ArchiveHeader; 0 = none
  uint32_t eocdOffset;      // end-of-central-directory record; 0 = none given
  uint32_t totalSize;       // sum of the entries' uncompressed sizes
  uint32_t optionFlags;     // OPT_* below
  uint8_t reserved1[10];
  uint16_t completeMarker;  // non-zero once the builder has finished the file
  uint8_t reserved2[10];
  uint32_t entryPoint;      // copy of the PE AddressOfEntryPoint
  uint8_t reserved3[2];
};
#pragma pack(pop)

static_assert(sizeof(SettingsBlock) == 60, "SettingsBlock is 60 bytes");
static_assert(offsetof(SettingsBlock, imageCrc) == 8, "imageCrc at 8");
static_assert(offsetof(SettingsBlock, zipDataOffset) == 12, "zipDataOffset at 12");
static_assert(offsetof(SettingsBlock, headerOffset) == 16, "headerOffset at 16");
static_assert(offsetof(SettingsBlock, eocdOffset) == 20, "eocdOffset at 20");
static_assert(offsetof(SettingsBlock, totalSize) == 24, "totalSize at 24");
static_assert(offsetof(SettingsBlock, optionFlags) == 28, "OptionFlags at 28");
static_assert(offsetof(SettingsBlock, completeMarker) == 42, "completeMarker at 42");
static_assert(offsetof(SettingsBlock, entryPoint) == 54, "entryPoint at 54");

// What the builder writes besides the values: completeMarker, and a 32-bit
// 8 at the start of reserved2, which nobody reads.
const uint16_t COMPLETE_MARKER = 0xFFFF;
const size_t SETTINGS_RESERVED_AT = offsetof(SettingsBlock, reserved2);
const uint32_t SETTINGS_RESERVED_VALUE = 8;
static_assert(SETTINGS_RESERVED_AT == 44, "the builder's word at 44");

const int SETTINGS_MARKER_SIZE = 8;
// The extractor's record is initialised from these bytes and compares
// against its own record's marker, so that the marker occurs exactly once
// in its image; the tools search for it.
inline constexpr uint8_t SETTINGS_MARKER[SETTINGS_MARKER_SIZE] = {0x51, 0x56, 0x54, 0x01,
                                                                  0x73, 0x66, 0x78, 0x02};

// OptionFlags. Bits not listed are ignored.
const uint32_t OPT_OVERWRITE = 0x2;
const uint32_t OPT_HEADER_CAPTION = 0x10;
const uint32_t OPT_ENCRYPTED = 0x100;
const uint32_t OPT_UNATTENDED = 0x200;
const uint32_t OPT_CRC_FROM_SECTIONS = 0x800;
const uint32_t OPT_SPANNED = 0x1000;
const uint32_t OPT_EXE_VOLUMES = 0x8000;
const uint32_t OPT_INSTALL_VERB = 0x20000;
const uint32_t OPT_CAPTION_TITLE = 0x40000;
const uint32_t OPT_STARTUP_BUTTONS = 0x80000;
const uint32_t OPT_STARTUP_OKCANCEL = 0x100000;
// The command after extraction is waited for, and its exit code becomes
// the program's (docs/exit-codes.md).
const uint32_t OPT_WAIT_COMMAND = 0x200000;

// The extractor's own record: read only at run time. (The host front end
// copies the record of the self-extractor file it runs into it.)
extern SettingsBlock Settings;
