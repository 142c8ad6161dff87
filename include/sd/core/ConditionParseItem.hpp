// What the condition parser hands over: parse items, item vectors and the whole-condition result.
#pragma once

#include <sd/core/ConditionElement.hpp>
#include <sd/core/ConditionTriggerSign.hpp>
#include <sd/core/ConditionTriggerType.hpp>

#include <boost/tuple/tuple.hpp>
#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include <string>
#include <vector>

namespace sd::core {

// The alternative order is fixed, so which() is stable:
// 0 bool, 1 double, 2 ConditionTriggerSign, 3 ConditionTriggerType, 4 ConditionElement.
using ConditionParseItem =
    boost::variant<bool, double, ConditionTriggerSign, ConditionTriggerType, ConditionElement>;

// Trigger items, constraint items, trigger text, constraint text. Each item vector ends with
// the bool success flag of its half.
using ConditionParseResult = boost::tuple<std::vector<ConditionParseItem>,
                                          std::vector<ConditionParseItem>, std::u16string,
                                          std::u16string>;

} // namespace sd::core
