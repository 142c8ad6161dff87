// The sign of the offset of a signal trigger.
#pragma once

namespace sd::core {

enum class ConditionTriggerSign : int {
  None = 0, // a bare port reference; the parser never produces it
  Plus = 1,
  Minus = 2
};

} // namespace sd::core
