// The DeflateDecoder's lookup tables: the slot layout the decoder reads, and
// the build and release of one code set's tables (inflate_tables.cpp).
// Only the decoder includes this.
#pragma once

#include <stdint.h>

// One slot of a lookup table.
struct CodeEntry {
  uint8_t bits;    // bits this slot consumes (for a sub-table link: the width it sits in)
  uint8_t op;      // OP_* below, or 0..13: a length or distance with op extra bits
  uint16_t value;  // literal, base, code-length symbol, or the offset of a sub-table
};
static_assert(sizeof(CodeEntry) == 4, "a table slot is 4 bytes");

const uint8_t OP_END = 15;      // end of block (symbol 256)
const uint8_t OP_LITERAL = 16;  // a literal byte, or a code-length symbol
const uint8_t OP_INVALID = 99;  // a symbol without meaning, or a pattern of no symbol
// Above OP_LITERAL (and not OP_INVALID): a link to a sub-table indexed by the
// next (op - OP_LITERAL) bits, at offset value from the primary table.

const unsigned MAX_CODE_LENGTH = 15;   // RFC 1951, 3.2.7
const unsigned MAX_CODE_SYMBOLS = 288; // the fixed literal/length code

// What a build makes of a code set's lengths. The numbers are the block
// results the decoder gives when it refuses such a code.
const int CODE_COMPLETE = 0;        // every pattern used (or no code at all)
const int CODE_INCOMPLETE = 1;      // patterns left over: tables built, those decode as OP_INVALID
const int CODE_OVERSUBSCRIBED = 2;  // more codes than patterns: nothing built

// Builds the tables of one code set from n code lengths (0..15; 0: no code)
// into *table, and clamps *width, the primary lookup width asked for, to the
// lengths present. Symbols below simple are literals (below 256) or the end
// of block; symbol s at or above it is a length or distance with base
// base[s - simple] and extra[s - simple] extra bits. A single one-bit code
// counts as complete. No code at all gives CODE_COMPLETE, a null table and
// width 0. Unwinds with "not enough memory" when the heap is exhausted.
int BuildCodeTable(const uint16_t* lengths, unsigned n, unsigned simple, const uint16_t* base,
                   const uint16_t* extra, CodeEntry** table, unsigned* width);

// Releases every table of one code set; a null table releases nothing.
void FreeCodeTables(CodeEntry* table);
