// The Zip record signatures the program looks for. The program image holds only their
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
// Only ever compared with, to tell a Zip64 archive from a damaged one.
extern uint8_t Zip64LocatorSig[4];

void AssembleZipSignatures();
int SignatureIs(const uint8_t* bytes, const uint8_t* signature);
