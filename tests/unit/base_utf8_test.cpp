// UTF-8 for entry names marked UTF-8: the strict decoder that decides which
// names are refused, and the encoder that writes the UnzipFolder in UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace {

std::u16string Decoded(const std::string& text, int capacity = 64) {
  WideChar out[64] = {0};
  int n = Utf8ToWide(text.c_str(), out, capacity);
  if (n < 0) return n == UTF8_INVALID ? u"<invalid>" : u"<too long>";
  EXPECT_EQ(0, out[n]) << "terminated";
  return std::u16string(out, out + n);
}

TEST(Utf8ToWide, DecodesEveryLengthOfCharacter) {
  struct Case {
    const char* text;
    std::u16string wide;
  } cases[] = {
      {"", u""},
      {"plain/a.txt", u"plain/a.txt"},
      {"caf\xC3\xA9-\xC3\xBC", u"caf\u00e9-\u00fc"},                     // two bytes
      {"\xCE\xB1\xCE\xB2", u"\u03b1\u03b2"},                                // Greek
      {"\xD0\x96", u"\u0416"},                                              // Cyrillic
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65e5\u672c"},                        // three bytes
      {"\xEF\xBC\x8F\xEF\xBC\x8E", u"\uff0f\uff0e"},                        // fullwidth / and .
      {"\xEF\xBF\xBF", u"\uffff"},                                          // the last of the BMP
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                                  // four bytes: a pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                                  // the largest
      {"\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", u"\u0080\u0800\U00010000"},  // the smallest of each
  };
  for (const auto& c : cases) EXPECT_EQ(c.wide, Decoded(c.text)) << c.text;
}

TEST(Utf8ToWide, RefusesWhatIsNotWellFormed) {
  const char* invalid[] = {
      "\xC0\xAF",              // overlong '/'
      "\xC1\xBF",              // overlong, two bytes
      "..\xC0\xAE/x",          // overlong '.' inside a name
      "\xE0\x80\xAF",          // overlong, three bytes
      "\xF0\x80\x80\xAF",      // overlong, four bytes
      "\xED\xA0\x80",          // a high surrogate
      "\xED\xBF\xBF",          // a low surrogate
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xF5\x80\x80\x80",      // a byte that never starts a character
      "\xFF",                  //
      "\x80",                  // a continuation byte alone
      "a\xBFz",                //
      "\xE6\x97",              // cut short at the end
      "\xE6\x97z",             // cut short by an ASCII byte
      "\xC3",                  //
      "\xF0\x9F\x98",          //
  };
  for (const char* text : invalid) EXPECT_EQ(u"<invalid>", Decoded(text)) << text;
}

TEST(Utf8ToWide, CountsUnitsAgainstTheCapacityWithTheTerminator) {
  EXPECT_EQ(u"ab", Decoded("ab", 3));
  EXPECT_EQ(u"<too long>", Decoded("abc", 3));
  EXPECT_EQ(u"\U0001F600", Decoded("\xF0\x9F\x98\x80", 3));
  EXPECT_EQ(u"<too long>", Decoded("\xF0\x9F\x98\x80", 2));  // a pair is not split
  EXPECT_EQ(u"<too long>", Decoded("", 0));
}

TEST(WideToUtf8, EncodesWhatTheDecoderReadsBack) {
  const std::u16string texts[] = {u"C:\\Program Files\\Tool", u"D:\\\u00dcnterordner", u"\u65e5\u672c\\\u0416",
                                  u"\U0001F600\U0010FFFF"};
  for (const auto& text : texts) {
    char utf8[64];
    ASSERT_GE(WideToUtf8(reinterpret_cast<const WideChar*>(text.c_str()), utf8, sizeof utf8), 0);
    EXPECT_EQ(text, Decoded(utf8));
  }
  char utf8[8];
  const std::u16string lone = u"a\xD800z";  // an unpaired surrogate
  EXPECT_EQ(5, WideToUtf8(reinterpret_cast<const WideChar*>(lone.c_str()), utf8, sizeof utf8));
  EXPECT_STREQ("a\xEF\xBF\xBDz", utf8);
  EXPECT_EQ(UTF8_TOO_LONG, WideToUtf8(reinterpret_cast<const WideChar*>(u"\u65e5\u672c"), utf8, 6));
}

}  // namespace
