// The extractor template as the builder sees it: a PE32 program holding one
// SettingsBlock, found by its marker. This module checks the template, fills
// the block and computes the image CRC the extractor tests at start-up.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "format/settings_block.h"

const size_t PE_OFFSET_FIELD = 0x3C;        // e_lfanew in the DOS header
const size_t PE_HEADERS_SIZE = 248;         // signature, file header, PE32 optional header
const size_t PE_OPTIONAL_MAGIC_AT = 24;     // from the PE signature
const size_t PE_ENTRY_POINT_AT = 40;        // AddressOfEntryPoint, from the PE signature
const uint16_t PE32_MAGIC = 0x10B;
const size_t NO_MARKER = (size_t)-1;

struct StubImage {
  std::vector<uint8_t> bytes;
  size_t settingsAt = 0;  // file offset of the SettingsBlock (first marker)
  uint32_t peAt = 0;      // e_lfanew
  uint32_t entryPoint = 0;
};

// What the builder writes into the SettingsBlock besides the marker.
struct SettingsValues {
  uint32_t zipDataOffset = 0;
  uint32_t headerOffset = 0;
  uint32_t eocdOffset = 0;
  uint32_t totalSize = 0;
  uint32_t optionFlags = 0;
  bool imageCrc = true;  // false: leave imageCrc 0 (no image check)
};

// First occurrence of the SettingsBlock marker, as the extractor searches.
size_t FindSettingsMarker(const uint8_t* bytes, size_t size);

// Checks the template (PE32 headers, one unfinished SettingsBlock) and
// takes its entry point. Throws BuildError naming what is wrong.
StubImage ParseStub(std::vector<uint8_t> bytes, const std::string& name);
StubImage LoadStub(const std::string& path);

// CRC-32 over image[start, length) with the 4 imageCrc bytes of the block at
// settingsAt counted as zero; start is 0 or, from the section table, e_lfanew + 248.
uint32_t ImageCrc(const uint8_t* image, size_t length, size_t settingsAt, bool fromSections);

// Fills the block of image (which holds the template followed by the
// ArchiveHeader, exactly zipDataOffset bytes) and then sets imageCrc over
// the final bytes.
void FillSettings(std::vector<uint8_t>& image, const StubImage& stub, const SettingsValues& values);
