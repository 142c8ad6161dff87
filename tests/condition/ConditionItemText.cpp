// Short texts of parse results.
#include "ConditionItemText.hpp"

#include <sd/core/ConditionParser.hpp>

#include <boost/locale/encoding_utf.hpp>
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>

namespace sd::core::test {

namespace {

char const* partTypeName(ConditionElementPartType type) {
  switch (type) {
  case ConditionElementPartType::Character:
    return "Character";
  case ConditionElementPartType::Port:
    return "Port";
  case ConditionElementPartType::Signal:
    return "Signal";
  }
  // A value outside the three cases ends here, so the rendered text still shows that something
  // unexpected was stored.
  return "?";
}

// The type is added when it differs from what the position calls for. Expected rows thus stay
// short, yet a wrongly typed part changes the text: a Character named x in head position gives
// x!Character.
std::string renderPart(ConditionElementPart const& part, ConditionElementPartType expected) {
  std::string text = utf8(part.name);
  if (part.type != expected)
    text += std::string("!") + partTypeName(part.type);
  return text;
}

// boost::apply_visitor calls the overload for the type an item holds, so each alternative of the
// item variant needs one here.
struct ItemText : boost::static_visitor<std::string> {
  std::string operator()(bool flag) const { return flag ? "true" : "false"; }
  std::string operator()(double value) const {
    char buffer[64];
    // Without a format argument, std::to_chars writes the shortest text that reads back as the
    // same double, whatever the locale: 1e-3 gives 0.001 and 5.0 gives 5. It writes no terminating
    // null, so the string is built from the range up to end.
    auto const end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
  }
  std::string operator()(ConditionTriggerSign sign) const {
    switch (sign) {
    case ConditionTriggerSign::None:
      return "SignNone";
    case ConditionTriggerSign::Plus:
      return "Plus";
    case ConditionTriggerSign::Minus:
      return "Minus";
    }
    return "Sign?";
  }
  std::string operator()(ConditionTriggerType type) const {
    switch (type) {
    case ConditionTriggerType::None:
      return "TypeNone";
    case ConditionTriggerType::Rising:
      return "Rising";
    case ConditionTriggerType::Falling:
      return "Falling";
    case ConditionTriggerType::Crossing:
      return "Crossing";
    }
    return "Type?";
  }
  std::string operator()(ConditionElement const& element) const {
    std::string text = "{" + renderPart(element.head, ConditionElementPartType::Port);
    // The first signal follows "; " and later ones ", ", as in {p1; a, b}. An empty hierarchy
    // leaves {p1}.
    char const* separator = "; ";
    for (ConditionElementPart const& part : element.hierarchy) {
      text += separator + renderPart(part, ConditionElementPartType::Signal);
      separator = ", ";
    }
    return text + "}";
  }
};

// EXPECT_EQ does not stop the loop, so one run reports all failing rows of a table.
template <typename Render> void expectRows(std::vector<ParseRow> const& rows, Render render) {
  for (ParseRow const& row : rows)
    EXPECT_EQ(render(row), row.expected) << "text «" << utf8(row.text) << "»";
}

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

std::string escaped(char16_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%04X}", static_cast<unsigned>(c));
  return buffer;
}

} // namespace

// Valid runs go through the UTF converter; a lone surrogate is shown as \x{D800}.
std::string utf8(std::u16string const& text) {
  std::string result;
  std::size_t runStart = 0;
  // By default utf_to_utf skips invalid sequences, so a lone surrogate would vanish from the text.
  // It must therefore stay out of the runs passed here.
  auto const flush = [&](std::size_t end) {
    result += boost::locale::conv::utf_to_utf<char>(text.substr(runStart, end - runStart));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isSurrogate(text[i]))
      continue;
    // The bound is tested before text[i + 1] is read, so a high surrogate at the end counts as
    // lone. Both halves of a proper pair stay in the current run.
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isSurrogate(text[i + 1]) &&
        !isHighSurrogate(text[i + 1])) {
      ++i;
      continue;
    }
    flush(i);
    result += escaped(text[i]);
    // For a, 0xD800, b the loop flushes "a", appends \x{D800} and restarts the run at index 2; the
    // last flush adds "b".
    runStart = i + 1;
  }
  flush(text.size());
  return result;
}

std::string renderItems(std::vector<ConditionParseItem> const& items) {
  std::string text;
  for (ConditionParseItem const& item : items) {
    // No item renders as empty text, so an empty result means that this is the first item.
    if (!text.empty())
      text += ", ";
    text += boost::apply_visitor(ItemText(), item);
  }
  return text;
}

std::string renderResult(ConditionParseResult const& result) {
  return renderItems(result.get<0>()) + " | " + renderItems(result.get<1>()) + " | «" +
         utf8(result.get<2>()) + "» | «" + utf8(result.get<3>()) + "»";
}

void expectConstraintRows(std::vector<ParseRow> const& rows) {
  expectRows(rows, [](ParseRow const& row) {
    return renderItems(ConditionParser::parseConditionConstraint(row.text, row.names));
  });
}

void expectTriggerRows(std::vector<ParseRow> const& rows) {
  expectRows(rows, [](ParseRow const& row) {
    return renderItems(ConditionParser::parseConditionTrigger(row.text, row.names));
  });
}

void expectConditionRows(std::vector<ParseRow> const& rows) {
  expectRows(rows, [](ParseRow const& row) {
    return renderResult(ConditionParser::parseCondition(row.text, row.names));
  });
}

} // namespace sd::core::test
