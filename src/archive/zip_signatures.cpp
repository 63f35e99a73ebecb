// The six Zip record signatures (APPNOTE 4.3). The program file is scanned
// for them -- the end record by the start-up check, every record by the
// walker -- so none may occur whole in the program image: the image keeps
// only the three bytes after the leading 'P', and start-up writes the 'P'
// in. Callers: start-up (AssembleZipSignatures), the self-checks and the
// walker (SignatureIs).
#include "archive/zip_signatures.h"

namespace {
const uint8_t SIGNATURE_LEAD = 0x50;  // 'P'
const int SIGNATURE_SIZE = 4;
}  // namespace

uint8_t LocalHeaderSig[4] = {0, 0x4B, 0x03, 0x04};
uint8_t CentralHeaderSig[4] = {0, 0x4B, 0x01, 0x02};
uint8_t EndOfDirSig[4] = {0, 0x4B, 0x05, 0x06};
uint8_t DigitalSigSig[4] = {0, 0x4B, 0x05, 0x05};
uint8_t SpanMarkerSig[4] = {0, 0x4B, 0x30, 0x30};
uint8_t SpanSig[4] = {0, 0x4B, 0x07, 0x08};

void AssembleZipSignatures() {
  LocalHeaderSig[0] = SIGNATURE_LEAD;
  CentralHeaderSig[0] = SIGNATURE_LEAD;
  EndOfDirSig[0] = SIGNATURE_LEAD;
  DigitalSigSig[0] = SIGNATURE_LEAD;
  SpanMarkerSig[0] = SIGNATURE_LEAD;
  SpanSig[0] = SIGNATURE_LEAD;
}

int SignatureIs(const uint8_t* bytes, const uint8_t* signature) {
  for (int i = 0; i < SIGNATURE_SIZE; i++) {
    if (bytes[i] != signature[i]) return 0;
  }
  return 1;
}
