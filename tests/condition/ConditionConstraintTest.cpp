// The constraint scan: which known ports, with which signal paths, a constraint refers to.
#include <sd/core/ConditionParser.hpp>

#include "ConditionItemText.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace sd::core::test {
namespace {

Names const p1p2{u"p1", u"p2"};

TEST(ConditionConstraint, findsKnownPortsAndSignalPathsAndPassesOverTheRest) {
  expectConstraintRows({
      {p1p2, u"p1.sig > 5 && p2.a.b == 1", "{p1; sig}, {p2; a, b}, true"},
      {p1p2, u"", "true"},
      {p1p2, u"abc.def", "true"},
      {p1p2, u"(p1.a+p2.b)*2", "{p1; a}, {p2; b}, true"},
      {p1p2, u"p1 . s", "{p1; s}, true"},
      {p1p2, u"p1.s.t.u", "{p1; s, t, u}, true"},
      {p1p2, u"p1 p2.x", "{p1}, {p2; x}, true"},
      {p1p2, u"p1..x", "{p1}, true"},
      {p1p2, u"p1.1x", "{p1}, true"},
      {p1p2, u"p1_x", "{p1}, true"},
      {p1p2, u"p1.(s)", "{p1; s}, true"},
      {p1p2, u"p1.x.", "{p1; x}, true"},
      {p1p2, u"P1.s", "true"},
      {p1p2, u"café > p1.x", "{p1; x}, true"},
      {p1p2, u"p1.s ≤ 3", "{p1; s}, false"},
      {p1p2, u"αβ > p1.x", "false"},
      {{u"a", u"a.b"}, u"a.b", "{a.b}, true"},
      {{u"in"}, u"begin.x", "{in; x}, true"},
  });
}

TEST(ConditionConstraint, theLongestKeyWinsWithoutWordBoundaries) {
  expectConstraintRows({
      {{u"p", u"p1"}, u"p1.x", "{p1; x}, true"},
      {{u"p", u"p1"}, u"p.x", "{p; x}, true"},
      {{u"p1", u"p"}, u"p1.x + p.y", "{p1; x}, {p; y}, true"},
      {{u"p1", u"x"}, u"p1x", "{p1}, {x}, true"},
      // a known name holding "." or a space is one key, taken before any signal path
      {{u"p", u"p.q"}, u"p.q.r", "{p.q; r}, true"},
      {{u"a b", u"a"}, u"a b.c + a.d", "{a b; c}, {a; d}, true"},
      // fillers are keys of one character: a known name inside an identifier is found, and one
      // that stands in the signal path of a filler goes with that path
      {{u"x"}, u"ax.y", "{x; y}, true"},
      {{u"sig"}, u"p1.sig", "true"},
  });
}

TEST(ConditionConstraint, aKnownFillerCharacterStaysAPortAndTheFirstInsertionWins) {
  expectConstraintRows({
      {{u"x", u"p"}, u"x.y + p", "{x; y}, {p}, true"},
      {{u"_"}, u"_._", "{_}, {_}, true"},
      {{u"p1", u"p1"}, u"p1.s", "{p1; s}, true"},
      {{u"7"}, u"7 > 17", "{7}, {7}, true"},
  });
}

TEST(ConditionConstraint, keysAreCaseSensitive) {
  expectConstraintRows({
      {{u"Temp"}, u"temp.x > TEMP.y", "true"},
      {{u"Temp"}, u"Temp.x > 1", "{Temp; x}, true"},
  });
}

TEST(ConditionConstraint, emptyKnownNamesAreIgnored) {
  expectConstraintRows({
      {{u""}, u"", "true"},
      {{u""}, u"p1.s", "true"},
      {{u"", u"p1"}, u"p1.s", "{p1; s}, true"},
      {{}, u"p1.s > 2", "true"},
      {{}, u"p1.s ≠ 2", "false"},
  });
}

TEST(ConditionConstraint, codeUnitsAtAndAbove256StopTheScanUnlessTheyBeginAKey) {
  expectConstraintRows({
      {{u"θ1"}, u"θ1.x > 0", "{θ1; x}, true"},
      {{u"θ1"}, u"θ2.x > θ1", "false"},
      {{u"é"}, u"é.x + e", "{é; x}, true"},
      {{u"𝑥"}, u"𝑥.a", "{𝑥; a}, true"},
      {p1p2, u"p1.s \xFFFF", "{p1; s}, false"},
      {p1p2, u"p1.s \xD800 p2.t", "{p1; s}, false"},
      {p1p2, u"p1.s \x0100", "{p1; s}, false"},
      {p1p2, u"p1.s \x00FF p2.t", "{p1; s}, {p2; t}, true"},
  });
}

TEST(ConditionConstraint, everyCodeUnitBelow256ThatBeginsNoKeyIsSkipped) {
  std::u16string withNul = u"p1.s";
  withNul += u'\0';
  withNul += u"p2.t";
  expectConstraintRows({
      {p1p2, u"p1.s\n\t&&\r\np2.t", "{p1; s}, {p2; t}, true"},
      {p1p2, u"p1\n.\ts", "{p1; s}, true"},
      {p1p2, withNul, "{p1; s}, {p2; t}, true"},
      {p1p2, u"p1.\x00A0s", "{p1; s}, true"},
      {p1p2, u"!p1.#s", "{p1; s}, true"},
  });
}

// Letters of a signal name follow the wide classification of the current locale, applied to the
// code unit, in every range of code units.
TEST(ConditionConstraint, signalLettersFollowTheCurrentLocale) {
  std::string const previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
    GTEST_SKIP() << "no C.UTF-8 locale";
  auto const constraint = [](std::u16string const& text) {
    return renderItems(ConditionParser::parseConditionConstraint(text, {u"p1"}));
  };
  std::string const sigWithAcute = constraint(u"p1.sé");
  std::string const hangul = constraint(u"p1.가나");
  std::string const greek = constraint(u"p1.θ_1");
  std::setlocale(LC_ALL, previous.c_str());

  EXPECT_EQ(sigWithAcute, "{p1; sé}, true");
  EXPECT_EQ(hangul, "{p1; 가나}, true");
  EXPECT_EQ(greek, "{p1; θ_1}, true");
  EXPECT_EQ(constraint(u"p1.sé"), "{p1; s}, true");
  EXPECT_EQ(constraint(u"p1.가나"), "{p1}, false");
}

} // namespace
} // namespace sd::core::test
