// Runs the Qi grammars of the condition language; the only door to them.
//
// All of Qi stays in ConditionGrammar.cpp, so this header is cheap to include. Each function
// builds its own symbol table, skipper and grammar, and destroys them before it returns.
#pragma once

#include <sd/core/ConditionParseItem.hpp>

#include <boost/optional/optional.hpp>

#include <string>
#include <vector>

namespace sd::core {

// The grammar "constraint" over the known names and the 64 filler characters. Appends every
// element that the scan found, fillers included, in text order; returns whether the scan
// reached the end of the text.
bool runConstraintGrammar(std::u16string const& text, std::vector<std::u16string> const& names,
                          std::vector<ConditionParseItem>& found);

// The grammar "trigger" over the known names. Appends the items of both alternatives as they
// were recognised, also those of a first alternative that failed; returns whether it matched.
bool runTriggerGrammar(std::u16string const& text, std::vector<std::u16string> const& names,
                       std::vector<ConditionParseItem>& items);

// Whether a trigger text opens with a trigger-type keyword followed, white space apart, by
// "(": the only form in which the trigger grammar's type item belongs to the trigger. A
// known name that begins with a keyword («risingEdge.s») leaves a type item in front of a
// bare reference without it.
bool opensTriggerTypeCall(std::u16string const& text);

// The two halves of a message condition; the constraint is absent without brackets.
struct ConditionTexts {
  std::u16string trigger;
  boost::optional<std::u16string> constraint;
};

// The grammar "condition": splits «trigger[constraint]»; returns whether the text has that form.
bool runConditionGrammar(std::u16string const& text, ConditionTexts& texts);

} // namespace sd::core
