// Short texts of parse results, so that parser tests compare rows of text.
#pragma once

#include <sd/core/ConditionParseItem.hpp>

#include <string>
#include <vector>

namespace sd::core::test {

// UTF-8 form of a UTF-16 text, for expectations and failure messages.
std::string utf8(std::u16string const& text);

// Items joined by ", ": true, false, 2.5, Plus, Minus, Rising, Falling, Crossing,
// {p1; a, b} for an element with head p1 and signals a and b. A part whose type is not the one
// its place calls for (Port for a head, Signal in a hierarchy) carries its type: {x!Character}.
std::string renderItems(std::vector<ConditionParseItem> const& items);

// "trigger items | constraint items | «trigger text» | «constraint text»".
std::string renderResult(ConditionParseResult const& result);

using Names = std::vector<std::u16string>;

// One row of a parser table: known names, input text, rendered result.
struct ParseRow {
  Names names;
  std::u16string text;
  std::string expected;
};

// Each row through parseConditionConstraint, parseConditionTrigger or parseCondition; a row that
// renders otherwise fails the running test and names its text.
void expectConstraintRows(std::vector<ParseRow> const& rows);
void expectTriggerRows(std::vector<ParseRow> const& rows);
void expectConditionRows(std::vector<ParseRow> const& rows);

} // namespace sd::core::test
