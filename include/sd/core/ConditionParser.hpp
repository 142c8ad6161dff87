// Parses condition text (triggers, constraints and whole message conditions) over known port names.
#pragma once

#include <sd/core/ConditionParseItem.hpp>
#include <sd/core/Export.hpp>

#include <string>
#include <vector>

namespace sd::core {

// The three parse operations; no objects, no state. None of them throws on any text: a text
// that does not parse is reported by a false flag, the last item of each item vector.
class SD_CORE_API ConditionParser {
public:
  ConditionParser() = delete;

  // The known ports referred to in a Boolean constraint, each with its dotted signal path,
  // in text order, then the success flag. Everything else in the text is passed over.
  static std::vector<ConditionParseItem>
  parseConditionConstraint(std::u16string const& text, std::vector<std::u16string> const& names);

  // A trigger: «type(port[.signals] [sign number])» or a bare «port[.signals]». Items in text
  // order (type, element, sign, number), then the success flag. Items appended by a first
  // alternative that failed stay in front of what the second appends.
  static std::vector<ConditionParseItem>
  parseConditionTrigger(std::u16string const& text, std::vector<std::u16string> const& names);

  // A message condition «trigger[constraint]»: splits the text and parses both halves. When the
  // split fails, both item vectors are [false] and both texts are the whole input.
  static ConditionParseResult parseCondition(std::u16string const& text,
                                             std::vector<std::u16string> const& names);
};

} // namespace sd::core
