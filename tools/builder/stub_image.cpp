// The extractor template: finding and filling the SettingsBlock, the PE
// entry point and the image CRC. The image CRC must be computed exactly as
// the extractor recomputes it from its own file at start-up, over the
// template and the stored ArchiveHeader (the first zipDataOffset bytes).
#include "stub_image.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "build_error.h"
#include "bytes.h"

size_t FindSettingsMarker(const uint8_t* bytes, size_t size) {
  if (size < SETTINGS_MARKER_SIZE) return NO_MARKER;
  for (size_t p = 0; p + SETTINGS_MARKER_SIZE <= size; p++) {
    if (bytes[p] == SETTINGS_MARKER[0] && memcmp(bytes + p, SETTINGS_MARKER, SETTINGS_MARKER_SIZE) == 0)
      return p;
  }
  return NO_MARKER;
}

StubImage ParseStub(std::vector<uint8_t> bytes, const std::string& name) {
  StubImage stub;
  const size_t size = bytes.size();
  if (size < PE_OFFSET_FIELD + 4 || bytes[0] != 'M' || bytes[1] != 'Z')
    throw BuildError("stub " + name + ": not a Windows program (no MZ header)");
  stub.peAt = Get32(&bytes[PE_OFFSET_FIELD]);
  if (stub.peAt > size || size - stub.peAt < PE_HEADERS_SIZE)
    throw BuildError("stub " + name + ": PE headers lie outside the file");
  if (memcmp(&bytes[stub.peAt], "PE\0\0", 4) != 0)
    throw BuildError("stub " + name + ": no PE signature");
  if (Get16(&bytes[stub.peAt + PE_OPTIONAL_MAGIC_AT]) != PE32_MAGIC)
    throw BuildError("stub " + name + ": not a 32-bit (PE32) program");
  stub.entryPoint = Get32(&bytes[stub.peAt + PE_ENTRY_POINT_AT]);

  stub.settingsAt = FindSettingsMarker(bytes.data(), size);
  if (stub.settingsAt == NO_MARKER)
    throw BuildError("stub " + name + ": no settings block (not a zsfx extractor template)");
  if (size - stub.settingsAt < sizeof(SettingsBlock))
    throw BuildError("stub " + name + ": settings block cut off at the end of the file");
  if (Get16(&bytes[stub.settingsAt + offsetof(SettingsBlock, completeMarker)]) != 0)
    throw BuildError("stub " + name + ": already a finished self-extractor, not a template");
  stub.bytes = std::move(bytes);
  return stub;
}

StubImage LoadStub(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) throw ReadError("cannot open stub " + path);
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool failed = ferror(file);
  fclose(file);
  if (failed) throw ReadError("cannot read stub " + path);
  return ParseStub(std::move(bytes), path);
}

uint32_t ImageCrc(const uint8_t* image, size_t length, size_t settingsAt, bool fromSections) {
  size_t start = 0;
  if (fromSections) start = Get32(image + PE_OFFSET_FIELD) + PE_HEADERS_SIZE;
  if (start > length) throw BuildError("the section table lies beyond the program image");
  const size_t crcAt = settingsAt + offsetof(SettingsBlock, imageCrc);
  const uint8_t zeros[4] = {0, 0, 0, 0};
  uLong crc = crc32(0L, Z_NULL, 0);
  // The CRC runs over [start, length) with [crcAt, crcAt + 4) read as zeros.
  size_t p = start;
  if (crcAt >= start && crcAt + 4 <= length) {
    crc = crc32(crc, image + p, uInt(crcAt - p));
    crc = crc32(crc, zeros, 4);
    p = crcAt + 4;
  }
  crc = crc32(crc, image + p, uInt(length - p));
  return uint32_t(crc);
}

void FillSettings(std::vector<uint8_t>& image, const StubImage& stub, const SettingsValues& values) {
  uint8_t* block = &image[stub.settingsAt];
  // Everything behind the marker is the builder's: clear it, then fill.
  memset(block + SETTINGS_MARKER_SIZE, 0, sizeof(SettingsBlock) - SETTINGS_MARKER_SIZE);
  Put32(block + offsetof(SettingsBlock, zipDataOffset), values.zipDataOffset);
  Put32(block + offsetof(SettingsBlock, headerOffset), values.headerOffset);
  Put32(block + offsetof(SettingsBlock, eocdOffset), values.eocdOffset);
  Put32(block + offsetof(SettingsBlock, totalSize), values.totalSize);
  Put32(block + offsetof(SettingsBlock, optionFlags), values.optionFlags);
  Put16(block + offsetof(SettingsBlock, completeMarker), COMPLETE_MARKER);
  Put32(block + SETTINGS_RESERVED_AT, SETTINGS_RESERVED_VALUE);
  Put32(block + offsetof(SettingsBlock, entryPoint), stub.entryPoint);
  // The image CRC goes in last, over the image in its final form.
  if (values.imageCrc) {
    uint32_t crc = ImageCrc(image.data(), image.size(), stub.settingsAt,
                            (values.optionFlags & OPT_CRC_FROM_SECTIONS) != 0);
    Put32(block + offsetof(SettingsBlock, imageCrc), crc);
  }
}
