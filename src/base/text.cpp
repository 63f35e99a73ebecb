// Bounded text operations. The extractor carries no C runtime start-up, so
// these are its own; they are small and used on short texts only.
#include "base/text.h"

int TextLength(const char* text) {
  int n = 0;
  while (text[n]) n++;
  return n;
}

// With no room at all nothing is written and 0 comes back; otherwise the destination is emptied so
// that the append starts at its first byte.
int TextCopy(char* destination, int capacity, const char* source) {
  if (capacity <= 0) return 0;
  destination[0] = 0;
  return TextAppend(destination, capacity, source);
}

// Appends at the destination's current terminator, so it must already hold terminated text within
// capacity. One byte is always kept for the terminator: capacity 4 holding "ab", appending "cd",
// stores "abc" and returns 0.
int TextAppend(char* destination, int capacity, const char* source) {
  int n = TextLength(destination);
  while (*source) {
    if (n + 1 >= capacity) {
      destination[n] = 0;
      return 0;
    }
    destination[n++] = *source++;
  }
  destination[n] = 0;
  return 1;
}

// The loop stops at the first difference or at the end of a; the last comparison then also
// requires b to have ended.
int TextEqual(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

static char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

int TextEqualNoCase(const char* a, const char* b) {
  while (*a && FoldCase(*a) == FoldCase(*b)) a++, b++;
  return FoldCase(*a) == FoldCase(*b);
}

void MemoryCopy(void* destination, const void* source, int count) {
  char* d = static_cast<char*>(destination);
  const char* s = static_cast<const char*>(source);
  while (count-- > 0) *d++ = *s++;
}

int MemoryEqual(const void* a, const void* b, int count) {
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  for (int i = 0; i < count; i++)
    if (p[i] != q[i]) return 0;
  return 1;
}

namespace {

// Put drops characters once only the terminator's byte is left, so formatting keeps reading its
// arguments after a cut.
struct Sink {
  char* out;
  int capacity;
  int length;
  void Put(char c) {
    if (length + 1 < capacity) out[length++] = c;
  }
};

// Digits are gathered lowest first and put out in reverse; the do-while makes zero print as "0".
// Padding goes on the left: 0x1f with width 4 and pad '0' gives "001f".
void PutNumber(Sink& sink, unsigned long value, unsigned base, int width, char pad) {
  char digits[12];
  int n = 0;
  do {
    unsigned d = unsigned(value % base);
    digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
    value /= base;
  } while (value);
  for (; width > n; width--) sink.Put(pad);
  while (n) sink.Put(digits[--n]);
}

}  // namespace

int FormatTextList(char* destination, int capacity, const char* format, va_list arguments) {
  if (capacity <= 0) return 0;
  Sink sink{destination, capacity, 0};
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      sink.Put(*f);
      continue;
    }
    f++;
    char pad = ' ';
    if (*f == '0') pad = '0', f++;
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    // The 'l' is skipped, so %lx reads an unsigned just as %x does.
    if (*f == 'l') f++;
    switch (*f) {
      case 's': {
        const char* s = va_arg(arguments, const char*);
        while (s && *s) sink.Put(*s++);
        break;
      }
      case 'd': {
        int v = va_arg(arguments, int);
        // 0u - unsigned(v) gives INT_MIN's magnitude without signed overflow. The width counts
        // digits only: %05d of -42 gives "-00042".
        unsigned magnitude = v < 0 ? 0u - unsigned(v) : unsigned(v);
        if (v < 0) sink.Put('-');
        PutNumber(sink, magnitude, 10, width, pad);
        break;
      }
      case 'u':
        PutNumber(sink, va_arg(arguments, unsigned), 10, width, pad);
        break;
      case 'x':
        PutNumber(sink, va_arg(arguments, unsigned), 16, width, pad);
        break;
      case 'c':
        sink.Put(char(va_arg(arguments, int)));
        break;
      case '%':
        sink.Put('%');
        break;
      // The format ended right after '%' or its flags; stepping back lets the loop's increment
      // land on the terminator.
      case 0:
        f--;
        break;
      // An unknown conversion is copied as written and takes no argument.
      default:
        sink.Put('%');
        sink.Put(*f);
    }
  }
  destination[sink.length] = 0;
  return sink.length;
}

int FormatText(char* destination, int capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int n = FormatTextList(destination, capacity, format, arguments);
  va_end(arguments);
  return n;
}
