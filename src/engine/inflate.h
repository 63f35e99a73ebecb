// The DeflateDecoder: raw DEFLATE (RFC 1951) from the InputStage into the
// 32 KiB Window, handed on to the OutputStage.
#pragma once

#include <stdint.h>

const int WINDOW_SIZE = 32768;  // the farthest a distance reaches (RFC 1951, 3.2.5)
// The decoder's fast loop copies matches in whole words of COPY_WORD bytes,
// so a copy may touch the COPY_WORD bytes behind the match's end (it puts
// them back as they were). Its matches end before the Window's last byte,
// so that much room behind the Window is all such a copy can reach.
const int COPY_WORD = 8;
const int WINDOW_ALLOCATION = WINDOW_SIZE + COPY_WORD;

extern uint8_t* Window;

// 0 on success; 1 for invalid data, 2 for block type 3 or an over-subscribed
// code. May unwind (read and write errors, cancellation, no memory).
int InflateStream();

// Memory-mode decoding: inflates count bytes at source into destination,
// storing at most capacity bytes. Returns the number of bytes stored, or -1
// when the stream produced more than capacity (nothing past it is stored).
int InflateMemory(const uint8_t* source, int count, uint8_t* destination, int capacity);
