// Every UTF-16 code unit, 0x0000 to 0xFFFF, in every token position of the three grammars.
//
// Each case puts the code unit c between a prefix and a suffix and states the result from the
// class of c alone: white space, a filler key, a letter by the current locale, a digit, one of
// the punctuation marks the grammars use, another code unit below 256, or one of 256 or more.
// Built also with assertions on, where a code unit that reached a classification which cannot
// take it would end the process.
#include <sd/core/ConditionParser.hpp>

#include "ConditionItemText.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

namespace sd::core::test {
namespace {

// Builds prefix, code unit and suffix into one input, parses it with the chosen grammar and
// compares the rendered result with a text computed from the code unit alone. Rendered items are
// separated by commas and end in true or false for success, and {p1; s} is the key p1 with the
// signal s. Items read before a failure stay in the list, so many expectations end in false but
// still name elements. The condition grammar renders four parts: trigger items, constraint items,
// trigger text and constraint text. These two names are the known keys in all parses.
Names const ports{u"p1", u"p2"};

// Compares ranges directly, so the answer does not change with the locale, unlike isLetter.
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// The one-character keys that the constraint scan adds after the known names.
bool isFiller(char16_t c) { return isAsciiLetter(c) || isDigit(c) || c == u'.' || c == u'_'; }
bool isLetter(char16_t c) { return std::iswalpha(static_cast<std::wint_t>(c)) != 0; }
// What may continue a signal name after its first letter; digits and the underscore are allowed
// here but not at the start.
bool isSignalTail(char16_t c) {
  return c == u'_' || std::iswalnum(static_cast<std::wint_t>(c)) != 0;
}
// The test for 256 comes first because std::isspace is defined only for unsigned char values and
// EOF. A wide space such as 0x2003 is therefore not white space here.
bool isWhiteSpace(char16_t c) {
  return c < 256 && (c == u' ' || c == u'\t' || std::isspace(static_cast<unsigned char>(c)));
}
// Below 256 and no key: the constraint skipper passes over it.
bool isSkipped(char16_t c) { return c < 256 && !isFiller(c); }

std::string text(char16_t c) { return utf8(std::u16string(1, c)); }

// The offset item of a number written with the digits c, d.
std::string number(char16_t c, char16_t d) {
  // Computes the value instead of joining the digits, so a leading zero vanishes: '0' and '1' give
  // "1", '7' and '1' give "71".
  return std::to_string((c - u'0') * 10 + (d - u'0'));
}

// One token position. The expected function returns the complete rendering for a code unit, and
// position labels the failures.
struct SweepCase {
  char const* position;
  std::u16string prefix;
  std::u16string suffix;
  std::function<std::string(char16_t)> expected;
};

enum class Parse { Constraint, Trigger, Condition };

// Brings the three parsers to one text form, so sweep can compare plain strings. All of them get
// the same ports.
std::string parse(Parse kind, std::u16string const& input) {
  switch (kind) {
  case Parse::Constraint:
    return renderItems(ConditionParser::parseConditionConstraint(input, ports));
  case Parse::Trigger:
    return renderItems(ConditionParser::parseConditionTrigger(input, ports));
  case Parse::Condition:
    return renderResult(ConditionParser::parseCondition(input, ports));
  }
  // Reached by no enumerator, since each case above returns.
  return {};
}

void sweep(Parse kind, std::vector<SweepCase> const& cases) {
  for (SweepCase const& sweepCase : cases) {
    int mismatches = 0;
    // The counter is wider than a code unit: a char16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
      char16_t const c = static_cast<char16_t>(unit);
      std::string const actual = parse(kind, sweepCase.prefix + c + sweepCase.suffix);
      std::string const expected = sweepCase.expected(c);
      if (actual == expected)
        continue;
      // Prints the first five mismatches of a position but goes on counting, so one broken class
      // of code units does not flood the output.
      if (++mismatches <= 5)
        ADD_FAILURE() << sweepCase.position << ", code unit 0x" << std::hex
                      << static_cast<unsigned>(unit) << ":\n  actual   " << actual
                      << "\n  expected " << expected;
    }
    // Reports the full count, including mismatches beyond the five that were printed.
    EXPECT_EQ(mismatches, 0) << sweepCase.position;
  }
}

// Three outcomes recur below 256 and above. A filler key is consumed without giving an item, other
// code units below 256 are skipped, and one of 256 or more ends the scan with false unless it fits
// into a signal name.
TEST(ConditionCodeUnitSweep, constraint) {
  sweep(Parse::Constraint,
        {
            {"alone", u"", u"", [](char16_t c) { return c < 256 ? "true" : "false"; }},
            {"before a key", u"", u"p1.s",
             [](char16_t c) { return c < 256 ? "{p1; s}, true" : "false"; }},
            {"before a key, spaced", u"", u" p2.t",
             [](char16_t c) { return c < 256 ? "{p2; t}, true" : "false"; }},
            {"inside a key", u"p", u"1.s",
             [](char16_t c) -> std::string {
               // "p11.s" reads the key p1 and then meets a second "1", which cuts the key off from
               // its signal; the rest passes as fillers.
               if (c == u'1' || c == u'2')
                 return "{p" + text(c) + "}, true";
               // In "pp1.s" the first p is a filler and the known key starts at the second.
               if (c == u'p')
                 return "{p1; s}, true";
               // With any other unit below 256 no known key forms: "px1.s" is all fillers, which
               // succeeds without items.
               return c < 256 ? "true" : "false";
             }},
            {"between key and dot", u"p1", u".s",
             [](char16_t c) {
               // The skipper also works inside an element, so "p1 .s" still joins key and signal.
               if (isSkipped(c))
                 return "{p1; s}, true";
               // A filler such as the "a" in "p1a.s" ends the element after its key, and the rest
               // is consumed as fillers.
               return c < 256 ? "{p1}, true" : "{p1}, false";
             }},
            {"between dot and signal", u"p1.", u"s",
             [](char16_t c) -> std::string {
               // The letter becomes the start of the signal. From 128 to 255 a letter is skipped
               // instead, whatever the locale says, so this test is not isLetter alone.
               if (isAsciiLetter(c) || (c >= 256 && isLetter(c)))
                 return "{p1; " + text(c) + "s}, true";
               if (isSkipped(c))
                 return "{p1; s}, true";
               // A digit, dot or underscore cannot start a signal, so "p1.7s" keeps the bare key.
               return c < 256 ? "{p1}, true" : "{p1}, false";
             }},
            {"at the end of a signal", u"p1.s", u"",
             [](char16_t c) -> std::string {
               // Here nothing is skipped first, so letters from 128 to 255 count if the locale has
               // them as letters, unlike at the start of a signal.
               if (isSignalTail(c))
                 return "{p1; s" + text(c) + "}, true";
               return c < 256 ? "{p1; s}, true" : "{p1; s}, false";
             }},
            {"before a second signal", u"p1.s.", u"t",
             [](char16_t c) -> std::string {
               if (isAsciiLetter(c) || (c >= 256 && isLetter(c)))
                 return "{p1; s, " + text(c) + "t}, true";
               if (isSkipped(c))
                 return "{p1; s, t}, true";
               // "p1.s.7t" keeps the first signal only; the failed second one does not undo the
               // element.
               return c < 256 ? "{p1; s}, true" : "{p1; s}, false";
             }},
            {"after an element", u"p1.s ", u"",
             [](char16_t c) { return c < 256 ? "{p1; s}, true" : "{p1; s}, false"; }},
        });
}

TEST(ConditionCodeUnitSweep, trigger) {
  // The rendering of the undisturbed text, expected wherever the code unit may be ignored.
  std::string const whole = "Rising, {p1; s}, Plus, 1, true";
  // For positions where only white space is allowed. The inner lambda copies what it captures,
  // because it is stored in the table and outlives this call.
  auto const spaceOr = [whole](char const* otherwise) {
    return [whole, otherwise](char16_t c) { return isWhiteSpace(c) ? whole : otherwise; };
  };
  // After the element {p1...}: a sign without a number stays as an item.
  auto const afterElement = [whole](std::string const& element) {
    return [whole, element](char16_t c) {
      if (isWhiteSpace(c))
        return whole;
      if (c == u'+')
        return "Rising, " + element + ", Plus, false";
      if (c == u'-')
        return "Rising, " + element + ", Minus, false";
      return "Rising, " + element + ", false";
    };
  };
  sweep(Parse::Trigger,
        {
            {"before the keyword", u"", u"rising(p1.s + 1)", spaceOr("false")},
            {"after the keyword", u"rising", u"(p1.s + 1)", spaceOr("Rising, false")},
            {"after (", u"rising(", u"p1.s + 1)", spaceOr("Rising, false")},
            {"between key and dot", u"rising(p1", u".s + 1)", afterElement("{p1}")},
            {"between dot and signal", u"rising(p1.", u"s + 1)",
             [whole](char16_t c) {
               if (isWhiteSpace(c))
                 return whole;
               // Uses the locale's letters over the whole range, since this grammar skips white
               // space alone and not all units below 256.
               if (isLetter(c))
                 return "Rising, {p1; " + text(c) + "s}, Plus, 1, true";
               return std::string("Rising, {p1}, false");
             }},
            {"at the end of a signal", u"rising(p1.s", u" + 1)",
             [whole, afterElement](char16_t c) {
               // A name character must be tested first, as it extends the signal; what is left
               // behaves as after a finished element.
               if (isSignalTail(c))
                 return "Rising, {p1; s" + text(c) + "}, Plus, 1, true";
               return afterElement("{p1; s}")(c);
             }},
            {"before the sign", u"rising(p1.s ", u"+ 1)",
             [whole](char16_t c) -> std::string {
               if (isWhiteSpace(c))
                 return whole;
               // either sign takes the place; the number then meets the other "+"
               if (c == u'+')
                 return "Rising, {p1; s}, Plus, false";
               if (c == u'-')
                 return "Rising, {p1; s}, Minus, false";
               return "Rising, {p1; s}, false";
             }},
            {"after the sign", u"rising(p1.s +", u" 1)",
             [whole](char16_t c) -> std::string {
               if (isWhiteSpace(c))
                 return whole;
               // In "+7 1)" the number 7 is read, then "1" stands where ")" is due.
               if (isDigit(c))
                 return "Rising, {p1; s}, Plus, " + text(c) + ", false";
               // Also covers a second sign: in "++ 1" the space separates the sign from its digit,
               // so no number is read.
               return "Rising, {p1; s}, Plus, false";
             }},
            {"before the number", u"rising(p1.s + ", u"1)",
             [whole](char16_t c) -> std::string {
               // A plus directly before the digit belongs to the number: "+1" reads as 1.
               if (isWhiteSpace(c) || c == u'+')
                 return whole;
               // The digit goes in front of the existing 1, so 7 gives 71 and 0 gives 1.
               if (isDigit(c))
                 return "Rising, {p1; s}, Plus, " + number(c, u'1') + ", true";
               if (c == u'-')
                 return "Rising, {p1; s}, Plus, -1, true";
               if (c == u'.')
                 return "Rising, {p1; s}, Plus, 0.1, true";
               return "Rising, {p1; s}, Plus, false";
             }},
            {"after the number", u"rising(p1.s + 1", u")",
             [whole](char16_t c) -> std::string {
               // "1." is accepted as a number with nothing after its dot and renders as 1.
               if (isWhiteSpace(c) || c == u'.')
                 return whole;
               if (isDigit(c))
                 return "Rising, {p1; s}, Plus, " + number(u'1', c) + ", true";
               return "Rising, {p1; s}, Plus, 1, false";
             }},
            {"after )", u"rising(p1.s + 1)", u"", spaceOr("Rising, {p1; s}, Plus, 1, false")},
            {"after a bare reference", u"p1.s", u"",
             [](char16_t c) -> std::string {
               // A reference without a keyword is a valid trigger too, and renders without Rising.
               if (isSignalTail(c))
                 return "{p1; s" + text(c) + "}, true";
               return isWhiteSpace(c) ? "{p1; s}, true" : "{p1; s}, false";
             }},
        });
}

TEST(ConditionCodeUnitSweep, condition) {
  std::string const trigger = "Rising, {p1; s}, true";
  // The rendering of an input that cannot be split: both item lists are a bare false and both
  // texts hold the whole input.
  auto const failed = [](char16_t c, std::u16string const& prefix, std::u16string const& suffix) {
    std::string const whole = utf8(prefix + c + suffix);
    return "false | false | «" + whole + "» | «" + whole + "»";
  };
  sweep(Parse::Condition,
        {
            {"before the trigger", u"", u"rising(p1.s)[p2.x]",
             [trigger](char16_t c) {
               // Leading white space is dropped from the trigger text, so the text differs from
               // the input.
               if (isWhiteSpace(c))
                 return trigger + " | {p2; x}, true | «rising(p1.s)» | «p2.x»";
               // The split is made at the first "[", which leaves an empty trigger. The constraint
               // scan then passes over "rising(" and finds both p1.s and p2.x.
               if (c == u'[')
                 return std::string("false | {p1; s}, {p2; x}, true | «» | «rising(p1.s)[p2.x»");
               return "false | {p2; x}, true | «" + text(c) + "rising(p1.s)» | «p2.x»";
             }},
            {"before [", u"rising(p1.s)", u"[p2.x]",
             [trigger](char16_t c) {
               // Again the first "[" splits; the second stays in the constraint text, where the
               // scan skips it.
               if (c == u'[')
                 return trigger + " | {p2; x}, true | «rising(p1.s)» | «[p2.x»";
               // White space at the end of the trigger parses but, unlike at its start, remains in
               // the text.
               std::string const items = isWhiteSpace(c) ? trigger : "Rising, {p1; s}, false";
               return items + " | {p2; x}, true | «rising(p1.s)" + text(c) + "» | «p2.x»";
             }},
            {"after [", u"rising(p1.s)[", u"p2.x]",
             [trigger, failed](char16_t c) {
               if (isWhiteSpace(c))
                 return trigger + " | {p2; x}, true | «rising(p1.s)» | «p2.x»";
               // A "]" with more text behind it breaks the split, so nothing is parsed even though
               // the input also ends in "]".
               if (c == u']')
                 return failed(c, u"rising(p1.s)[", u"p2.x]");
               if (c == u'[')
                 return trigger + " | {p2; x}, true | «rising(p1.s)» | «[p2.x»";
               // Below 256 the unit is a filler or skipped, so p2.x is still found; a larger one
               // stops the scan before any item.
               return trigger + " | " + (c < 256 ? "{p2; x}, true" : "false") +
                      " | «rising(p1.s)» | «" + text(c) + "p2.x»";
             }},
            {"before ]", u"rising(p1.s)[p2.x", u"]",
             [trigger, failed](char16_t c) {
               if (c == u']')
                 return failed(c, u"rising(p1.s)[p2.x", u"]");
               std::string items = "{p2; x}, true";
               // Tested before the limit of 256, because a wide letter lengthens the signal and
               // does not fail.
               if (isSignalTail(c))
                 items = "{p2; x" + text(c) + "}, true";
               else if (c >= 256)
                 items = "{p2; x}, false";
               return trigger + " | " + items + " | «rising(p1.s)» | «p2.x" + text(c) + "»";
             }},
            {"after ]", u"rising(p1.s)[p2.x]", u"",
             [trigger, failed](char16_t c) {
               // After the closing bracket white space alone is allowed, and it appears in neither
               // text.
               if (isWhiteSpace(c))
                 return trigger + " | {p2; x}, true | «rising(p1.s)» | «p2.x»";
               return failed(c, u"rising(p1.s)[p2.x]", u"");
             }},
        });
}

} // namespace
} // namespace sd::core::test
