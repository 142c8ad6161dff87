// UTF-16 <-> UTF-8 conversion, strict in both directions.
#include <fl/i18n/Utf.hpp>

#include <foundation/core/except/IException.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using foundation::core::except::IException;

// The same text in both encodings; each side is the input for one direction and the expected
// result for the other.
struct RoundTrip {
  char const* name;
  std::u16string utf16;
  std::string utf8;
};

// The rows sit on the edges of the encoding: U+D7FF and U+E000 enclose the surrogates, U+FFFF is
// the last code point in three bytes, U+10000 the first in four, and U+10FFFF the highest. The
// embedded_nul row passes its length, 3, because a plain literal would end at the NUL.
RoundTrip const roundTrips[] = {
    {"empty", u"", ""},
    {"ascii", u"Lifeline 1", "Lifeline 1"},
    {"embedded_nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    {"two_byte", u"caf\u00e9", "caf\xC3\xA9"},
    {"last_before_surrogates", u"\uD7FF", "\xED\x9F\xBF"},
    {"first_after_surrogates", u"\uE000", "\xEE\x80\x80"},
    {"last_of_bmp", u"\uFFFF", "\xEF\xBF\xBF"},
    {"first_pair", u"\U00010000", "\xF0\x90\x80\x80"},
    {"emoji_pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"last_pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {"mixed", u"a\u00e9\u4e2d\U0001F600z", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z"},
};

TEST(UtfTest, RoundTripsBothWays) {
  for (RoundTrip const& c : roundTrips) {
    EXPECT_EQ(fl::i18n::to_utf8(c.utf16), c.utf8) << c.name;
    // ustring_to_utf8 has to agree with to_utf8 on each row.
    EXPECT_EQ(fl::i18n::ustring_to_utf8(c.utf16), c.utf8) << c.name;
    EXPECT_EQ(fl::i18n::to_utf16(c.utf8), c.utf16) << c.name;
    EXPECT_TRUE(fl::i18n::isValidUtf16(c.utf16)) << c.name;
  }
}

// U+1F600 minus 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D; its
// lower ten, 0x200, added to 0xDC00 give 0xDE00.
TEST(UtfTest, SurrogatePairIsTwoUnitsAndFourBytes) {
  std::u16string const pair = fl::i18n::to_utf16("\xF0\x9F\x98\x80");
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0], 0xD83D);
  EXPECT_EQ(pair[1], 0xDE00);
}

/// A bad input, with the offset of its first bad code unit as the exception's text says it.
template <typename Text>
struct Invalid {
  char const* name;
  // std::u16string or std::string, so the offset counts 16-bit units in one case and bytes in the
  // other.
  Text text;
  std::u16string where;
};

// Runs all the cases even after a failure, since ADD_FAILURE does not return. An exception of
// another type is not caught here and fails the calling test.
template <typename Text, typename Convert>
void expectEachRaises(std::vector<Invalid<Text>> const& cases, Convert convert, char const* key) {
  for (Invalid<Text> const& c : cases) {
    try {
      (void)convert(c.text);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (IException const& e) {
      EXPECT_EQ(e.catalog(), "host:i18n") << c.name;
      EXPECT_EQ(e.key(), key) << c.name;
      EXPECT_TRUE(e.arguments().empty()) << c.name;
      EXPECT_EQ(e.text(), c.where) << c.name;
    }
  }
}

TEST(UtfTest, InvalidUtf16Raises) {
  // The offset is that of the first unit that has no partner. In high_high_low the D800 at 1 is
  // followed by another high surrogate, so 1 is reported although units 2 and 3 form a valid pair.
  std::vector<Invalid<std::u16string>> const cases = {
      {"lone_high_at_end", u"a\xD800", u"at offset 1"},
      {"lone_low", u"ab\xDC00" u"c", u"at offset 2"},
      {"high_then_letter", u"\xD83D" u"a", u"at offset 0"},
      {"reversed_pair", u"\xDE00\xD83D", u"at offset 0"},
      {"high_high_low", u"x\xD800\xD800\xDC00", u"at offset 1"},
  };
  // The validity check has to reject the same inputs that make the conversion throw.
  for (auto const& c : cases) {
    EXPECT_FALSE(fl::i18n::isValidUtf16(c.text)) << c.name;
  }
  expectEachRaises(cases, [](std::u16string const& t) { return fl::i18n::to_utf8(t); },
                   "InvalidUTF16");
}

TEST(UtfTest, InvalidUtf8Raises) {
  // The offset is where the bad sequence starts, not where it breaks: C3 'a' reports 0, and 'a' E2
  // 82 reports 1. C0 80 and E0 80 AF are longer than their values need, ED A0 80 would decode to
  // the surrogate U+D800, and F4 90 80 80 to U+110000, above the Unicode maximum.
  std::vector<Invalid<std::string>> const cases = {
      {"stray_continuation", "ab\x80", u"at offset 2"},
      {"missing_continuation", "\xC3" "a", u"at offset 0"},
      {"truncated_at_end", "a\xE2\x82", u"at offset 1"},
      {"overlong_two_byte", "\xC0\x80", u"at offset 0"},
      {"overlong_three_byte", "\xE0\x80\xAF", u"at offset 0"},
      {"encoded_surrogate", "\xED\xA0\x80", u"at offset 0"},
      {"above_max", "\xF4\x90\x80\x80", u"at offset 0"},
      {"invalid_lead", "\xF5\x80\x80\x80", u"at offset 0"},
      {"ff_byte", "ok\xFF", u"at offset 2"},
  };
  expectEachRaises(cases, [](std::string const& t) { return fl::i18n::to_utf16(t); },
                   "InvalidUTF8");
}

} // namespace
