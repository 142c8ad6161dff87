// A reference to a port, or to a signal below a port, as written in condition text.
#pragma once

#include <sd/core/ConditionElementPart.hpp>
#include <sd/core/Export.hpp>

#include <boost/fusion/include/adapt_struct.hpp>

#include <vector>

namespace sd::core {

// Written as text, an element is the head name followed by ".name" for each hierarchy part.
struct SD_CORE_API ConditionElement {
  ConditionElementPart head;                  // the port
  std::vector<ConditionElementPart> hierarchy; // the signals after the dots, in text order
};

} // namespace sd::core

// The grammar fills an element as a two-member sequence: head, then hierarchy.
BOOST_FUSION_ADAPT_STRUCT(sd::core::ConditionElement, head, hierarchy)
