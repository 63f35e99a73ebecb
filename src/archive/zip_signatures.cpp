// The Zip record signatures the extractor looks for. The program file
// is scanned for them -- the end record by the start-up check, every record
// by the walker -- so none may occur whole in the program image: the image
// keeps only the three bytes after the leading 'P' (their tails, from
// format/zip_format.h), and start-up writes the 'P' in. Callers: start-up (AssembleZipSignatures), the self-checks and the
// walker (SignatureIs).
#include "archive/zip_signatures.h"

#include "format/zip_format.h"

// A signature as the image holds it: its lead byte zero, then its tail.
// Written as a macro because an array cannot be initialised from another;
// the bytes are constants, so the arrays stay plain initialised data.
#define UNLED_SIGNATURE(tail) {0, tail[0], tail[1], tail[2]}
uint8_t LocalHeaderSig[ZIP_SIGNATURE_SIZE] = UNLED_SIGNATURE(LOCAL_HEADER_TAIL);
uint8_t CentralHeaderSig[ZIP_SIGNATURE_SIZE] = UNLED_SIGNATURE(CENTRAL_HEADER_TAIL);
uint8_t EndOfDirSig[ZIP_SIGNATURE_SIZE] = UNLED_SIGNATURE(END_RECORD_TAIL);
uint8_t DigitalSigSig[ZIP_SIGNATURE_SIZE] = UNLED_SIGNATURE(DIGITAL_SIGNATURE_TAIL);
uint8_t SpanMarkerSig[ZIP_SIGNATURE_SIZE] = UNLED_SIGNATURE(SPAN_SINGLE_MARKER_TAIL);
uint8_t SpanSig[ZIP_SIGNATURE_SIZE] = UNLED_SIGNATURE(DATA_DESCRIPTOR_TAIL);
uint8_t Zip64LocatorSig[ZIP_SIGNATURE_SIZE] = UNLED_SIGNATURE(ZIP64_LOCATOR_TAIL);
#undef UNLED_SIGNATURE

void AssembleZipSignatures() {
  LocalHeaderSig[0] = SIGNATURE_LEAD;
  CentralHeaderSig[0] = SIGNATURE_LEAD;
  EndOfDirSig[0] = SIGNATURE_LEAD;
  DigitalSigSig[0] = SIGNATURE_LEAD;
  SpanMarkerSig[0] = SIGNATURE_LEAD;
  SpanSig[0] = SIGNATURE_LEAD;
  Zip64LocatorSig[0] = SIGNATURE_LEAD;
}

int SignatureIs(const uint8_t* bytes, const uint8_t* signature) {
  for (int i = 0; i < ZIP_SIGNATURE_SIZE; i++) {
    if (bytes[i] != signature[i]) return 0;
  }
  return 1;
}
