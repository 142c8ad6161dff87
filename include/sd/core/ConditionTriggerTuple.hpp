// The trigger that Operations::createConditionTrigger builds: edge type, element, offset sign
// and offset.
#pragma once

#include <sd/core/ConditionElement.hpp>
#include <sd/core/ConditionTriggerSign.hpp>
#include <sd/core/ConditionTriggerType.hpp>

#include <tuple>

namespace sd::core {

// Type None stands for a bare port reference (a message trigger): sign and offset are then not
// used. Otherwise a signal trigger on the element's edge, the offset being the fourth member.
using ConditionTriggerTuple = std::tuple<ConditionTriggerType, ConditionElement, ConditionTriggerSign, double>;

} // namespace sd::core
