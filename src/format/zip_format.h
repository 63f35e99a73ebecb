// Facts of the Zip format that the extractor and the builder share: the
// general-purpose flag bits and the compression methods (APPNOTE 4.4.4,
// 4.4.5). Header-only. No record signature is written here: the
// extractor's image must not carry one whole.
#pragma once

#include <stdint.h>

// General-purpose flags.
const uint16_t FLAG_ENCRYPTED = 0x0001;          // traditional encryption
const uint16_t FLAG_DEFLATE_OPTIONS = 0x0006;    // the compressor's level, nothing to honour
const uint16_t FLAG_DESCRIPTOR = 0x0008;         // sizes and CRC-32 follow the data
const uint16_t FLAG_STRONG_ENCRYPTION = 0x0040;
const uint16_t FLAG_UTF8 = 0x0800;               // name (and comment) in UTF-8
const uint16_t FLAG_MASKED_DIRECTORY = 0x2000;

// Compression methods.
const uint16_t METHOD_STORED = 0;
const uint16_t METHOD_DEFLATED = 8;
const uint16_t METHOD_AES = 99;
