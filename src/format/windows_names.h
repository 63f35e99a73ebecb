// What Windows makes of one component of a file name, as rules the
// extractor and the builder share: the separators that end a component,
// the names that open a device instead of a file, and the bytes and endings
// a file name cannot have. Header-only and free of platform calls, so that
// both sides read the same rule.
//
// A name is taken as the bytes the extractor hands to the ANSI file calls.
// Windows turns them into Unicode through the user's code page before it
// looks at them, which the extractor cannot know: where the code page
// matters (the superscript digits), the rules take the byte of code page
// 1252 and the UTF-8 sequence (code page 65001) alike.
#pragma once

namespace windows_name_detail {

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

// length bytes of text, letters compared without regard to case, against
// the upper-case word.
inline int SameWord(const char* text, const char* word, int length) {
  for (int i = 0; i < length; i++) {
    if (UpperAscii(text[i]) != word[i]) return 0;
  }
  return 1;
}

// The number of bytes of a port digit at text (at most available bytes):
// '0'-'9', or the superscript one, two or three (0xB9, 0xB2, 0xB3 in code
// page 1252, C2 B9, C2 B2, C2 B3 in UTF-8); 0 when there is none.
inline int PortDigitLength(const char* text, int available) {
  unsigned char c = (unsigned char)text[0];
  if (c >= '0' && c <= '9') return 1;
  int at = 0;
  if (c == 0xC2 && available >= 2) {
    at = 1;
    c = (unsigned char)text[1];
  }
  return (c == 0xB9 || c == 0xB2 || c == 0xB3) ? at + 1 : 0;
}

}  // namespace windows_name_detail

// 1 for either separator of a Windows path, '\' or '/': Windows takes both,
// and so do the extractor and the builder in stored names.
inline int IsSeparator(char c) { return c == '\\' || c == '/'; }

// 1 when a path component of length bytes opens a device in any folder:
// CON, PRN, AUX, NUL, COM and LPT with one port digit (0-9 and the
// superscripts 1-3), CONIN$, CONOUT$ and CLOCK$, in any letter case. Windows
// reads only the base name: the part before the first dot, with the blanks
// in front of that dot (or at the end) dropped, so "nul.txt", "Com1 .log"
// and "CON. ." name devices too.
inline int NamesWindowsDevice(const char* component, int length) {
  using namespace windows_name_detail;
  int base = 0;
  while (base < length && component[base] != '.') base++;
  while (base > 0 && component[base - 1] == ' ') base--;
  if (base >= 4 && base <= 5 && (SameWord(component, "COM", 3) || SameWord(component, "LPT", 3))) {
    return PortDigitLength(component + 3, base - 3) == base - 3;
  }
  // Each word behind its length.
  static const char devices[] = "\3CON\3PRN\3AUX\3NUL\6CONIN$\7CONOUT$\6CLOCK$";
  for (const char* device = devices; *device; device += 1 + *device) {
    if (*device == base && SameWord(component, device + 1, base)) return 1;
  }
  return 0;
}

// 1 for a byte that no Windows file name holds: the control characters and
// " * : < > ? |. The separators '\' and '/' are not counted here.
inline int IsForbiddenInWindowsName(char c) {
  unsigned char u = (unsigned char)c;
  if (u < 0x20) return 1;
  for (const char* f = "\"*:<>?|"; *f; f++) {
    if (c == *f) return 1;
  }
  return 0;
}

// 1 when Windows would drop the end of the component: it removes trailing
// dots and blanks from every component it creates, so "x." and "x " are
// made as "x".
inline int EndsWithDotOrBlank(const char* component, int length) {
  return length > 0 && (component[length - 1] == '.' || component[length - 1] == ' ');
}
