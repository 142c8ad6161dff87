// A named backend element that may take part in a diagram: a source, a destination or a
// condition-data item.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/JSONValue.hpp>

#include <string>

namespace sd::core {

class SD_CORE_API PotentialBase {
public:
  PotentialBase(std::u16string name, std::u16string id);
  PotentialBase(PotentialBase const&) = default;
  PotentialBase(PotentialBase&&) = default;
  PotentialBase& operator=(PotentialBase const&) = default;
  PotentialBase& operator=(PotentialBase&&) = default;
  virtual ~PotentialBase();

  std::u16string const& getName() const;
  std::u16string const& getID() const;

  // {"uri": id, "name": name}
  JSONObject toJSON() const;

private:
  std::u16string name;
  std::u16string id;
};

} // namespace sd::core
