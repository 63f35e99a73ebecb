// Placeholder until the archive module lands.
#include "archive/zip_signatures.h"
uint8_t LocalHeaderSig[4], CentralHeaderSig[4], EndOfDirSig[4], DigitalSigSig[4], SpanMarkerSig[4], SpanSig[4];
void AssembleZipSignatures() {}
int SignatureIs(const uint8_t* bytes, const uint8_t* signature) { return 0; }
