// One part of a condition element: a known port, a signal below it, or a filler character.
#pragma once

#include <sd/core/Export.hpp>

#include <string>
#include <utility>

namespace sd::core {

// Where a part of a condition element came from.
enum class ConditionElementPartType : int {
  Character = 0, // an identifier character matched where no known name starts; never handed out
  Port = 1,      // one of the known port names given to the parser
  Signal = 2     // an identifier after a "." that follows a port or another signal
};

struct SD_CORE_API ConditionElementPart {
  ConditionElementPart() = default;
  ConditionElementPart(std::u16string partName, ConditionElementPartType partType)
      : name(std::move(partName)), type(partType) {}

  std::u16string name;
  ConditionElementPartType type{};
};

} // namespace sd::core
