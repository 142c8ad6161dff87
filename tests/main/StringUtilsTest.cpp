// Uuid text conversion: both writers, and the two readers with their different rules and
// failures.
#include <sd/core/StringUtils.hpp>

#include <foundation/core/except/IException.hpp>

#include <boost/uuid/uuid.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace su = sd::core::StringUtils;

// All sixteen bytes differ, so a swapped, repeated or dropped byte would change the text.
boost::uuids::uuid const sample{{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54,
                                 0x32, 0x10}};
char const* const sampleText = "01234567-89ab-cdef-fedc-ba9876543210";

// The nil uuid checks that zero bytes keep both their digits. The last two lines pair each writer
// with its own reader, so what one writes the other must take back.
TEST(StringUtilsTest, WritersGiveTheLowerCase8_4_4_4_12Form) {
  EXPECT_EQ(su::uuidToStdStr(sample), sampleText);
  EXPECT_EQ(su::uuidToStr(sample), u"01234567-89ab-cdef-fedc-ba9876543210");
  EXPECT_EQ(su::uuidToStdStr(boost::uuids::uuid()), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(su::uuidFromStr(su::uuidToStr(sample)), sample);
  EXPECT_EQ(su::uuidFromStdStr(su::uuidToStdStr(sample)), sample);
}

// Upper-case digits are the only variation allowed. Braces, a missing dash, blanks at either end,
// and one character too many or too few are refused, and so is a lone surrogate, which cannot be
// converted to valid text.
TEST(StringUtilsTest, Utf16ReaderAcceptsOnlyTheWholeDashedForm) {
  struct Case {
    std::u16string text;
    bool accepted;
  };
  Case const cases[] = {
      {u"01234567-89ab-cdef-fedc-ba9876543210", true},
      {u"01234567-89AB-CDEF-FEDC-BA9876543210", true},
      {u"{01234567-89ab-cdef-fedc-ba9876543210}", false},
      {u"0123456789ab-cdef-fedc-ba9876543210", false},
      {u"0123456789abcdeffedcba9876543210", false},
      {u" 01234567-89ab-cdef-fedc-ba9876543210", false},
      {u"01234567-89ab-cdef-fedc-ba9876543210 ", false},
      {u"01234567-89ab-cdef-fedc-ba9876543210x", false},
      {u"01234567-89ab-cdef-fedc-ba987654321", false},
      {u"01234567-89ab-cdef-fedc-ba987654321g", false},
      {u"", false},
      {std::u16string(u"01234567-89ab-cdef-fedc-ba987654321") + char16_t(0xD800), false}, // bad UTF-16
  };
  for (Case const& c : cases) {
    if (c.accepted) {
      EXPECT_EQ(su::uuidFromStr(c.text), sample);
      continue;
    }
    // The exception is caught by hand so that its catalog, key and arguments can be checked. If
    // nothing is thrown, the line after the call reports the failure.
    try {
      su::uuidFromStr(c.text);
      ADD_FAILURE() << "accepted a refused text";
    } catch (foundation::core::except::IException const& e) {
      EXPECT_EQ(e.catalog(), "qf0:messages");
      EXPECT_EQ(e.key(), "InvalidValue");
      EXPECT_TRUE(e.arguments().empty());
    }
  }
}

// This reader is wider than the UTF-16 one: it takes braces and a form without dashes. Dashes must
// be complete or absent altogether, and braces must come as a pair, so a text with only some
// dashes or a single brace is refused.
TEST(StringUtilsTest, NarrowReaderFollowsBoostsStringGenerator) {
  struct Case {
    std::string text;
    bool accepted;
  };
  Case const cases[] = {
      {"01234567-89ab-cdef-fedc-ba9876543210", true},
      {"{01234567-89ab-cdef-fedc-ba9876543210}", true},
      {"0123456789abcdeffedcba9876543210", true},
      {"{0123456789ABCDEFFEDCBA9876543210}", true},
      {"01234567-89abcdef-fedc-ba9876543210", false},
      {"0123456789ab-cdef-fedc-ba9876543210", false},
      {"{01234567-89ab-cdef-fedc-ba9876543210", false},
      {"01234567-89ab-cdef-fedc-ba9876543210}", false},
      {"01234567-89ab-cdef-fedc-ba9876543210x", false},
      {"01234567-89ab-cdef-fedc-ba98765432", false},
      {"", false},
  };
  for (Case const& c : cases) {
    if (c.accepted) {
      EXPECT_EQ(su::uuidFromStdStr(c.text), sample) << c.text;
      continue;
    }
    // The failure is a plain std::runtime_error with a fixed text, not the keyed exception of the
    // other reader, so callers of the two need different handlers.
    try {
      su::uuidFromStdStr(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (std::runtime_error const& e) {
      EXPECT_STREQ(e.what(), "invalid uuid string") << c.text;
    }
  }
}

} // namespace
