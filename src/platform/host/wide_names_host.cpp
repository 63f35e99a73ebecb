// The seam's wide-name calls on the host: a UTF-16 path becomes the UTF-8
// bytes that Linux file names are (as Wine stores them) and goes through the
// same path mapping as an ANSI one, which takes it as it is. The host takes
// ANSI text as Latin-1.
#include <string.h>
#include <wctype.h>

#include <string>

#include "platform/host/host_state.h"
#include "platform/platform.h"

namespace {
// Marks the path of the call in hand as UTF-8 for the mapping.
struct Utf8Path {
  Utf8Path() { host_backend::State().pathsInUtf8 = true; }
  ~Utf8Path() { host_backend::State().pathsInUtf8 = false; }
};

const int HOST_PATH_CAPACITY = 4 * 260;

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, as Wine writes it.
void ToHostName(const WideChar* text, char* out) {
  std::string name;
  for (const WideChar* p = text; *p && name.size() < size_t(HOST_PATH_CAPACITY - 5); p++) {
    unsigned long c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    host_backend::AppendUtf8(name, c);
  }
  memcpy(out, name.c_str(), name.size() + 1);
}
}  // namespace

int SysAnsiToWide(const char* text, WideChar* out, int capacity) {
  int n = 0;
  for (; text[n]; n++) {
    if (n + 1 >= capacity) return -1;
    out[n] = WideChar(static_cast<unsigned char>(text[n]));
  }
  if (capacity < 1) return -1;
  out[n] = 0;
  return n;
}

void SysWideToAnsi(const WideChar* text, char* out, int capacity) {
  if (capacity <= 0) return;
  int n = 0;
  for (; text[n] && n + 1 < capacity; n++) out[n] = text[n] < 0x100 ? char(text[n]) : '?';
  out[n] = '\0';
}

// Unicode's simple upper-case mapping (the C.UTF-8 locale's), one unit at
// a time; surrogates stay as they are.
void SysUpperWide(WideChar* text, int length) {
  const locale_t unicode = host_backend::UnicodeLocale();
  for (int i = 0; i < length && unicode; i++) {
    if (text[i] < 0xD800 || text[i] > 0xDFFF) text[i] = WideChar(towupper_l(wint_t(text[i]), unicode));
  }
}

int SysFindFirstWide(const WideChar* path, unsigned* attributes) {
  char name[HOST_PATH_CAPACITY];
  ToHostName(path, name);
  Utf8Path utf8;
  return SysFindFirst(name, nullptr, attributes);
}

int SysMakeFolderWide(const WideChar* path) {
  char name[HOST_PATH_CAPACITY];
  ToHostName(path, name);
  Utf8Path utf8;
  return SysMakeFolder(name);
}

FileHandle SysCreateWide(const WideChar* path) {
  char name[HOST_PATH_CAPACITY];
  ToHostName(path, name);
  Utf8Path utf8;
  return SysCreate(name);
}

FileHandle SysCreateNewWide(const WideChar* path) {
  char name[HOST_PATH_CAPACITY];
  ToHostName(path, name);
  Utf8Path utf8;
  return SysCreateNew(name);
}

int SysReplaceFileWide(const WideChar* from, const WideChar* to) {
  char source[HOST_PATH_CAPACITY], target[HOST_PATH_CAPACITY];
  ToHostName(from, source);
  ToHostName(to, target);
  Utf8Path utf8;
  return SysReplaceFile(source, target);
}

int SysDeleteFileWide(const WideChar* path) {
  char name[HOST_PATH_CAPACITY];
  ToHostName(path, name);
  Utf8Path utf8;
  return SysDeleteFile(name);
}
