// Message ids and the exception that carries them.
#include <foundation/core/except/IException.hpp>
#include <resource_core/BaseMsgID.hpp>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <type_traits>

namespace {

using foundation::core::except::IException;
using resource_core::BaseMsgID;

// One id and its expected rendering in UTF-8.
struct ToStringCase {
  char const* name;
  BaseMsgID id;
  char const* expected;
};

// The form is catalog:key, followed by the arguments joined with ", " in parentheses. Without
// arguments the parentheses are absent, so "c:k" and "c:k()" tell no argument from one empty
// argument.
TEST(BaseMsgIDTest, ToStringListsArgumentsInParentheses) {
  ToStringCase const cases[] = {
      {"no_arguments", BaseMsgID("sequencediagram:Command", "InvalidModelElement"),
       "sequencediagram:Command:InvalidModelElement"},
      {"one_argument", BaseMsgID("sequencediagram:Command", "DuplicateLifelineError", {u"A"}),
       "sequencediagram:Command:DuplicateLifelineError(A)"},
      {"two_arguments_non_ascii", BaseMsgID("c", "k", {u"x", u"\u00e9\U0001F600"}),
       "c:k(x, \u00e9\U0001F600)"},
      {"empty_argument_kept", BaseMsgID("c", "k", {u""}), "c:k()"},
      {"lone_surrogate_dropped", BaseMsgID("c", "k", {std::u16string(u"a\xD800" u"b")}),
       "c:k(ab)"},
  };
  // A lone surrogate is dropped here, so a D800 b gives "ab", whereas fl::i18n::to_utf8 throws on
  // such input.
  for (ToStringCase const& c : cases) {
    EXPECT_EQ(c.id.toString(), c.expected) << c.name;
  }
}

// Each inequality changes one part of the id. The last two change the argument count: none against
// one, and a repeated argument against a single one.
TEST(BaseMsgIDTest, EqualityComparesCatalogKeyAndArguments) {
  BaseMsgID const id("c", "k", {u"a"});
  EXPECT_EQ(id, BaseMsgID("c", "k", {u"a"}));
  EXPECT_NE(id, BaseMsgID("other", "k", {u"a"}));
  EXPECT_NE(id, BaseMsgID("c", "other", {u"a"}));
  EXPECT_NE(id, BaseMsgID("c", "k", {u"b"}));
  EXPECT_NE(id, BaseMsgID("c", "k"));
  EXPECT_NE(id, BaseMsgID("c", "k", {u"a", u"a"}));
}

TEST(IExceptionTest, CarriesIdAndText) {
  IException const e(BaseMsgID("qf0:messages", "InvalidValue", {u"x", u"y"}), u"detail");
  EXPECT_EQ(e.catalog(), "qf0:messages");
  EXPECT_EQ(e.key(), "InvalidValue");
  EXPECT_EQ(e.arguments(), (std::vector<std::u16string>{u"x", u"y"}));
  EXPECT_EQ(e.msgId(), BaseMsgID("qf0:messages", "InvalidValue", {u"x", u"y"}));
  EXPECT_EQ(e.text(), u"detail");
  // what() is the id's toString() form, then ": " and the text.
  EXPECT_STREQ(e.what(), "qf0:messages:InvalidValue(x, y): detail");
}

// An empty text also leaves out the ": " separator.
TEST(IExceptionTest, WhatWithoutTextIsTheIdAlone) {
  // The temporary lives until the end of the full expression, so the pointer from what() is still
  // valid during the comparison.
  EXPECT_STREQ(IException(BaseMsgID("c", "k")).what(), "c:k");
}

TEST(IExceptionTest, IsCaughtAsStdExceptionAndCopiesKeepEverything) {
  try {
    throw IException(BaseMsgID("c", "k", {u"a"}), u"t");
  } catch (std::exception const& e) {
    // Catching by reference keeps the dynamic type, which the cast needs; catching by value would
    // slice the object.
    auto const* ie = dynamic_cast<IException const*>(&e);
    ASSERT_NE(ie, nullptr);
    IException const copy = *ie;
    EXPECT_EQ(copy.msgId(), BaseMsgID("c", "k", {u"a"}));
    EXPECT_EQ(copy.text(), u"t");
    // Compares the characters, not the pointers, so the copy may hold its own buffer.
    EXPECT_STREQ(copy.what(), e.what());
  }
}

// Checked at compile time. decltype looks at the type of the call without making it.
static_assert(std::is_same<decltype(foundation::core::except::bad_alloc()), std::bad_alloc>::value,
              "bad_alloc() makes a std::bad_alloc");

} // namespace
