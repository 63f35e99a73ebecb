// Zero-terminated 8-bit text in fixed-size buffers. Every operation that
// stores takes the capacity of its destination (terminator included) and
// never writes past it: text that does not fit is cut.
#pragma once

#include <stdarg.h>

int TextLength(const char* text);
// Copies source into destination; returns 1 when it fitted whole, 0 when cut.
int TextCopy(char* destination, int capacity, const char* source);
int TextAppend(char* destination, int capacity, const char* source);
int TextEqual(const char* a, const char* b);
int TextEqualNoCase(const char* a, const char* b);  // ASCII letters fold
void MemoryCopy(void* destination, const void* source, int count);
int MemoryEqual(const void* a, const void* b, int count);

// wsprintf-style formatting into a bounded buffer. Conversions: %s, %d, %u,
// %x and %lx (with an optional zero flag and width, as in %08lx), %c, %%.
// Returns the length stored; output that does not fit is cut.
int FormatText(char* destination, int capacity, const char* format, ...);
int FormatTextList(char* destination, int capacity, const char* format, va_list arguments);
