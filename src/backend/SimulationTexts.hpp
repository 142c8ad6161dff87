// Lookups in the text tables of the simulation commands and statuses: five texts in value
// order, then the fallback text.
#pragma once

#include <sd/core/Types.hpp>

namespace sd::core {

/// The text of `value`; any value outside 0 to 4 (compared as unsigned) gives the fallback.
inline ustring const& simulationText(ustring const (&table)[6], int value) noexcept {
  unsigned const index = static_cast<unsigned>(value);
  return index < 5 ? table[index] : table[5];
}

/// The value of the first of the five texts equal to `text`, else 0.
inline int simulationValue(ustring const (&table)[6], ustring const& text) noexcept {
  for (int value = 0; value < 5; ++value)
    if (table[value] == text)
      return value;
  return 0;
}

} // namespace sd::core
