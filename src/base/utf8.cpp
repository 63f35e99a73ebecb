// UTF-8 decoding and encoding for entry names marked UTF-8. The decoder is
// strict: a name either decodes to exactly one sequence of characters or is
// refused, so that no two stored names can come out as the same file name
// and no byte sequence can smuggle a character past the program's checks
// (an overlong "/" is C0 AF, which the checks on the stored bytes would not
// see as a separator).
#include "base/utf8.h"

namespace {
const uint32_t LARGEST = 0x10FFFF;
const uint32_t SURROGATES_FIRST = 0xD800, SURROGATES_LAST = 0xDFFF;
const uint32_t LOW_SURROGATES = 0xDC00;
const uint32_t REPLACEMENT = 0xFFFD;

// The character that starts at *p, or UTF8_INVALID; *p moves past it.
long DecodeOne(const uint8_t** p) {
  uint32_t c = *(*p)++;
  int more;
  uint32_t least;
  if (c < 0x80) return long(c);
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1, least = 0x80, c &= 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2, least = 0x800, c &= 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3, least = 0x10000, c &= 0x07;
  } else {
    return UTF8_INVALID;  // a continuation byte, C0, C1 or F5 to FF
  }
  for (; more > 0; more--) {
    if ((**p & 0xC0) != 0x80) return UTF8_INVALID;  // cut short (the terminator too)
    c = (c << 6) | (*(*p)++ & 0x3F);
  }
  if (c < least || c > LARGEST || (c >= SURROGATES_FIRST && c <= SURROGATES_LAST)) return UTF8_INVALID;
  return long(c);
}
}  // namespace

int Utf8ToWide(const char* text, WideChar* out, int capacity) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int n = 0;
  while (*p) {
    long c = DecodeOne(&p);
    if (c < 0) return UTF8_INVALID;
    int units = c > 0xFFFF ? 2 : 1;
    if (n + units + 1 > capacity) return UTF8_TOO_LONG;
    if (units == 2) {
      c -= 0x10000;
      out[n++] = WideChar(SURROGATES_FIRST | (c >> 10));
      out[n++] = WideChar(LOW_SURROGATES | (c & 0x3FF));
    } else {
      out[n++] = WideChar(c);
    }
  }
  if (n + 1 > capacity) return UTF8_TOO_LONG;
  out[n] = 0;
  return n;
}

int WideToUtf8(const WideChar* text, char* out, int capacity) {
  int n = 0;
  for (const WideChar* p = text; *p; p++) {
    uint32_t c = *p;
    if (c >= SURROGATES_FIRST && c < LOW_SURROGATES && p[1] >= LOW_SURROGATES && p[1] <= SURROGATES_LAST) {
      c = 0x10000 + ((c - SURROGATES_FIRST) << 10) + (p[1] - LOW_SURROGATES);
      p++;
    } else if (c >= SURROGATES_FIRST && c <= SURROGATES_LAST) {
      c = REPLACEMENT;
    }
    uint8_t bytes[4];
    int count;
    if (c < 0x80) {
      bytes[0] = uint8_t(c), count = 1;
    } else if (c < 0x800) {
      bytes[0] = uint8_t(0xC0 | (c >> 6)), count = 2;
    } else if (c < 0x10000) {
      bytes[0] = uint8_t(0xE0 | (c >> 12)), count = 3;
    } else {
      bytes[0] = uint8_t(0xF0 | (c >> 18)), count = 4;
    }
    for (int i = 1; i < count; i++) bytes[i] = uint8_t(0x80 | ((c >> (6 * (count - 1 - i))) & 0x3F));
    if (n + count + 1 > capacity) return UTF8_TOO_LONG;
    for (int i = 0; i < count; i++) out[n++] = char(bytes[i]);
  }
  if (n + 1 > capacity) return UTF8_TOO_LONG;
  out[n] = '\0';
  return n;
}
