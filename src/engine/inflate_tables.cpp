// The lookup tables of the DeflateDecoder's Huffman codes: built afresh
// for every coded block from the code lengths the block gives (or the fixed
// ones), and released when the block ends. Called by the decoder only.
//
// A code set's tables follow the classic layout. Canonical codes (RFC 1951,
// 3.2.2) are indexed by their bits in stream order. The primary table takes
// the first w bits; a code no longer than w fills every primary slot whose
// low bits equal it. A longer code lives in a sub-table hanging off the
// primary slot of its first w bits, indexed by its next bits; longer still,
// one level further, each level w bits deeper than the one above.
//
// A table's width is chosen when the first code that needs it is placed:
// with k that code's length, d the bits consumed above the table and
// z = min(w, longest - d), start at j = k - d with f = 2^j minus the codes of
// length k still to place; while f > 0, widen (j + 1, stop at z), double f
// and take off the codes of the next length, stopping once they would fill
// the table. The primary table may so come out one bit wider than w; its
// lookups still use w bits. A sub-table is never wider than w.
//
// A code that leaves patterns unused (incomplete) is filled up with dummy
// codes of the longest length, which decode as OP_INVALID; one with more
// codes than patterns (over-subscribed) gets no tables at all; the decoder
// refuses both kinds where the format wants a complete code.
//
// One heap block holds all tables of a code set: a header slot, then the
// tables in the order they are made. Links hold the sub-table's offset from
// the primary table, which is what a build hands back.

#include "engine/inflate_tables.h"

#include <assert.h>

#include "base/recovery.h"
#include "platform/platform.h"

// The slots of one code set are addressed with 16-bit offsets. Only an
// incomplete code whose shortest length is far above the requested width
// could need more, and such a code is refused and its tables never read.
const uint32_t MAX_TABLE_SLOTS = 65535;

static inline uint32_t LowBits(unsigned n) { return ((uint32_t)1 << n) - 1; }

struct TableBuild {
  const uint16_t* lengths;
  unsigned symbols;   // real symbols, in canonical order in sorted[]
  unsigned simple;    // symbols below this are literals or end of block
  const uint16_t* base;
  const uint16_t* extra;
  unsigned width;     // primary lookup width
  unsigned longest;
  unsigned count[MAX_CODE_LENGTH + 1];  // codes of each length, dummies included
  uint16_t sorted[MAX_CODE_SYMBOLS];
};

// Lays the tables out; with primary null only counts the slots they need.
// Returns the slot count (the header slot included).
static uint32_t LayTables(const TableBuild& b, CodeEntry* primary) {
  const unsigned w = b.width;
  const unsigned levels = (b.longest - 1) / w + 1;
  unsigned remaining[MAX_CODE_LENGTH + 1];
  for (unsigned len = 0; len <= MAX_CODE_LENGTH; len++) remaining[len] = b.count[len];
  uint32_t start[MAX_CODE_LENGTH + 1];   // slot offset of each level's open table
  unsigned tableWidth[MAX_CODE_LENGTH + 1];
  uint32_t prefix[MAX_CODE_LENGTH + 1];  // the bits above each level's open table
  int open[MAX_CODE_LENGTH + 1];
  for (unsigned l = 0; l < levels; l++) open[l] = 0;
  uint32_t used = 0;  // slots so far, headers included
  uint32_t total = 0;
  for (unsigned len = 1; len <= b.longest; len++) total += b.count[len];

  uint32_t huff = 0;  // the current code, bits in stream order
  unsigned len = 1;
  for (uint32_t i = 0; i < total; i++) {
    while (remaining[len] == 0) len++;
    unsigned level = (len - 1) / w;
    for (unsigned l = 0; l <= level; l++) {
      unsigned d = l * w;
      uint32_t above = huff & (uint32_t)LowBits(d);
      if (open[l] && prefix[l] == above) continue;
      // A new table at depth d, sized by the width rule.
      unsigned z = b.longest - d < w ? b.longest - d : w;
      unsigned j = len - d;
      int64_t f = ((int64_t)1 << j) - remaining[len];
      if (f > 0) {
        for (;;) {
          j++;
          if (j >= z) break;
          f <<= 1;
          if (f <= b.count[d + j]) break;
          f -= b.count[d + j];
        }
      }
      // Only a refused code could ask for a sub-table wider than its level.
      if (l > 0 && j > w) j = w;
      open[l] = 1;
      prefix[l] = above;
      tableWidth[l] = j;
      // Offsets count from the primary table, which sits behind slot 0.
      start[l] = used;
      used += 1 + ((uint32_t)1 << j);
      for (unsigned deeper = l + 1; deeper < levels; deeper++) open[deeper] = 0;
      if (primary && l > 0) {
        uint32_t slot = (huff >> (d - w)) & (uint32_t)LowBits(w);
        if (slot < ((uint32_t)1 << tableWidth[l - 1])) {
          CodeEntry link = {(uint8_t)w, (uint8_t)(OP_LITERAL + j), (uint16_t)start[l]};
          primary[start[l - 1] + slot] = link;
        }
      }
      if (used > MAX_TABLE_SLOTS) return used;
    }
    if (primary) {
      unsigned d = level * w;
      CodeEntry entry;
      entry.bits = (uint8_t)(len - d);
      entry.op = OP_INVALID;
      entry.value = 0;
      // i counts codes in canonical order; the real ones come first.
      if (i < b.symbols) {
        unsigned symbol = b.sorted[i];
        if (symbol < b.simple) {
          entry.op = symbol < 256 ? OP_LITERAL : OP_END;
          entry.value = (uint16_t)symbol;
        } else {
          entry.op = (uint8_t)b.extra[symbol - b.simple];
          entry.value = b.base[symbol - b.simple];
        }
      }
      uint32_t step = (uint32_t)1 << (len - d);
      uint32_t size = (uint32_t)1 << tableWidth[level];
      CodeEntry* table = primary + start[level];
      for (uint32_t slot = (huff >> d) & (step - 1); slot < size; slot += step) table[slot] = entry;
    }
    remaining[len]--;
    // Next code: add one to the code read most significant bit first.
    uint32_t increment = (uint32_t)1 << (len - 1);
    while (huff & increment) increment >>= 1;
    huff = increment ? (huff & (increment - 1)) + increment : 0;
  }
  return used;
}

