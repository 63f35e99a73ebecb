// Rewriting the reserved fields of the template's manifest and version
// information. See resource_fields.h.
//
// The manifest's execution level is written as level="asInvoker" followed by
// blanks up to the length of level="requireAdministrator" (blanks between
// attributes are plain XML), so either level fits the same bytes.
//
// In the version information every value is a String block: WORD length,
// WORD value length in UTF-16 units, WORD type (1: text), the key as
// zero-terminated UTF-16, padding to 4 bytes, then the value. The template's
// ProductName and ProductVersion values are padded with zero characters to a
// fixed capacity that the value length records; readers stop at the first
// zero, so a shorter text is written followed by zeros.
#include "resource_fields.h"

#include <iconv.h>
#include <string.h>

#include <algorithm>

#include "build_error.h"
#include "bytes.h"

namespace {

const std::string INVOKER_LEVEL = "level=\"asInvoker\"           ";
const std::string ADMIN_LEVEL = "level=\"requireAdministrator\"";
static_assert(sizeof "level=\"asInvoker\"           " == sizeof "level=\"requireAdministrator\"");

const size_t STRING_HEADER_SIZE = 6;  // length, value length, type
const uint16_t TYPE_TEXT = 1;
const uint8_t FIXED_INFO_SIGNATURE[4] = {0xBD, 0x04, 0xEF, 0xFE};  // 0xFEEF04BD
const size_t PRODUCT_VERSION_MS_AT = 16;                            // in VS_FIXEDFILEINFO
const size_t PRODUCT_VERSION_LS_AT = 20;

// Offset of the only occurrence of needle in image; NO_FIELD when it is not
// there, AMBIGUOUS when it is there more than once.
const size_t NO_FIELD = size_t(-1);
const size_t AMBIGUOUS = size_t(-2);

size_t FindOnce(const std::vector<uint8_t>& image, const std::vector<uint8_t>& needle) {
  auto first = std::search(image.begin(), image.end(), needle.begin(), needle.end());
  if (first == image.end()) return NO_FIELD;
  if (std::search(first + 1, image.end(), needle.begin(), needle.end()) != image.end()) return AMBIGUOUS;
  return size_t(first - image.begin());
}

std::vector<uint8_t> Utf16(const std::string& utf8, const std::string& option) {
  iconv_t convert = iconv_open("UTF-16LE", "UTF-8");
  if (convert == (iconv_t)-1) throw InternalError("cannot convert " + option + " to UTF-16");
  std::vector<uint8_t> out(utf8.size() * 2 + 2);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* put = reinterpret_cast<char*>(out.data());
  size_t outLeft = out.size();
  size_t done = iconv(convert, &in, &inLeft, &put, &outLeft);
  iconv_close(convert);
  if (done == size_t(-1) || inLeft != 0) throw UsageError(option + ": not valid UTF-8 text");
  out.resize(out.size() - outLeft);
  return out;
}

void ApplyLevel(std::vector<uint8_t>& image, const std::string& stubName) {
  size_t at = FindOnce(image, std::vector<uint8_t>(INVOKER_LEVEL.begin(), INVOKER_LEVEL.end()));
  if (at == NO_FIELD || at == AMBIGUOUS)
    throw BuildError("--admin: stub " + stubName + " has no reserved execution level in its manifest");
  std::copy(ADMIN_LEVEL.begin(), ADMIN_LEVEL.end(), image.begin() + at);
}

// Writes text into the String value named key, zero-filled to its capacity.
void ApplyString(std::vector<uint8_t>& image, const char* key, const std::string& text, const std::string& option,
                 const std::string& stubName) {
  std::vector<uint8_t> keyUnits = Utf16(key, option);
  keyUnits.insert(keyUnits.end(), {0, 0});
  size_t keyAt = FindOnce(image, keyUnits);
  const std::string lacking = option + ": stub " + stubName + " has no reserved " + key + " in its version information";
  if (keyAt == NO_FIELD || keyAt == AMBIGUOUS || keyAt < STRING_HEADER_SIZE) throw BuildError(lacking);
  const size_t header = keyAt - STRING_HEADER_SIZE;
  const size_t length = Get16(&image[header]), capacity = Get16(&image[header + 2]);
  size_t valueAt = header + STRING_HEADER_SIZE + keyUnits.size();
  valueAt += (4 - (valueAt - header) % 4) % 4;
  if (header % 4 != 0 || Get16(&image[header + 4]) != TYPE_TEXT || capacity == 0 ||
      valueAt + 2 * capacity > header + length || header + length > image.size())
    throw BuildError(lacking);

  std::vector<uint8_t> units = Utf16(text, option);
  if (units.size() / 2 + 1 > capacity)
    throw UsageError(option + ": at most " + std::to_string(capacity - 1) + " UTF-16 characters (" +
                     std::to_string(units.size() / 2) + " given)");
  std::fill(image.begin() + valueAt, image.begin() + valueAt + 2 * capacity, 0);
  std::copy(units.begin(), units.end(), image.begin() + valueAt);
}

// "1", "1.2", "1.2.3" or "1.2.3.4", each part at most 65535, as the fixed
// product version (two 32-bit words: major.minor, build.revision). False for
// any other text, which then stands in the text value only.
bool ParseNumericVersion(const std::string& text, uint32_t* ms, uint32_t* ls) {
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t count = 0, p = 0;
  while (count < 4) {
    size_t digits = 0;
    uint32_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 6) {
      value = value * 10 + uint32_t(text[p++] - '0');
      digits++;
    }
    if (digits == 0 || value > 0xFFFF) return false;
    parts[count++] = value;
    if (p == text.size()) break;
    if (text[p++] != '.') return false;
  }
  if (p != text.size()) return false;
  *ms = (parts[0] << 16) | parts[1];
  *ls = (parts[2] << 16) | parts[3];
  return true;
}

void ApplyFixedProductVersion(std::vector<uint8_t>& image, const std::string& text) {
  uint32_t ms, ls;
  if (!ParseNumericVersion(text, &ms, &ls)) return;
  size_t at = FindOnce(image, std::vector<uint8_t>(FIXED_INFO_SIGNATURE, FIXED_INFO_SIGNATURE + 4));
  if (at == NO_FIELD || at == AMBIGUOUS || at + PRODUCT_VERSION_LS_AT + 4 > image.size()) return;
  Put32(&image[at + PRODUCT_VERSION_MS_AT], ms);
  Put32(&image[at + PRODUCT_VERSION_LS_AT], ls);
}

}  // namespace

void ApplyResourceChoices(std::vector<uint8_t>& image, const ResourceChoices& choices, const std::string& stubName) {
  if (choices.admin) ApplyLevel(image, stubName);
  if (!choices.productName.empty())
    ApplyString(image, "ProductName", choices.productName, "--product-name", stubName);
  if (!choices.productVersion.empty()) {
    ApplyString(image, "ProductVersion", choices.productVersion, "--product-version", stubName);
    ApplyFixedProductVersion(image, choices.productVersion);
  }
}
