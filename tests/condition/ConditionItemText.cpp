// Short texts of parse results.
#include "ConditionItemText.hpp"

#include <sd/core/ConditionParser.hpp>

#include <boost/locale/encoding_utf.hpp>
#include <gtest/gtest.h>

#include <charconv>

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
  return "?";
}

std::string renderPart(ConditionElementPart const& part, ConditionElementPartType expected) {
  std::string text = utf8(part.name);
  if (part.type != expected)
    text += std::string("!") + partTypeName(part.type);
  return text;
}

struct ItemText : boost::static_visitor<std::string> {
  std::string operator()(bool flag) const { return flag ? "true" : "false"; }
  std::string operator()(double value) const {
    char buffer[64];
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
    char const* separator = "; ";
    for (ConditionElementPart const& part : element.hierarchy) {
      text += separator + renderPart(part, ConditionElementPartType::Signal);
      separator = ", ";
    }
    return text + "}";
  }
};

template <typename Render> void expectRows(std::vector<ParseRow> const& rows, Render render) {
  for (ParseRow const& row : rows)
    EXPECT_EQ(render(row), row.expected) << "text «" << utf8(row.text) << "»";
}

} // namespace

std::string utf8(std::u16string const& text) {
  return boost::locale::conv::utf_to_utf<char>(text);
}

std::string renderItems(std::vector<ConditionParseItem> const& items) {
  std::string text;
  for (ConditionParseItem const& item : items) {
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
