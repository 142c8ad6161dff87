// The candidate sources, destinations and connections offered for new messages.
#include <sd/core/PotentialMessages.hpp>

#include "PotentialJSON.hpp"

#include <utility>

namespace sd::core {

// Takes over the three vectors by move, so the caller must not count on their contents afterwards.
// The getters hand out references into this object, valid no longer than it is.
PotentialMessages::PotentialMessages(std::vector<PotentialBase>&& sourceElements,
                                     std::vector<PotentialBase>&& destinationElements,
                                     std::vector<PotentialMessage>&& connectionElements)
    : sources(std::move(sourceElements)), destinations(std::move(destinationElements)),
      connections(std::move(connectionElements)) {}

std::vector<PotentialBase> const& PotentialMessages::getSources() const { return sources; }

std::vector<PotentialBase> const& PotentialMessages::getDestinations() const {
  return destinations;
}

std::vector<PotentialMessage> const& PotentialMessages::getConnections() const {
  return connections;
}

// Both parents apply to every connection alike and are not written for sources or destinations.
// The three keys are present even when a list is empty, with an empty array as value.
JSONObject PotentialMessages::toJSON(std::u16string const& srcParent,
                                     std::u16string const& dstParent) const {
  auto const named = [](PotentialBase const& element) { return element.toJSON(); };
  JSONObject object;
  object.emplace(u"sources", arrayJSON(sources, named));
  object.emplace(u"destinations", arrayJSON(destinations, named));
  // Capturing the parents by reference is sound because arrayJSON calls the lambda only while it
  // runs and does not keep it.
  object.emplace(u"connections", arrayJSON(connections, [&](PotentialMessage const& message) {
                   return message.toJSON(srcParent, dstParent);
                 }));
  return object;
}

} // namespace sd::core
