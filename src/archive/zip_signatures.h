// The six Zip record signatures. The program image holds only their
// three-byte tails, so that none of them occurs whole before the appended
// data; start-up assembles them in writable memory.
#pragma once

#include <stdint.h>

extern uint8_t LocalHeaderSig[4];
extern uint8_t CentralHeaderSig[4];
extern uint8_t EndOfDirSig[4];
extern uint8_t DigitalSigSig[4];
extern uint8_t SpanMarkerSig[4];
extern uint8_t SpanSig[4];

void AssembleZipSignatures();
int SignatureIs(const uint8_t* bytes, const uint8_t* signature);
