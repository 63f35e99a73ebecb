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
//    would there (inflate_tables.cpp builds them).
//
// Every bound the decoder puts on what a stream says (header fields, code
// lengths, repeats, symbols without meaning, a stream that runs off its
// input) is checked by REFUSE_UNLESS and nothing else, so the bounds can be
// audited by searching for that one name.
//
// Why it is fast all the same:
//  - the tables of one code set are one heap block of 4-byte slots, and a
//    sub-table is found by an offset from the primary table; a slot is read
//    as one word whose low byte is the bit count it consumes;
//  - while the current input block holds plenty of bytes and the Window has
//    room for a whole round, the fast loop (InflateFast) works on local
//    copies of the bit state and the cursor, refills its bit buffer a
//    machine word at a time straight from the input block, and copies
//    matches in words. Bytes it takes ahead from the current block are ones
//    the byte-at-a-time reader would take later anyway, and never trigger a
//    refill, so nothing the rest of the program sees changes;
//  - near the end of an input block or of the Window the careful path
//    (InflateSymbol) takes over, one symbol at a time with byte-at-a-time
//    input, and hands the Window on when it fills.
#include "engine/inflate.h"

#include <assert.h>
#include <stddef.h>
#include <string.h>

#include "engine/inflate_tables.h"
#include "engine/input_stage.h"
#include "engine/output_stage.h"
#include "engine/speed_build.h"

// Block results.
const int INVALID_DATA = 1;  // a bound of the format broken, or a symbol without meaning
const int MALFORMED = 2;     // block type 3, or an over-subscribed code
static_assert(CODE_INCOMPLETE == INVALID_DATA && CODE_OVERSUBSCRIBED == MALFORMED,
              "a refused code gives the result its build reports");
// The fast loop and a careful symbol: the block goes on.
const int KEEP_GOING = -1;

// The one form of every check on what the stream says: when the condition
// does not hold, the block operation ends with the given result. Each
// operation that uses it declares "int result" and a label "finish" that
// writes its state back and releases what it holds.
#define REFUSE_UNLESS(condition, failure) \
  do {                                    \
    if (!(condition)) {                   \
      result = (failure);                 \
      goto finish;                        \
    }                                     \
  } while (0)

const unsigned MAX_LITERAL_CODES = 286;
const unsigned MAX_DISTANCE_CODES = 30;
const unsigned FIXED_LITERAL_CODES = MAX_CODE_SYMBOLS;
const unsigned SIMPLE_LITERALS = 257;  // 0..255 and end of block
const unsigned CODE_LENGTH_CODES = 19;
const unsigned LENGTH_LIST_SIZE = MAX_LITERAL_CODES + MAX_DISTANCE_CODES;
const unsigned LITERAL_WIDTH = 9;
const unsigned DISTANCE_WIDTH = 6;
const unsigned FIXED_LITERAL_WIDTH = 7;
const unsigned FIXED_DISTANCE_WIDTH = 5;
const unsigned CODE_LENGTH_WIDTH = 7;
const unsigned MAX_MATCH = 258;           // RFC 1951, 3.2.5
const unsigned MAX_LENGTH_EXTRA = 5;      // extra bits of a length
const unsigned MAX_DISTANCE_EXTRA = 13;   // extra bits of a distance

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

// ---- The fast loop's limits ------------------------------------------------------
// A refill of the fast loop loads a whole word at the input cursor and
// moves the cursor by the whole bytes the buffer had room for, at most a
// word less one byte; the buffer then holds at least REFILL_LEAST bits.
const unsigned REFILL_LEAST = BITWORD_BITS - 8;
const unsigned REFILL_MOST_BYTES = sizeof(BitWord) - 1;
// The bits one round takes: a literal/length code with its extra bits, then
// a distance code with its extra bits.
const unsigned LENGTH_BITS = MAX_CODE_LENGTH + MAX_LENGTH_EXTRA;
const unsigned DISTANCE_BITS = MAX_CODE_LENGTH + MAX_DISTANCE_EXTRA;
// With 64 bits one refill carries a whole match; with 32, the round may
// refill again before the distance code and before its extra bits, where
// fewer bits are held than they can take (a test and a branch are cheaper
// there than a refill: measured, 9% fewer instructions in a decode).
const bool REFILL_PER_MATCH = REFILL_LEAST >= LENGTH_BITS + DISTANCE_BITS;
static_assert(REFILL_LEAST >= LENGTH_BITS && REFILL_LEAST >= MAX_CODE_LENGTH,
              "one refill carries each part of a round");
