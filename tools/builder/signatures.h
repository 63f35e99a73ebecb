// The Zip record signatures as whole little-endian words, joined from the
// lead byte and the tails in format/zip_format.h. The builder is no
// extractor: nothing scans its image for them.
#pragma once

#include <stdint.h>

#include "format/zip_format.h"

constexpr uint32_t WholeSignature(const uint8_t (&tail)[3]) {
  return SIGNATURE_LEAD | uint32_t(tail[0]) << 8 | uint32_t(tail[1]) << 16 | uint32_t(tail[2]) << 24;
}

constexpr uint32_t LOCAL_HEADER_SIG = WholeSignature(LOCAL_HEADER_TAIL);
constexpr uint32_t CENTRAL_HEADER_SIG = WholeSignature(CENTRAL_HEADER_TAIL);
constexpr uint32_t END_RECORD_SIG = WholeSignature(END_RECORD_TAIL);
constexpr uint32_t DIGITAL_SIGNATURE_SIG = WholeSignature(DIGITAL_SIGNATURE_TAIL);
constexpr uint32_t ZIP64_END_RECORD_SIG = WholeSignature(ZIP64_END_RECORD_TAIL);
constexpr uint32_t ZIP64_LOCATOR_SIG = WholeSignature(ZIP64_LOCATOR_TAIL);
constexpr uint32_t DATA_DESCRIPTOR_SIG = WholeSignature(DATA_DESCRIPTOR_TAIL);  // also the spanning marker
constexpr uint32_t SPAN_SINGLE_MARKER_SIG = WholeSignature(SPAN_SINGLE_MARKER_TAIL);  // a set of one volume