void FreeCodeTables(CodeEntry* table) {
  if (table) SysFree(table - 1);
}

int BuildCodeTable(const uint16_t* lengths, unsigned n, unsigned simple, const uint16_t* base,
                   const uint16_t* extra, CodeEntry** table, unsigned* width) {
  assert(n <= MAX_CODE_SYMBOLS);
  TableBuild b;
  *table = nullptr;
  for (unsigned len = 0; len <= MAX_CODE_LENGTH; len++) b.count[len] = 0;
  for (unsigned i = 0; i < n; i++) b.count[lengths[i]]++;
  if (b.count[0] == n) {
    *width = 0;
    return CODE_COMPLETE;
  }
  unsigned shortest = 1;
  while (b.count[shortest] == 0) shortest++;
  unsigned longest = MAX_CODE_LENGTH;
  while (b.count[longest] == 0) longest--;
  unsigned w = *width;
  if (w < shortest) w = shortest;
  if (w > longest) w = longest;
  *width = w;

  // Kraft's sum, shortest to longest.
  int32_t left = 1;
  for (unsigned len = 1; len <= longest; len++) {
    left = (left << 1) - (int32_t)b.count[len];
    if (left < 0) return CODE_OVERSUBSCRIBED;
  }
  b.count[longest] += (unsigned)left;  // the dummy codes

  unsigned offset[MAX_CODE_LENGTH + 2];
  offset[1] = 0;
  for (unsigned len = 1; len <= MAX_CODE_LENGTH; len++)
    offset[len + 1] = offset[len] + (len == longest ? b.count[len] - (unsigned)left : b.count[len]);
  for (unsigned i = 0; i < n; i++)
    if (lengths[i]) b.sorted[offset[lengths[i]]++] = (uint16_t)i;

  b.lengths = lengths;
  b.symbols = n - (b.count[0]);
  b.simple = simple;
  b.base = base;
  b.extra = extra;
  b.width = w;
  b.longest = longest;
  int result = (left > 0 && longest > 1) ? CODE_INCOMPLETE : CODE_COMPLETE;

  uint32_t slots = LayTables(b, nullptr);
  if (slots > MAX_TABLE_SLOTS) {
    // Only an incomplete code gets here, and the decoder refuses it.
    assert(result == CODE_INCOMPLETE);
    return result;
  }
  CodeEntry* block = static_cast<CodeEntry*>(SysAlloc(slots * sizeof(CodeEntry)));
  if (!block) FatalMessageWithCode(EXIT_CODE_OTHER_FAILURE, "not enough memory");
  LayTables(b, block + 1);
  *table = block + 1;
  return result;
}

