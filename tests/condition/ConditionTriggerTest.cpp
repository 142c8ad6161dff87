// Triggers and whole message conditions.
#include <sd/core/ConditionParser.hpp>

#include "ConditionItemText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sd::core::test {
namespace {

// risingEdge begins with the keyword rising, which lets the rows show a keyword matching the front
// of a known name.
Names const ports{u"p1", u"p2", u"risingEdge"};

// The closing flag tells whether the whole text was parsed, and the items read before a failure
// stay in front of it. In "rising(p1.s 5)" no sign follows the signal, so 5 is not read and the
// row ends in false.
TEST(ConditionTrigger, parsesSignalTriggersAndBareReferences) {
  expectTriggerRows({
      {ports, u"rising(p1.sig)", "Rising, {p1; sig}, true"},
      {ports, u"rising(p1.sig + 2.5)", "Rising, {p1; sig}, Plus, 2.5, true"},
      {ports, u"falling ( p2.a.b - 1e-3 ) ", "Falling, {p2; a, b}, Minus, 0.001, true"},
      {ports, u"crossing(p1)", "Crossing, {p1}, true"},
      {ports, u"rising(p1.s + -3)", "Rising, {p1; s}, Plus, -3, true"},
      {ports, u"p1.sig", "{p1; sig}, true"},
      {ports, u"  p2.x.y  ", "{p2; x, y}, true"},
      {ports, u"risingEdge.s", "Rising, {risingEdge; s}, true"},
      {ports, u"Rising(p1.s)", "false"},
      {ports, u"rising(p1.sig", "Rising, {p1; sig}, false"},
      {ports, u"rising(p1.sig +)", "Rising, {p1; sig}, Plus, false"},
      {ports, u"rising(p1.s 5)", "Rising, {p1; s}, false"},
      {ports, u"rising(q.s)", "Rising, false"},
      {ports, u"p1.s x", "{p1; s}, false"},
      {ports, u"", "false"},
  });
}

// When the form with parentheses fails, the text is read again from its start as a bare reference,
// but the items already appended are not taken back. For "rising(p1+" with that whole text as a
// known name, the first attempt leaves Rising, {p1} and Plus before it finds no number; the second
// then appends the long name and succeeds. Code that reads items by position must expect such
// leading items.
TEST(ConditionTrigger, itemsOfAFailedFirstAlternativeStay) {
  expectTriggerRows({
      {{u"rising"}, u"rising", "Rising, {rising}, true"},
      {{u"rising"}, u"rising(rising)", "Rising, {rising}, true"},
      {{u"crossings"}, u"crossings.x", "Crossing, {crossings; x}, true"},
      {ports, u"crossing p1", "Crossing, false"},
      {ports, u"falling(p1.s) x", "Falling, {p1; s}, false"},
      {ports, u"rising(p1.s + 2", "Rising, {p1; s}, Plus, 2, false"},
      {ports, u"rising(p1.s - x)", "Rising, {p1; s}, Minus, false"},
      // the first alternative parsed everything but the end; the second cannot start
      {ports, u"rising(p1.s))", "Rising, {p1; s}, false"},
      // known names that spell the start of a first alternative: its items stay in front of
      // the element that the second alternative then takes
      {{u"p1", u"rising(p1"}, u"rising(p1", "Rising, {p1}, {rising(p1}, true"},
      {{u"p1", u"rising(p1+"}, u"rising(p1+", "Rising, {p1}, Plus, {rising(p1+}, true"},
  });
}

// Known names are matched code unit by code unit, so a space inside one is part of the key: "p 1"
// matches one space and not two. Numbers are single tokens as well: in "2 .5" the number ends at
// 2, and ".5" stands where the closing parenthesis is needed.
TEST(ConditionTrigger, whiteSpaceMayStandBetweenAllTokensButNotInsideThem) {
  expectTriggerRows({
      {ports, u"\t rising \n(\r p1 \f. \v sig \n+\n 2.5 \n) \n",
       "Rising, {p1; sig}, Plus, 2.5, true"},
      {ports, u"p1 . a . b\n", "{p1; a, b}, true"},
      {ports, u"ris ing(p1)", "false"},
      {ports, u"rising(p 1)", "Rising, false"},
      {ports, u"rising(p1.s + 2 .5)", "Rising, {p1; s}, Plus, 2, false"},
      {ports, u"rising(p1.s + - 3)", "Rising, {p1; s}, Plus, false"},
      {{u"p 1"}, u"p 1.s", "{p 1; s}, true"},
      {{u"p 1"}, u"p  1.s", "false"},
      // only narrow white space is skipped: a no-break space and an ideographic space are not
      {ports, u"p1.s\x00A0", "{p1; s}, false"},
      {ports, u"\x3000p1.s", "false"},
  });
}

// The sign before the offset and the sign of the number are separate, so "+ +7" gives Plus and 7.
// In "1.5e" the exponent has no digits: 1.5 is kept, the e is left over and the closing
// parenthesis is not found. Too large a number yields no item after Plus, whereas too small a one
// becomes 0.
TEST(ConditionTrigger, theOffsetIsARealNumberInAnyOfItsForms) {
  expectTriggerRows({
      {ports, u"rising(p1.s + .5)", "Rising, {p1; s}, Plus, 0.5, true"},
      {ports, u"rising(p1.s - 5.)", "Rising, {p1; s}, Minus, 5, true"},
      {ports, u"rising(p1.s + 1E2)", "Rising, {p1; s}, Plus, 100, true"},
      {ports, u"rising(p1.s + +7)", "Rising, {p1; s}, Plus, 7, true"},
      {ports, u"rising(p1.s + INF)", "Rising, {p1; s}, Plus, inf, true"},
      {ports, u"rising(p1.s - Infinity)", "Rising, {p1; s}, Minus, inf, true"},
      {ports, u"rising(p1.s + 1.5e)", "Rising, {p1; s}, Plus, 1.5, false"},
      {ports, u"rising(p1.s + .)", "Rising, {p1; s}, Plus, false"},
      // a number beyond the range of double does not parse
      {ports, u"rising(p1.s + 1e400)", "Rising, {p1; s}, Plus, false"},
      {ports, u"rising(p1.s + 1e-400)", "Rising, {p1; s}, Plus, 0, true"},
  });
  // NaN compares unequal to itself, so it is tested with std::isnan. The number is item 3, after
  // the trigger type, the element and the sign; the size is asserted first because the index would
  // otherwise be out of bounds.
  auto const nan = ConditionParser::parseConditionTrigger(u"rising(p1.s - nan)", ports);
  ASSERT_EQ(nan.size(), 5U);
  EXPECT_TRUE(std::isnan(boost::get<double>(nan[3])));
}

// An element has to begin with a known name, so with an empty list even the bare reference "p1"
// fails. An empty known name does not make the empty text valid.
TEST(ConditionTrigger, keywordsAndNamesAreCaseSensitiveAndNeedKnownNames) {
  expectTriggerRows({
      {ports, u"RISING(p1)", "false"},
      {ports, u"rising(P1)", "Rising, false"},
      {{}, u"rising(p1.s)", "Rising, false"},
      {{}, u"p1", "false"},
      {{u""}, u"", "false"},
      {{u"θ"}, u"crossing(θ.s)", "Crossing, {θ; s}, true"},
  });
}

// The message-condition operation reads trigger items by position and alternative index.
TEST(ConditionTrigger, itemsCarryTheFixedAlternativeIndexes) {
  // This text yields the longest regular sequence: type, element, sign, number, flag. The indexes
  // below are therefore 3, 4, 2, 1, 0, which cover the item types once each. Reordering the
  // alternatives of the variant would break code that relies on which().
  auto const items = ConditionParser::parseConditionTrigger(u"falling(p1.s - 2)", ports);
  ASSERT_EQ(items.size(), 5U);
  EXPECT_EQ(items[0].which(), 3);
  EXPECT_EQ(items[1].which(), 4);
  EXPECT_EQ(items[2].which(), 2);
  EXPECT_EQ(items[3].which(), 1);
  EXPECT_EQ(items[4].which(), 0);
  EXPECT_EQ(boost::get<ConditionElement>(items[1]).head.type, ConditionElementPartType::Port);
  // The reference form of boost::get throws on a type mismatch, while the pointer form would
  // return null.
  EXPECT_THROW(boost::get<double>(items[0]), boost::bad_get);
}

// If the text cannot be split, both halves hold the whole input and both item lists are a single
// false. A text without brackets does split: its constraint is empty and counts as true. White
// space before either half is dropped.
TEST(Condition, splitsTheTriggerFromTheBracketedConstraint) {
  expectConditionRows({
      {ports, u"rising(p1.sig)[p2.x > 0]",
       "Rising, {p1; sig}, true | {p2; x}, true | «rising(p1.sig)» | «p2.x > 0»"},
      {ports, u"p1.sig", "{p1; sig}, true | true | «p1.sig» | «»"},
      {ports, u" rising(p1.s) [ p2.x == 1 ] ",
       "Rising, {p1; s}, true | {p2; x}, true | «rising(p1.s) » | «p2.x == 1 »"},
      {ports, u"[p2.x]", "false | {p2; x}, true | «» | «p2.x»"},
      {ports, u"p1.s[]", "{p1; s}, true | true | «p1.s» | «»"},
      {ports, u"", "false | true | «» | «»"},
      {ports, u"p1.s[p2.x", "false | false | «p1.s[p2.x» | «p1.s[p2.x»"},
      {ports, u"p1.s[p2.x]y", "false | false | «p1.s[p2.x]y» | «p1.s[p2.x]y»"},
      {ports, u"p1.s[p2.x][p1.y]", "false | false | «p1.s[p2.x][p1.y]» | «p1.s[p2.x][p1.y]»"},
  });
}

// The first "[" ends the trigger, and the next "]" must close the condition apart from white
// space. White space after that "]" belongs to neither half, while white space before "[" stays in
// the trigger text. An ideographic space is not skipped, so it makes the split fail.
TEST(Condition, eachHalfKeepsItsTrailingWhiteSpaceAndOnlyWhiteSpaceMayFollow) {
  expectConditionRows({
      {ports, u"p1.s\n", "{p1; s}, true | true | «p1.s\n» | «»"},
      {ports, u"rising(p1.s)[p2.x]\r\n",
       "Rising, {p1; s}, true | {p2; x}, true | «rising(p1.s)» | «p2.x»"},
      {ports, u"\tp1.s [ ] ", "{p1; s}, true | true | «p1.s » | «»"},
      // a "[" inside the constraint is constraint text; a "]" in the trigger is trigger text
      {ports, u"p1.s[p2.x[p1.y]", "{p1; s}, true | {p2; x}, {p1; y}, true | «p1.s» | «p2.x[p1.y»"},
      {ports, u"p1]s[p2.x]", "{p1}, false | {p2; x}, true | «p1]s» | «p2.x»"},
      // the halves fail independently
      {ports, u"p1.s[p2.x ≥ 1]", "{p1; s}, true | {p2; x}, false | «p1.s» | «p2.x ≥ 1»"},
      {ports, u"p1.s[p2.x]\x3000", "false | false | «p1.s[p2.x]\u3000» | «p1.s[p2.x]\u3000»"},
  });
}

} // namespace
} // namespace sd::core::test
