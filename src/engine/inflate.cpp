// The DeflateDecoder: one raw DEFLATE stream (RFC 1951) from the InputStage
// into the 32,768-byte Window, handed to the OutputStage whenever the Window
// fills and once at the end. Owns the Window, the bit state and the code
// tables of the block being decoded. Called by the walker for deflated
// entries and, through InflateMemory, for the resources carried in the
// program.
//
// What is fixed, because the rest of the program sees it:
//  - the results: 0, or the first failing block's 1 or 2, with the Window's
//    undelivered bytes dropped on failure;
//  - the hand-overs: FlushWindow(32768) exactly when the Window fills, and
//    FlushWindow(fill level) once at the end of a good stream;
//  - when input is pulled. A byte is taken from the InputStage only when a
//    lookup or field needs bits beyond those already held, exactly as a
//    decoder filling its bit buffer one byte at a time would take it. So a
//    refill (a file read, a disk prompt, a read error) happens at the same
//    point of the output as it would there, and at the end of the input the
//    same number of substitute bytes is asked for.
//  - the end of the input: the last byte delivered is used again in place of
//    the missing one. A valid stream needs at most one such byte (its last
//    lookup reads up to a table width past its last code); a stream that
//    needs a second has run off its end and ends with result 1.
//  - the tables: each code set's tables are laid out as the classic
//    multi-level scheme describes (a primary table of the requested width,
//    sub-tables for longer codes), so lookups need exactly the bits they
//    would there.
//
// Why it is fast all the same:
//  - the tables of one code set are one heap block of 4-byte slots, and a
//    sub-table is found by an offset from the primary table;
//  - while the current input block holds plenty of bytes and the Window has
//    room for a whole match, the hot loop works on local copies of the bit
//    state and the cursor, refills its bit buffer a machine word at a time
//    straight from the input block, and copies matches in words. Bytes it
//    takes ahead from the current block are ones the byte-at-a-time reader
//    would take later anyway, and never trigger a refill, so nothing the
//    rest of the program sees changes;
//  - near the end of an input block or of the Window it falls back to the
//    careful path, one symbol at a time with byte-at-a-time input.
#include "engine/inflate.h"

#include <stddef.h>
#include <string.h>

#include "base/recovery.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "platform/platform.h"

// One slot of a lookup table.
struct CodeEntry {
  uint8_t op;      // OP_* below, or 0..13: a length or distance with op extra bits
  uint8_t bits;    // bits this slot consumes (for a sub-table link: the width it sits in)
  uint16_t value;  // literal, base, code-length symbol, or the offset of a sub-table
};
static_assert(sizeof(CodeEntry) == 4, "a table slot is 4 bytes");

const uint8_t OP_END = 15;      // end of block (symbol 256)
const uint8_t OP_LITERAL = 16;  // a literal byte, or a code-length symbol
const uint8_t OP_INVALID = 99;  // a symbol without meaning, or a pattern of no symbol
// Above OP_LITERAL (and not OP_INVALID): a link to a sub-table indexed by the
// next (op - OP_LITERAL) bits.

const unsigned MAX_CODE_LENGTH = 15;
const unsigned MAX_LITERAL_CODES = 286;
const unsigned MAX_DISTANCE_CODES = 30;
const unsigned FIXED_LITERAL_CODES = 288;
const unsigned SIMPLE_LITERALS = 257;  // 0..255 and end of block
const unsigned CODE_LENGTH_CODES = 19;
const unsigned LENGTH_LIST_SIZE = MAX_LITERAL_CODES + MAX_DISTANCE_CODES;
const unsigned LITERAL_WIDTH = 9;
const unsigned DISTANCE_WIDTH = 6;
const unsigned FIXED_LITERAL_WIDTH = 7;
const unsigned FIXED_DISTANCE_WIDTH = 5;
const unsigned CODE_LENGTH_WIDTH = 7;
const unsigned MAX_MATCH = 258;
// The slots of one code set are addressed with 16-bit offsets. Only an
// incomplete code whose shortest length is far above the requested width
// could need more, and such a code is refused and its tables never read.
const unsigned MAX_TABLE_SLOTS = 65535;

// RFC 1951, 3.2.5. The two entries behind symbol 285 stand for the
// meaningless symbols 286 and 287.
static const uint16_t LENGTH_BASE[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,
                                         17, 19, 23, 27, 31, 35, 43, 51, 59,  67,  83,
                                         99, 115, 131, 163, 195, 227, 258, 0, 0};