const unsigned ROUND_REFILLS = REFILL_PER_MATCH ? 1 : 3;  // at most
// The input the loop needs at the top of a round: before the next check
// come the round's refills and, on entry, the one before the first round;
// the last of them loads a word at most ROUND_REFILLS times
// REFILL_MOST_BYTES past the position checked.
const int32_t FAST_INPUT_MARGIN = (int32_t)(ROUND_REFILLS * REFILL_MOST_BYTES + sizeof(BitWord));
// The Window room it needs: one round writes at most MAX_MATCH bytes (a
// match, or the literals of one bit buffer, each at least a bit long), so
// the Window never fills inside the loop, and a match's word copy stays
// inside the allocation.
const unsigned FAST_WINDOW_LIMIT = WINDOW_SIZE - MAX_MATCH;
static_assert(BITWORD_BITS <= MAX_MATCH, "one bit buffer of literals fits a round's room");
static_assert(FAST_WINDOW_LIMIT - 1 + MAX_MATCH + COPY_WORD <= (unsigned)WINDOW_ALLOCATION,
              "a fast round's copies stay inside the Window's allocation");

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

static void ReleaseTables(CodeSet set) {
  FreeCodeTables(HeldTables[set]);
  HeldTables[set] = nullptr;
}

// ---- Bit input: the careful path -------------------------------------------
// Each block operation keeps the bit state in locals buf/cnt and uses:
//   NEED(n)  make at least n (<= 16) bits available, pulling whole bytes one
//            at a time from the InputStage; a stream that would need a
//            second substitute byte is refused with result 1;
//   DROP(n)  consume n bits.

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

// Pulls bytes until at least n bits are held; 0 as PullByte.
static inline int PullBits(BitWord& buf, unsigned& cnt, unsigned n) {
  while (cnt < n)
    if (!PullByte(buf, cnt)) return 0;
  return 1;
}

#define NEED(n) REFUSE_UNLESS(PullBits(buf, cnt, (n)), INVALID_DATA)
#define DROP(n)       \
  do {                \
    buf >>= (n);      \
    cnt -= (n);       \
  } while (0)

// A helper of the fast loop that must be part of it, where the extractor's
// size-first build would otherwise make it a call: a call would take the bit
// buffer out of its register.
#define FAST_LOOP_PART inline __attribute__((always_inline))
// The fast loop itself is built apart from the rest of the decoder, as
// measured on the 32-bit extractor's code:
//  - it stays a function of its own (noinline), though called once: merged
//    into its caller it would share the few registers with the careful
//    path, and it ran about 5% slower so;
//  - it is built for speed (BUILT_FOR_SPEED), some 10% faster than at the
//    engine's size-first level; alignment padding there cost about 90
//    bytes for no speed. The whole engine at that level would cost far
//    more of the stub.
#define FAST_LOOP_BUILD __attribute__((noinline)) BUILT_FOR_SPEED

// Both paths read a slot as one 32-bit word, which the compiler keeps in a
// register (a slot as a struct of fields ended up on the stack in the
// 32-bit build, some 10% of the fast loop's time).
typedef uint32_t SlotWord;
static_assert(offsetof(CodeEntry, bits) == 0 && offsetof(CodeEntry, op) == 1 &&
                  offsetof(CodeEntry, value) == 2,
              "a slot word holds bits, op and value from its low byte up");
static FAST_LOOP_PART SlotWord Slot(const CodeEntry* t, BitWord i) {
  SlotWord w;
  memcpy(&w, t + i, sizeof w);  // little-endian machines only, as both targets are
  return w;
}
static FAST_LOOP_PART unsigned SlotBits(SlotWord w) { return w & 0xFF; }
static FAST_LOOP_PART unsigned SlotOp(SlotWord w) { return (w >> 8) & 0xFF; }
static FAST_LOOP_PART unsigned SlotValue(SlotWord w) { return w >> 16; }

static const SlotWord NO_CODE = (SlotWord)OP_INVALID << 8;

