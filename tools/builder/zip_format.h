// The Zip records as the builder reads and writes them (little-endian, fixed
// parts as in the Zip application note, section 4.3), and the byte helpers
// used on them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "format/zip_format.h"  // the flags and methods

const uint32_t LOCAL_HEADER_SIG = 0x04034B50;
const uint32_t CENTRAL_HEADER_SIG = 0x02014B50;
const uint32_t END_OF_DIR_SIG = 0x06054B50;
const uint32_t ZIP64_END_OF_DIR_SIG = 0x06064B50;
const uint32_t ZIP64_LOCATOR_SIG = 0x07064B50;
const uint32_t DATA_DESCRIPTOR_SIG = 0x08074B50;  // also the spanning marker
const uint32_t SPAN_SINGLE_MARKER_SIG = 0x30304B50;  // "PK00": a spanned set of one volume

const size_t LOCAL_HEADER_SIZE = 30;     // signature and fixed part
const size_t CENTRAL_HEADER_SIZE = 46;
const size_t END_OF_DIR_SIZE = 22;
const size_t ZIP64_LOCATOR_SIZE = 20;
const size_t ZIP64_END_OF_DIR_MIN = 56;
const size_t DATA_DESCRIPTOR_SIZE = 16;  // with its signature: the only form the extractor passes over
const size_t ENCRYPTION_HEADER_SIZE = 12;
const size_t MAX_COMMENT = 0xFFFF;

const uint16_t EXTRA_ZIP64 = 0x0001;
const uint16_t EXTRA_UNICODE_PATH = 0x7075;

const uint16_t VERSION_STORED = 10;
const uint16_t VERSION_DEFLATED = 20;  // also directories and traditional encryption

const uint32_t ZIP32_LIMIT = 0xFFFFFFFF;  // a value this large needs Zip64
const uint32_t ENTRY_COUNT_LIMIT = 0xFFFF;

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | uint64_t(Get32(p + 4)) << 32; }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
inline void Append16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
inline void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