static const uint16_t LENGTH_EXTRA[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,  2, 2, 2,
                                          3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
static const uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,     9,     13,
                                           17,   25,   33,   49,   65,   97,    129,   193,
                                           257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                           4097, 6145, 8193, 12289, 16385, 24577};
static const uint16_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// RFC 1951, 3.2.7.
static const uint8_t CODE_LENGTH_ORDER[CODE_LENGTH_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

// The bit buffer is a machine word: 64 bits on the host, 32 in the 32-bit
// extractor. The next bit of the stream is its least significant bit.
typedef size_t BitWord;
const unsigned BITWORD_BITS = sizeof(BitWord) * 8;

// The hot loop runs while the input block holds this many bytes at the top
// of a round: a round makes up to four word loads (one with a 64-bit
// buffer), each after consuming at most a word less a byte.
const int32_t FAST_INPUT_MARGIN = 16;
// ... and while a whole match fits into the Window without reaching its end.
const unsigned FAST_WINDOW_LIMIT = WINDOW_SIZE - MAX_MATCH;

uint8_t* Window = nullptr;

// The stream state between blocks. BitBuffer holds no bits above BitCount.
static unsigned WindowPos;
static BitWord BitBuffer;
static unsigned BitCount;
static uint16_t InputCell;      // the last byte delivered; kept between streams
static int SubstituteTaken;     // the stream has used one byte past its input

// The code sets of the block being decoded. A block releases its tables
// before it returns; a block abandoned by an unwind (a write error or a
// cancellation inside FlushWindow) leaves them here, and the next stream
// releases them.
enum CodeSet { LITERAL_SET, DISTANCE_SET, CODE_LENGTH_SET, CODE_SET_COUNT };
static CodeEntry* HeldTables[CODE_SET_COUNT];

static inline BitWord LowBits(unsigned n) { return ((BitWord)1 << n) - 1; }

// ---- Bit input: the careful path -------------------------------------------
// Each block operation keeps the bit state in locals buf/cnt and uses:
//   NEED(n)  make at least n (<= 16) bits available, pulling whole bytes one
//            at a time from the InputStage; when a second substitute byte
//            would be needed, the operation fails with result 1;
//   DROP(n)  consume n bits.
// An operation that uses NEED declares "int result" and a label "finish"
// that writes the state back and releases what it holds.

// Pulls the next byte into the bit buffer; 0 when the stream has run off its
// input by more than one byte.
static inline int PullByte(BitWord& buf, unsigned& cnt) {
  if (ReadInputByte(&InputCell) == 0) {
    // End of input: the old cell value stands in for the missing byte.
    if (SubstituteTaken) return 0;
    SubstituteTaken = 1;
  }
  buf |= (BitWord)InputCell << cnt;
  cnt += 8;
  return 1;
}

#define NEED(n)                           \
  do {                                    \
    while (cnt < (unsigned)(n)) {         \
      if (!PullByte(buf, cnt)) {          \
        result = 1;                       \
        goto finish;                      \
      }                                   \
    }                                     \
  } while (0)
#define DROP(n)       \
  do {                \
    buf >>= (n);      \
    cnt -= (n);       \
  } while (0)

// The careful path's lookup: the slot of the next code in table t (width
// w, mask m), following sub-table links, with the code's bits dropped. An
// invalid slot ends the block with result 1.
#define DECODE_SLOT(t, w, m)                                 \
  do {                                                       \
    NEED(w);                                                 \
    e = t[buf & (m)];                                        \
    while (e.op > OP_LITERAL) {                              \
      if (e.op == OP_INVALID) {                              \
        result = 1;                                          \
        goto finish;                                         \
      }                                                      \
      DROP(e.bits);                                          \
      NEED(e.op - OP_LITERAL);                               \
      e = t[e.value + (buf & LowBits(e.op - OP_LITERAL))];   \
    }                                                        \
    DROP(e.bits);                                            \
  } while (0)

// ---- Code tables -------------------------------------------------------------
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
// codes than patterns (over-subscribed) is refused outright.
//
// One heap block holds all tables of a code set: a header slot, then the
// tables in the order they are made. Links hold the sub-table's offset from
// the primary table, which is what a build hands back.

struct TableBuild {
  const uint16_t* lengths;
  unsigned symbols;   // real symbols, in canonical order in sorted[]
  unsigned simple;    // symbols below this are literals or end of block
  const uint16_t* base;
  const uint16_t* extra;
  unsigned width;     // primary lookup width
  unsigned longest;
  unsigned count[MAX_CODE_LENGTH + 1];  // codes of each length, dummies included
  uint16_t sorted[FIXED_LITERAL_CODES];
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
          CodeEntry link = {(uint8_t)(OP_LITERAL + j), (uint8_t)w, (uint16_t)start[l]};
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

static void FreeCodeTables(CodeEntry* table) {
  if (table) SysFree(table - 1);
}

static void ReleaseTables(CodeSet set) {
  FreeCodeTables(HeldTables[set]);
  HeldTables[set] = nullptr;
}

// Builds the tables of one code set from n code lengths into HeldTables[set]
// and hands back the clamped primary width. 0: a complete code (or none at
// all: no tables, width 0); 1: an incomplete one, usable, its unused patterns
// invalid (a single one-bit code counts as complete); 2: over-subscribed,
// nothing built.
static int BuildCodeTable(const uint16_t* lengths, unsigned n, unsigned simple,
                          const uint16_t* base, const uint16_t* extra, CodeSet set,
                          unsigned* width) {
  TableBuild b;
  HeldTables[set] = nullptr;
  for (unsigned len = 0; len <= MAX_CODE_LENGTH; len++) b.count[len] = 0;
  for (unsigned i = 0; i < n; i++) b.count[lengths[i]]++;
  if (b.count[0] == n) {
    *width = 0;
    return 0;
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
    if (left < 0) return 2;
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
  int result = (left > 0 && longest > 1) ? 1 : 0;

  uint32_t slots = LayTables(b, nullptr);
  if (slots > MAX_TABLE_SLOTS) return result;  // refused by every caller
  CodeEntry* block = static_cast<CodeEntry*>(SysAlloc(slots * sizeof(CodeEntry)));
  if (!block) FatalMessageWithCode(EXIT_CODE_OTHER_FAILURE, "not enough memory");
  LayTables(b, block + 1);
  HeldTables[set] = block + 1;
  return result;
}

// ---- Block operations ----------------------------------------------------------

// Copies a match the careful way: in pieces that stop at the Window's end,
// byte by byte so that an overlapping copy repeats recent bytes, handing the
// Window on whenever it fills. Returns the new Window position.
static unsigned CopyMatch(unsigned pos, unsigned dist, unsigned len) {
  uint8_t* win = Window;
  unsigned src = (pos - dist) & 0xFFFF;
  while (len) {
    src &= WINDOW_SIZE - 1;
    unsigned piece = WINDOW_SIZE - (src > pos ? src : pos);
    if (piece > len) piece = len;
    len -= piece;
    while (piece--) win[pos++] = win[src++];
    if (pos == (unsigned)WINDOW_SIZE) {
      FlushWindow(WINDOW_SIZE);
      pos = 0;
    }
  }
  return pos;
}

static inline BitWord LoadWord(const uint8_t* p) {
  BitWord w;
  memcpy(&w, p, sizeof w);  // little-endian machines only, as both targets are
  return w;
}

// Copies len bytes forward from src to dst, as a byte-by-byte copy would:
// gap is how far src lies behind dst (or any value of 8 or more when the two
// do not overlap). Whole words are copied, so the last one may run up to 7
// bytes past dst + len; those bytes still hold the Window's previous round,
// which a later distance may read, so they are saved first and put back.
// Needs 8 bytes of room behind dst + len, and src readable as far.
static inline void CopyForward(uint8_t* dst, const uint8_t* src, unsigned len, unsigned gap) {
  if (gap >= 8) {
    uint64_t saved, v;
    memcpy(&saved, dst + len, 8);
    unsigned i = 0;
    do {  // each word reads only bytes already final: gap >= 8
      memcpy(&v, src + i, 8);
      memcpy(dst + i, &v, 8);
      i += 8;
    } while (i < len);
    memcpy(dst + len, &saved, 8);
  } else if (gap == 1) {
    memset(dst, src[0], len);
  } else {
    for (unsigned i = 0; i < len; i++) dst[i] = src[i];
  }
}

// Decodes symbols with the tables lt (width wl) and dt (width wd) until the
// end-of-block code. Either table may be null: its code set was empty.
static int InflateCodes(const CodeEntry* lt, const CodeEntry* dt, unsigned wl, unsigned wd) {
  BitWord buf = BitBuffer;
  unsigned cnt = BitCount;
  unsigned pos = WindowPos;
  uint8_t* const win = Window;
  const BitWord lmask = LowBits(wl);
  const BitWord dmask = LowBits(wd);
  int result = 1;
  CodeEntry e;

  if (!lt) goto finish;  // no literal/length code: nothing can be decoded
  for (;;) {
    if (InputCount >= FAST_INPUT_MARGIN && pos < FAST_WINDOW_LIMIT) {
      // The hot loop. The input block holds at least FAST_INPUT_MARGIN
      // bytes at the top of each round, enough for every word load of the
      // round, and one round produces at most MAX_MATCH bytes.
      const uint8_t* in = InputCursor;
      const uint8_t* const inStart = in;
      const uint8_t* const inLimit = in + (InputCount - FAST_INPUT_MARGIN);
#define REFILL_WORD()                                 \
  do {                                                \
    buf |= LoadWord(in) << cnt;                       \
    in += (BITWORD_BITS - 1 - cnt) >> 3;              \
    cnt |= BITWORD_BITS - 8;                          \
  } while (0)
      int exit = 0;  // 1: end of block, 2: invalid data
      // Each round starts with a full bit buffer and the primary slot of its
      // first symbol already loaded: the next lookup is started before the
      // current match is copied, so the two overlap.
      REFILL_WORD();
      e = lt[buf & lmask];
      do {
        while (e.op > OP_LITERAL) {
          if (e.op == OP_INVALID) {
            exit = 2;
            goto fast_done;
          }
          buf >>= e.bits;
          cnt -= e.bits;
          e = lt[e.value + (buf & LowBits(e.op - OP_LITERAL))];
        }
        buf >>= e.bits;
        cnt -= e.bits;
        if (e.op == OP_LITERAL) {
          win[pos++] = (uint8_t)e.value;
          // More literals while the buffer holds a whole primary lookup (a
          // literal found there is never longer than the lookup). One word
          // of bits gives fewer literals than the Window's margin.
          while (cnt >= wl) {
            e = lt[buf & lmask];
            if (e.op != OP_LITERAL) break;
            buf >>= e.bits;
            cnt -= e.bits;
            win[pos++] = (uint8_t)e.value;
          }
          REFILL_WORD();
          e = lt[buf & lmask];
          continue;
        }
        if (e.op == OP_END) {
          exit = 1;
          goto fast_done;
        }
        {
          unsigned length = e.value + (unsigned)(buf & LowBits(e.op));
          buf >>= e.op;
          cnt -= e.op;
          if (!dt) {
            exit = 2;
            goto fast_done;
          }
          if (BITWORD_BITS < 64) REFILL_WORD();
          e = dt[buf & dmask];
          while (e.op > OP_LITERAL) {
            if (e.op == OP_INVALID) {
              exit = 2;
              goto fast_done;
            }
            buf >>= e.bits;
            cnt -= e.bits;
            e = dt[e.value + (buf & LowBits(e.op - OP_LITERAL))];
          }
          buf >>= e.bits;
          cnt -= e.bits;
          if (BITWORD_BITS < 64) REFILL_WORD();
          unsigned dist = e.value + (unsigned)(buf & LowBits(e.op));
          buf >>= e.op;
          cnt -= e.op;
          REFILL_WORD();
          e = lt[buf & lmask];  // the next symbol's slot, loaded during the copy
          if (dist <= pos) {
            CopyForward(win + pos, win + pos - dist, length, dist);
            pos += length;
          } else {
            // From the Window's previous round, behind the current position.
            unsigned src = pos + WINDOW_SIZE - dist;
            if (src + length <= (unsigned)WINDOW_SIZE && WINDOW_SIZE - dist >= length) {
              CopyForward(win + pos, win + src, length, MAX_MATCH);
              pos += length;
            } else {
              pos = CopyMatch(pos, dist, length);  // cannot reach the Window's end here
            }
          }
        }
      } while (in <= inLimit && pos < FAST_WINDOW_LIMIT);
    fast_done:
      InputCount -= (int32_t)(in - inStart);
      InputCursor = in;
      if (in != inStart) InputCell = in[-1];
      buf &= LowBits(cnt);
#undef REFILL_WORD
      if (exit == 1) {
        result = 0;
        goto finish;
      }
      if (exit == 2) goto finish;
      continue;
    }

    // The careful path: one symbol, bytes pulled one at a time as needed.
    DECODE_SLOT(lt, wl, lmask);
    if (e.op == OP_LITERAL) {
      win[pos++] = (uint8_t)e.value;
      if (pos == (unsigned)WINDOW_SIZE) {
        FlushWindow(WINDOW_SIZE);
        pos = 0;
      }
      continue;
    }
    if (e.op == OP_END) {
      result = 0;
      goto finish;
    }
    unsigned length;
    NEED(e.op);
    length = e.value + (unsigned)(buf & LowBits(e.op));
    DROP(e.op);
    if (!dt) {
      result = 1;
      goto finish;
    }
    DECODE_SLOT(dt, wd, dmask);
    unsigned dist;
    NEED(e.op);
    dist = e.value + (unsigned)(buf & LowBits(e.op));
    DROP(e.op);
    pos = CopyMatch(pos, dist, length);
  }
finish:
  BitBuffer = buf;
  BitCount = cnt;
  WindowPos = pos;
  return result;
}

static int InflateStored() {
  BitWord buf = BitBuffer;
  unsigned cnt = BitCount;
  unsigned pos = WindowPos;
  uint8_t* const win = Window;
  int result = 0;
  unsigned length;
  DROP(cnt & 7);  // to a byte boundary
  NEED(16);
  length = (unsigned)(buf & 0xFFFF);
  DROP(16);
  NEED(16);
  if (length != (~(unsigned)buf & 0xFFFF)) {
    result = 1;
    goto finish;
  }
  DROP(16);
  while (length) {
    if (cnt == 0 && InputCount > 0) {
      // Straight from the input block, as much as it and the Window allow.
      unsigned chunk = length;
      if (chunk > (unsigned)InputCount) chunk = (unsigned)InputCount;
      if (chunk > WINDOW_SIZE - pos) chunk = WINDOW_SIZE - pos;
      memcpy(win + pos, InputCursor, chunk);
      InputCursor += chunk;
      InputCount -= (int32_t)chunk;
      InputCell = InputCursor[-1];
      pos += chunk;
      length -= chunk;
    } else {
      // Whole bytes still in the bit buffer, or a byte that needs a refill.
      NEED(8);
      win[pos++] = (uint8_t)buf;
      DROP(8);
      length--;
    }
    if (pos == (unsigned)WINDOW_SIZE) {
      FlushWindow(WINDOW_SIZE);
      pos = 0;
    }
  }
finish:
  BitBuffer = buf;
  BitCount = cnt;
  WindowPos = pos;
  return result;
}

static int InflateFixed() {
  uint16_t lengths[FIXED_LITERAL_CODES];
  unsigned i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < FIXED_LITERAL_CODES; i++) lengths[i] = 8;
  unsigned wl = FIXED_LITERAL_WIDTH;
  int result = BuildCodeTable(lengths, FIXED_LITERAL_CODES, SIMPLE_LITERALS, LENGTH_BASE,
                              LENGTH_EXTRA, LITERAL_SET, &wl);
  if (result) {
    ReleaseTables(LITERAL_SET);
    return result;
  }
  for (i = 0; i < MAX_DISTANCE_CODES; i++) lengths[i] = 5;
  unsigned wd = FIXED_DISTANCE_WIDTH;
  // Incomplete (30 of 32 patterns), and accepted: codes 30 and 31 decode
  // as invalid.
  result = BuildCodeTable(lengths, MAX_DISTANCE_CODES, 0, DISTANCE_BASE, DISTANCE_EXTRA,
                          DISTANCE_SET, &wd);
  if (result > 1) {
    ReleaseTables(LITERAL_SET);
    return result;
  }
  result = InflateCodes(HeldTables[LITERAL_SET], HeldTables[DISTANCE_SET], wl, wd);
  ReleaseTables(LITERAL_SET);
  ReleaseTables(DISTANCE_SET);
  return result;
}

static int InflateDynamic() {
  BitWord buf = BitBuffer;
  unsigned cnt = BitCount;
  int result = 0;
  uint16_t lengths[LENGTH_LIST_SIZE];
  unsigned literalCodes, distanceCodes, lengthCodes, wc, wl, wd, total, i, previous;
  const CodeEntry* ct;

  NEED(5);
  literalCodes = 257 + (unsigned)(buf & 0x1F);
  DROP(5);
  NEED(5);
  distanceCodes = 1 + (unsigned)(buf & 0x1F);
  DROP(5);
  NEED(4);
  lengthCodes = 4 + (unsigned)(buf & 0xF);
  DROP(4);
  if (literalCodes > MAX_LITERAL_CODES || distanceCodes > MAX_DISTANCE_CODES) {
    result = 1;
    goto finish;
  }
  for (i = 0; i < lengthCodes; i++) {
    NEED(3);
    lengths[CODE_LENGTH_ORDER[i]] = (uint16_t)(buf & 7);
    DROP(3);
  }
  for (; i < CODE_LENGTH_CODES; i++) lengths[CODE_LENGTH_ORDER[i]] = 0;

  wc = CODE_LENGTH_WIDTH;
  result = BuildCodeTable(lengths, CODE_LENGTH_CODES, CODE_LENGTH_CODES, nullptr, nullptr,
                          CODE_LENGTH_SET, &wc);
  if (result) goto finish;
  ct = HeldTables[CODE_LENGTH_SET];

  total = literalCodes + distanceCodes;
  previous = 0;
  for (i = 0; i < total;) {
    NEED(wc);
    if (!ct) {  // every code-length length was 0
      result = 1;
      goto finish;
    }
    CodeEntry e = ct[buf & LowBits(wc)];
    if (e.op == OP_INVALID) {
      result = 1;
      goto finish;
    }
    DROP(e.bits);
    unsigned symbol = e.value;
    unsigned repeat;
    uint16_t fill;
    if (symbol < 16) {
      lengths[i++] = (uint16_t)symbol;
      previous = symbol;
      continue;
    }
    if (symbol == 16) {
      NEED(2);
      repeat = 3 + (unsigned)(buf & 3);
      DROP(2);
      fill = (uint16_t)previous;
    } else if (symbol == 17) {
      NEED(3);
      repeat = 3 + (unsigned)(buf & 7);
      DROP(3);
      fill = 0;
      previous = 0;
    } else {
      NEED(7);
      repeat = 11 + (unsigned)(buf & 0x7F);
      DROP(7);
      fill = 0;
      previous = 0;
    }
    if (i + repeat > total) {
      result = 1;
      goto finish;
    }
    while (repeat--) lengths[i++] = fill;
  }
  ReleaseTables(CODE_LENGTH_SET);
  BitBuffer = buf;
  BitCount = cnt;

  wl = LITERAL_WIDTH;
  result = BuildCodeTable(lengths, literalCodes, SIMPLE_LITERALS, LENGTH_BASE, LENGTH_EXTRA,
                          LITERAL_SET, &wl);
  if (result) {
    ReleaseTables(LITERAL_SET);
    return result;
  }
  wd = DISTANCE_WIDTH;
  result = BuildCodeTable(lengths + literalCodes, distanceCodes, 0, DISTANCE_BASE,
                          DISTANCE_EXTRA, DISTANCE_SET, &wd);
  if (result) {
    ReleaseTables(DISTANCE_SET);
    ReleaseTables(LITERAL_SET);
    return result;
  }
  result = InflateCodes(HeldTables[LITERAL_SET], HeldTables[DISTANCE_SET], wl, wd);
  ReleaseTables(LITERAL_SET);
  ReleaseTables(DISTANCE_SET);
  return result;

finish:
  ReleaseTables(CODE_LENGTH_SET);
  BitBuffer = buf;
  BitCount = cnt;
  return result;
}

static int InflateBlock(int* last) {
  BitWord buf = BitBuffer;
  unsigned cnt = BitCount;
  int result = 0;
  unsigned type;
  NEED(1);
  *last = (int)(buf & 1);
  DROP(1);
  NEED(2);
  type = (unsigned)(buf & 3);
  DROP(2);
  BitBuffer = buf;
  BitCount = cnt;
  switch (type) {
    case 0:
      return InflateStored();
    case 1:
      return InflateFixed();
    case 2:
      return InflateDynamic();
    default:
      return 2;
  }
finish:
  BitBuffer = buf;
  BitCount = cnt;
  return result;
}

int InflateStream() {
  for (int set = 0; set < CODE_SET_COUNT; set++) ReleaseTables((CodeSet)set);
  WindowPos = 0;
  BitBuffer = 0;
  BitCount = 0;
  SubstituteTaken = 0;
  int last = 0;
  do {
    int result = InflateBlock(&last);
    if (result) return result;
  } while (!last);
  FlushWindow(WindowPos);
  return 0;
}

int InflateMemory(const uint8_t* source, int count, uint8_t* destination, int capacity) {
  InputCursor = source;
  InputCount = count;
  OutputCursor = destination;
  OutputLimit = destination + capacity;
  OutputOverrun = 0;
  MemoryMode = 1;
  InflateStream();
  MemoryMode = 0;
  InputCursor = nullptr;
  InputCount = 0;
  if (OutputOverrun) return -1;
  return (int)(OutputCursor - destination);
}
