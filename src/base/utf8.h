// UTF-8, as a Zip archive stores an entry name whose general-purpose bit 11
// is set (APPNOTE 4.4.4 and appendix D), and UTF-16, as the wide Windows
// calls take names.
#pragma once

#include "platform/platform.h"

const int UTF8_INVALID = -1;   // not well-formed UTF-8
const int UTF8_TOO_LONG = -2;  // does not fit the output

// Decodes zero-terminated UTF-8 into UTF-16, terminator included, storing at
// most capacity units. Returns the number of units before the terminator.
// Strict (RFC 3629): an overlong form, a surrogate, a value above U+10FFFF,
// a byte that cannot start a character and a character cut short are all
// UTF8_INVALID, never replaced or passed through.
int Utf8ToWide(const char* text, WideChar* out, int capacity);

// Encodes zero-terminated UTF-16 as UTF-8 (an unpaired surrogate becomes
// U+FFFD). Returns the length stored before the terminator, or
// UTF8_TOO_LONG.
int WideToUtf8(const WideChar* text, char* out, int capacity);
