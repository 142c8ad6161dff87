// The candidate sources, destinations and connections offered for new messages.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/JSONValue.hpp>
#include <sd/core/PotentialBase.hpp>
#include <sd/core/PotentialMessage.hpp>

#include <string>
#include <vector>

namespace sd::core {

class SD_CORE_API PotentialMessages {
public:
  // Takes over the contents of the three vectors and leaves them empty.
  PotentialMessages(std::vector<PotentialBase>&& sources,
                    std::vector<PotentialBase>&& destinations,
                    std::vector<PotentialMessage>&& connections);

  std::vector<PotentialBase> const& getSources() const;
  std::vector<PotentialBase> const& getDestinations() const;
  std::vector<PotentialMessage> const& getConnections() const;

  // {"sources": [...], "destinations": [...], "connections": [...]}, each in vector order; every
  // connection gets the same two parent texts.
  JSONObject toJSON(std::u16string const& srcParent, std::u16string const& dstParent) const;

private:
  std::vector<PotentialBase> sources;
  std::vector<PotentialBase> destinations;
  std::vector<PotentialMessage> connections;
};

} // namespace sd::core
