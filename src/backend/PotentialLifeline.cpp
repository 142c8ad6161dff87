// A backend element that may become a lifeline.
#include <sd/core/PotentialLifeline.hpp>

#include "PotentialJSON.hpp"

#include <utility>

namespace sd::core {

PotentialLifeline::PotentialLifeline(std::u16string name, std::u16string id)
    : lifelineName(std::move(name)), lifelineID(std::move(id)) {}

std::u16string const& PotentialLifeline::getLifelineName() const { return lifelineName; }

std::u16string const& PotentialLifeline::getLifelineID() const { return lifelineID; }

// The arguments go in the reverse of the constructor's order, so the ID lands under "uri" and the
// name under "name"; both are strings, and a swap would still compile.
JSONObject PotentialLifeline::toJSON() const { return uriNameJSON(lifelineID, lifelineName); }

} // namespace sd::core
