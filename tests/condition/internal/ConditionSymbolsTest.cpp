// The symbol tables by themselves: longest-prefix matching, first insertion wins, keywords.
#include "condition/ConditionSymbols.hpp"

#include <boost/spirit/include/qi_parse.hpp>
#include <gtest/gtest.h>

#include <string>

namespace sd::core::test {
namespace {

namespace qi = boost::spirit::qi;

// The value a table yields at the start of text, and the text it leaves.
template <typename Table> struct Match {
  bool matched = false;
  typename Table::value_type value{};
  std::u16string rest;
};

// qi::parse moves first past what the table matched, and rest is what remains from there. On
// failure first stays at the start, so rest is the whole text. No skipper is passed, so white
// space is not skipped.
template <typename Table> Match<Table> match(Table const& table, std::u16string const& text) {
  Match<Table> result;
  auto first = text.cbegin();
  result.matched = qi::parse(first, text.cend(), table, result.value);
  result.rest.assign(first, text.cend());
  return result;
}

TEST(ConditionSymbols, theLongestKeyMatchesWithoutWordBoundaries) {
  elementPartSymbols table;
  addElementPartSymbol(table, u"p", ConditionElementPartType::Port);
  addElementPartSymbol(table, u"p1", ConditionElementPartType::Port);

  auto const longer = match(table, u"p1x");
  ASSERT_TRUE(longer.matched);
  EXPECT_EQ(longer.value.name, u"p1");
  EXPECT_EQ(longer.rest, u"x");

  // After "p" the next unit is ".", which does not continue "p1", so the match falls back to the
  // shorter key.
  auto const shorter = match(table, u"p.x");
  ASSERT_TRUE(shorter.matched);
  EXPECT_EQ(shorter.value.name, u"p");
  EXPECT_EQ(shorter.rest, u".x");

  auto const none = match(table, u"q1");
  EXPECT_FALSE(none.matched);
  EXPECT_EQ(none.rest, u"q1");
}

TEST(ConditionSymbols, theFirstInsertionOfAKeyWins) {
  elementPartSymbols table;
  addElementPartSymbol(table, u"x", ConditionElementPartType::Port);
  addElementPartSymbol(table, u"x", ConditionElementPartType::Character);
  addElementPartSymbol(table, u"x", ConditionElementPartType::Signal);

  // Unlike parsing, find looks up a whole key and returns a pointer to its value, or null when the
  // key is absent. The later insertions leave the stored type at Port.
  ConditionElementPart const* value = table.find(std::u16string(u"x"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->name, u"x");
  EXPECT_EQ(value->type, ConditionElementPartType::Port);
}

// If the empty name were a key, it could match without taking a code unit. Both texts failing
// shows that it is not.
TEST(ConditionSymbols, anEmptyNameIsNotInserted) {
  elementPartSymbols table;
  addElementPartSymbol(table, u"", ConditionElementPartType::Port);
  EXPECT_EQ(table.find(std::u16string()), nullptr);
  EXPECT_FALSE(match(table, u"").matched);
  EXPECT_FALSE(match(table, u"a").matched);
}

TEST(ConditionSymbols, keysMayHoldAnyCodeUnit) {
  elementPartSymbols table;
  // The name is written as a list of code units because a string built from a literal would end at
  // the leading null.
  std::u16string const name = {u'\0', 0xD800, 0xFFFF, u' ', u'.'};
  addElementPartSymbol(table, name, ConditionElementPartType::Port);
  auto const found = match(table, name + u"!");
  ASSERT_TRUE(found.matched);
  EXPECT_EQ(found.value.name, name);
  EXPECT_EQ(found.rest, u"!");
}

// A table holding a very long name is built, searched and destroyed without recursing once per
// code unit of the name.
TEST(ConditionSymbols, aVeryLongNameIsHandledWithoutDeepRecursion) {
  std::u16string const name(4'000'000, u'n');
  // Holding the table by pointer lets the test destroy it at a chosen point.
  auto table = std::make_unique<elementPartSymbols>();
  addElementPartSymbol(*table, name, ConditionElementPartType::Port);
  auto const found = match(*table, name + u".s");
  ASSERT_TRUE(found.matched);
  EXPECT_EQ(found.rest, u".s");
  // Destruction is part of the test: freeing such a long chain of nodes by recursion could exhaust
  // the stack.
  table.reset();
}

// A keyword matches as a prefix, so "risingEdge" yields Rising and leaves "Edge". The caller must
// check what follows, for instance an opening parenthesis, before treating it as a trigger. "rise"
// shares just three letters with the keyword and does not match.
TEST(ConditionSymbols, triggerKeywordsAreCaseSensitivePrefixes) {
  auto const rising = match(triggerTypeSymbols, u"risingEdge");
  ASSERT_TRUE(rising.matched);
  EXPECT_EQ(rising.value, ConditionTriggerType::Rising);
  EXPECT_EQ(rising.rest, u"Edge");

  EXPECT_EQ(match(triggerTypeSymbols, u"falling").value, ConditionTriggerType::Falling);
  EXPECT_EQ(match(triggerTypeSymbols, u"crossing(").value, ConditionTriggerType::Crossing);
  EXPECT_FALSE(match(triggerTypeSymbols, u"Rising").matched);
  EXPECT_FALSE(match(triggerTypeSymbols, u"rise").matched);

  EXPECT_EQ(match(triggerSignSymbols, u"+").value, ConditionTriggerSign::Plus);
  // The sign is taken alone and the digit stays for a number parser.
  EXPECT_EQ(match(triggerSignSymbols, u"-1").value, ConditionTriggerSign::Minus);
  EXPECT_FALSE(match(triggerSignSymbols, u"*").matched);
}

} // namespace
} // namespace sd::core::test
