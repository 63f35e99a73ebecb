// The reference CRC-32 of the tests, fuzzers and benchmarks: zlib's, so
// that the program's own table and loops are always checked against an
// implementation they share nothing with.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zlib.h>

inline uint32_t ReferenceCrc(const void* data, size_t count) {
  return uint32_t(crc32(0, static_cast<const Bytef*>(data), uInt(count)));
}

// The same over a byte container (a vector or a string).
template <typename Bytes>
uint32_t ReferenceCrc(const Bytes& bytes) {
  return ReferenceCrc(bytes.data(), bytes.size());
}
