// The edge that a signal trigger waits for.
#pragma once

namespace sd::core {

enum class ConditionTriggerType : int {
  None = 0, // a bare port reference; the parser never produces it
  Rising = 1,
  Falling = 2,
  Crossing = 3
};

} // namespace sd::core
