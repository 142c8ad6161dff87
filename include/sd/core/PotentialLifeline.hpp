// A backend element that may become a lifeline.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/JSONValue.hpp>

#include <string>

namespace sd::core {

class SD_CORE_API PotentialLifeline {
public:
  PotentialLifeline(std::u16string lifelineName, std::u16string lifelineID);

  std::u16string const& getLifelineName() const;
  std::u16string const& getLifelineID() const;

  // {"uri": lifelineID, "name": lifelineName}
  JSONObject toJSON() const;

private:
  std::u16string lifelineName;
  std::u16string lifelineID;
};

} // namespace sd::core