// The one walk from a primary slot to the slot of the code itself: follows
// e's links down the sub-tables of t and drops the code's bits. Each level
// reads the bits it is indexed by; PULL pulls them from the InputStage as
// they are needed (the careful path), otherwise the caller holds every bit
// a code can take (the fast loop). An OP_INVALID slot comes back for a
// pattern of no symbol and, when pulling, for a stream that has run off its
// input; the caller refuses either.
template <bool PULL>
static FAST_LOOP_PART SlotWord ResolveCode(const CodeEntry* t, SlotWord e, BitWord& buf,
                                           unsigned& cnt) {
  while (SlotOp(e) > OP_LITERAL) {
    if (SlotOp(e) == OP_INVALID) return e;
    unsigned width = SlotOp(e) - OP_LITERAL;
    buf >>= SlotBits(e);
    cnt -= SlotBits(e);
    if (PULL && !PullBits(buf, cnt, width)) return NO_CODE;
    e = Slot(t, SlotValue(e) + (buf & LowBits(width)));
  }
  buf >>= SlotBits(e);
  cnt -= SlotBits(e);
  return e;
}

// The careful path's lookup in table t of primary width w.
static SlotWord DecodeCarefully(const CodeEntry* t, unsigned w, BitWord& buf, unsigned& cnt) {
  if (!PullBits(buf, cnt, w)) return NO_CODE;
  return ResolveCode<true>(t, Slot(t, buf & LowBits(w)), buf, cnt);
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
// gap is how far src lies behind dst (or any value of COPY_WORD or more when
// the two do not overlap). Whole words are copied, so the last one may run
// past dst + len; the COPY_WORD bytes there may still hold the Window's
// previous round, which a later distance may read, so they are saved first
// and put back. Needs COPY_WORD bytes of room behind dst + len, and src
// readable as far.
static inline void CopyForward(uint8_t* dst, const uint8_t* src, unsigned len, unsigned gap) {
  if (gap >= (unsigned)COPY_WORD) {
    // A copy word is moved as machine words, which stay in registers (a
    // 64-bit value in the 32-bit build would pass through the stack).
    const unsigned PARTS = COPY_WORD / sizeof(size_t);
    static_assert(PARTS * sizeof(size_t) == COPY_WORD, "a copy word is whole machine words");
    size_t saved[PARTS];
    memcpy(saved, dst + len, COPY_WORD);
    unsigned i = 0;
    do {  // each word reads only bytes already final: gap >= COPY_WORD
      for (unsigned k = 0; k < PARTS; k++) {
        size_t v;
        memcpy(&v, src + i + k * sizeof v, sizeof v);
        memcpy(dst + i + k * sizeof v, &v, sizeof v);
      }
      i += COPY_WORD;
    } while (i < len);
    memcpy(dst + len, saved, COPY_WORD);
  } else if (gap == 1) {
    memset(dst, src[0], len);
  } else {
    for (unsigned i = 0; i < len; i++) dst[i] = src[i];
  }
}

// The fast loop: decodes whole rounds (a run of literals, or one match, or
// the end of the block) with the tables lt and dt (widths wl and wd) while
// the input block and the Window have room for the next round.
//
// Entry conditions, which the caller checks:
//  - InputCount >= FAST_INPUT_MARGIN: every word the next round loads lies
//    inside the input block, so the loop reads only bytes the InputStage
//    has delivered and never asks it for more;
//  - WindowPos < FAST_WINDOW_LIMIT: the round's output ends before the
//    Window's last byte, so the Window is never handed on inside the loop
//    and a word copy's spill stays inside the allocation;
//  - lt is not null (dt may be: a match then refuses the block);
//  - wl <= LITERAL_WIDTH: no width asked for is wider, and a build only
//    narrows it, so LITERAL_WIDTH held bits always cover a primary lookup.
// The loop checks the first two again after each round and returns
// KEEP_GOING when one fails; at the end of the block it returns 0, and on
// invalid data INVALID_DATA. The bit state (bitBuffer, bitCount), the Window
// position and the input cursor are written back in every case; bits loaded
// ahead stay in the bit buffer.
// Built apart from the rest of the decoder (FAST_LOOP_BUILD).
static FAST_LOOP_BUILD int InflateFast(const CodeEntry* lt, const CodeEntry* dt, unsigned wl,
                                       unsigned wd, BitWord& bitBuffer, unsigned& bitCount,
                                       unsigned& windowPos) {
  BitWord buf = bitBuffer;
  unsigned cnt = bitCount;
  uint8_t* const win = Window;
  uint8_t* out = win + windowPos;
  const uint8_t* in = InputCursor;
  const uint8_t* const inStart = in;
  const uint8_t* const inLimit = in + InputCount - FAST_INPUT_MARGIN;
  const BitWord lmask = LowBits(wl);
  const BitWord dmask = LowBits(wd);
  int result = KEEP_GOING;
  SlotWord e;
  assert(InputCount >= FAST_INPUT_MARGIN && windowPos < FAST_WINDOW_LIMIT && lt);
  assert(wl <= LITERAL_WIDTH);
  // A refill takes the bytes the buffer has room for: with cnt below
  // BITWORD_BITS that is (BITWORD_BITS - 1 - cnt) / 8, written so that it
  // needs cnt alone.
#define REFILL()                                          \
  do {                                                    \
    assert(in + sizeof(BitWord) <= inStart + InputCount); \
    buf |= LoadWord(in) << cnt;                           \
    in += REFILL_MOST_BYTES - (cnt >> 3);                 \
    cnt |= REFILL_LEAST;                                  \
  } while (0)
  // Each round starts with a full bit buffer and the primary slot of its
  // first symbol already loaded: the next lookup is started before the
  // current match is copied, so the two overlap.
  REFILL();
  e = Slot(lt, buf & lmask);
  do {
    if (SlotOp(e) == OP_LITERAL) {
      // A run of literals while the buffer holds a whole primary lookup (a
      // literal found there is never longer than the lookup). Either way
      // out, the round after it starts with a full buffer and its slot.
      for (;;) {
        DROP(SlotBits(e));
        *out++ = (uint8_t)SlotValue(e);
        if (cnt < LITERAL_WIDTH) {
          REFILL();
          e = Slot(lt, buf & lmask);
          break;
        }
        e = Slot(lt, buf & lmask);
        if (SlotOp(e) != OP_LITERAL) {
          REFILL();  // the slot stays valid: a refill only adds bits above
          break;
        }
      }
      continue;
    }
    e = ResolveCode<false>(lt, e, buf, cnt);
    if (SlotOp(e) == OP_LITERAL) {
      *out++ = (uint8_t)SlotValue(e);
      REFILL();
      e = Slot(lt, buf & lmask);
      continue;
    }
    REFUSE_UNLESS(SlotOp(e) != OP_INVALID, INVALID_DATA);
    if (SlotOp(e) == OP_END) {
      result = 0;
      goto finish;
    }
    unsigned length = SlotValue(e) + (unsigned)(buf & LowBits(SlotOp(e)));
    DROP(SlotOp(e));
    REFUSE_UNLESS(dt != nullptr, INVALID_DATA);  // no distance code
    if (!REFILL_PER_MATCH && cnt < MAX_CODE_LENGTH) REFILL();
    e = ResolveCode<false>(dt, Slot(dt, buf & dmask), buf, cnt);
    REFUSE_UNLESS(SlotOp(e) != OP_INVALID, INVALID_DATA);
    if (!REFILL_PER_MATCH && cnt < SlotOp(e)) REFILL();
    unsigned dist = SlotValue(e) + (unsigned)(buf & LowBits(SlotOp(e)));
    DROP(SlotOp(e));
    assert(cnt < BITWORD_BITS);  // no part of the round took more bits than were held
    REFILL();
    e = Slot(lt, buf & lmask);  // the next symbol's slot, loaded during the copy
    unsigned pos = (unsigned)(out - win);
    if (dist <= pos) {
      CopyForward(out, out - dist, length, dist);
      out += length;
    } else {
      // From the Window's previous round, behind the current position.
      unsigned src = pos + WINDOW_SIZE - dist;
      if (src + length <= (unsigned)WINDOW_SIZE && WINDOW_SIZE - dist >= length) {
        CopyForward(out, win + src, length, MAX_MATCH);
        out += length;
      } else {
        out = win + CopyMatch(pos, dist, length);  // cannot reach the Window's end here
      }
    }
  } while (in <= inLimit && out < win + FAST_WINDOW_LIMIT);
#undef REFILL
finish:
  InputCount -= (int32_t)(in - inStart);
  InputCursor = in;
  if (in != inStart) InputCell = in[-1];
  bitBuffer = buf & LowBits(cnt);
  bitCount = cnt;
  windowPos = (unsigned)(out - win);
  return result;
}

// The careful path: one symbol with the tables lt and dt (widths wl and
// wd), bytes pulled one at a time as needed, the Window handed on when it
// fills. Works on the caller's bit state (buf, cnt) and Window position.
// Returns KEEP_GOING, or 0 at the end of the block, or the refusal.
static int InflateSymbol(const CodeEntry* lt, const CodeEntry* dt, unsigned wl, unsigned wd,
                         BitWord& buf, unsigned& cnt, unsigned& pos) {
  int result = KEEP_GOING;
  unsigned length, dist;
  SlotWord e = DecodeCarefully(lt, wl, buf, cnt);
  REFUSE_UNLESS(SlotOp(e) != OP_INVALID, INVALID_DATA);
  if (SlotOp(e) == OP_LITERAL) {
    Window[pos++] = (uint8_t)SlotValue(e);
    if (pos == (unsigned)WINDOW_SIZE) {
      FlushWindow(WINDOW_SIZE);
      pos = 0;
    }
    goto finish;
  }
  if (SlotOp(e) == OP_END) {
    result = 0;
    goto finish;
  }
  NEED(SlotOp(e));
  length = SlotValue(e) + (unsigned)(buf & LowBits(SlotOp(e)));
  DROP(SlotOp(e));
  REFUSE_UNLESS(dt != nullptr, INVALID_DATA);  // no distance code
  e = DecodeCarefully(dt, wd, buf, cnt);
  REFUSE_UNLESS(SlotOp(e) != OP_INVALID, INVALID_DATA);
  NEED(SlotOp(e));
  dist = SlotValue(e) + (unsigned)(buf & LowBits(SlotOp(e)));
  DROP(SlotOp(e));
  pos = CopyMatch(pos, dist, length);
finish:
  return result;
}

// Decodes symbols with the tables lt (width wl) and dt (width wd) until the
// end-of-block code: the fast loop wherever its entry conditions hold, the
// careful path elsewhere. Either table may be null: its code set was empty.
static int InflateCodes(const CodeEntry* lt, const CodeEntry* dt, unsigned wl, unsigned wd) {
  BitWord buf = BitBuffer;
  unsigned cnt = BitCount;
  unsigned pos = WindowPos;
  int result;
  REFUSE_UNLESS(lt != nullptr, INVALID_DATA);  // no literal/length code: nothing can be decoded
  do {
    if (InputCount >= FAST_INPUT_MARGIN && pos < FAST_WINDOW_LIMIT)
      result = InflateFast(lt, dt, wl, wd, buf, cnt, pos);
    else
      result = InflateSymbol(lt, dt, wl, wd, buf, cnt, pos);
  } while (result == KEEP_GOING);
finish:
  BitBuffer = buf;
  BitCount = cnt;
  WindowPos = pos;
  return result;
}

// Builds the literal/length and distance codes from their lengths, decodes
// the block's symbols with them, and releases them. A code must be
// complete; only the fixed distance code is not (30 of 32 five-bit
// patterns), and its codes 30 and 31 then decode as invalid.
static int InflateWithCodes(const uint16_t* literalLengths, unsigned literals, unsigned wl,
                            const uint16_t* distanceLengths, unsigned distances, unsigned wd,
                            int fixedCodes) {
  int result = BuildCodeTable(literalLengths, literals, SIMPLE_LITERALS, LENGTH_BASE, LENGTH_EXTRA,
                              &HeldTables[LITERAL_SET], &wl);
  REFUSE_UNLESS(result == CODE_COMPLETE, result);  // incomplete or over-subscribed
  result = BuildCodeTable(distanceLengths, distances, 0, DISTANCE_BASE, DISTANCE_EXTRA,
                          &HeldTables[DISTANCE_SET], &wd);
  REFUSE_UNLESS(result == CODE_COMPLETE || (fixedCodes && result == CODE_INCOMPLETE), result);
  result = InflateCodes(HeldTables[LITERAL_SET], HeldTables[DISTANCE_SET], wl, wd);
finish:
  ReleaseTables(LITERAL_SET);
  ReleaseTables(DISTANCE_SET);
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
  REFUSE_UNLESS(length == (~(unsigned)buf & 0xFFFF), INVALID_DATA);  // LEN against NLEN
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

// RFC 1951, 3.2.6.
static int InflateFixed() {
  uint16_t lengths[FIXED_LITERAL_CODES];
  uint16_t distanceLengths[MAX_DISTANCE_CODES];
  unsigned i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < FIXED_LITERAL_CODES; i++) lengths[i] = 8;
  for (i = 0; i < MAX_DISTANCE_CODES; i++) distanceLengths[i] = 5;
  return InflateWithCodes(lengths, FIXED_LITERAL_CODES, FIXED_LITERAL_WIDTH, distanceLengths,
                          MAX_DISTANCE_CODES, FIXED_DISTANCE_WIDTH, 1);
}

// Reads a dynamic block's header and its code lengths (RFC 1951, 3.2.7):
// the counts into *literals and *distances, the lengths into lengths.
static int ReadCodeLengths(uint16_t* lengths, unsigned* literals, unsigned* distances) {
  BitWord buf = BitBuffer;
  unsigned cnt = BitCount;
  int result = 0;
  unsigned lengthCodes, wc, total, i, previous;
  const CodeEntry* ct;

  NEED(5);
  *literals = 257 + (unsigned)(buf & 0x1F);
  DROP(5);
  NEED(5);
  *distances = 1 + (unsigned)(buf & 0x1F);
  DROP(5);
  NEED(4);
  lengthCodes = 4 + (unsigned)(buf & 0xF);
  DROP(4);
  REFUSE_UNLESS(*literals <= MAX_LITERAL_CODES && *distances <= MAX_DISTANCE_CODES, INVALID_DATA);
  for (i = 0; i < lengthCodes; i++) {
    NEED(3);
    lengths[CODE_LENGTH_ORDER[i]] = (uint16_t)(buf & 7);
    DROP(3);
  }
  for (; i < CODE_LENGTH_CODES; i++) lengths[CODE_LENGTH_ORDER[i]] = 0;

  wc = CODE_LENGTH_WIDTH;
  result = BuildCodeTable(lengths, CODE_LENGTH_CODES, CODE_LENGTH_CODES, nullptr, nullptr,
                          &HeldTables[CODE_LENGTH_SET], &wc);
  REFUSE_UNLESS(result == CODE_COMPLETE, result);  // incomplete or over-subscribed
  ct = HeldTables[CODE_LENGTH_SET];
  REFUSE_UNLESS(ct != nullptr, INVALID_DATA);  // every code-length length was 0

  total = *literals + *distances;
  previous = 0;
  for (i = 0; i < total;) {
    SlotWord e = DecodeCarefully(ct, wc, buf, cnt);
    REFUSE_UNLESS(SlotOp(e) != OP_INVALID, INVALID_DATA);
    unsigned symbol = SlotValue(e);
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
    REFUSE_UNLESS(i + repeat <= total, INVALID_DATA);  // a repeat past the lengths announced
    while (repeat--) lengths[i++] = fill;
  }
finish:
  ReleaseTables(CODE_LENGTH_SET);
  BitBuffer = buf;
  BitCount = cnt;
  return result;
}

static int InflateDynamic() {
  uint16_t lengths[LENGTH_LIST_SIZE];
  unsigned literals, distances;
  int result = ReadCodeLengths(lengths, &literals, &distances);
  if (result) return result;
  return InflateWithCodes(lengths, literals, LITERAL_WIDTH, lengths + literals, distances,
                          DISTANCE_WIDTH, 0);
}

static int InflateBlock(int* last) {
  BitWord buf = BitBuffer;
  unsigned cnt = BitCount;
  int result = 0;
  unsigned type = 0;
  NEED(1);
  *last = (int)(buf & 1);
  DROP(1);
  NEED(2);
  type = (unsigned)(buf & 3);
  DROP(2);
  REFUSE_UNLESS(type != 3, MALFORMED);  // a reserved block type
finish:
  BitBuffer = buf;
  BitCount = cnt;
  if (result) return result;
  if (type == 0) return InflateStored();
  return type == 1 ? InflateFixed() : InflateDynamic();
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
