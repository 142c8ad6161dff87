// The condition data that message and operand conditions may name: candidate items, a default
// value, and the backend id of every port name that the condition parser is to recognise.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/JSONValue.hpp>
#include <sd/core/PotentialBase.hpp>

#include <map>
#include <string>
#include <vector>

namespace sd::core {

class SD_CORE_API PotentialConditionData {
public:
  // Both take over the contents of conditionData by swapping, which leaves the caller's vector
  // empty.
  PotentialConditionData(std::vector<PotentialBase>& conditionData,
                         std::u16string const& defaultValue);
  PotentialConditionData(std::vector<PotentialBase>& conditionData,
                         std::u16string const& defaultValue,
                         std::map<std::u16string, std::u16string> const& conditionDataMap);

  // The items whose names a parsed trigger must match.
  std::vector<PotentialBase> const& getConditionData() const;
  std::u16string const& getDefaultValue() const;
  // Port name to backend element id; its keys are the names the parser recognises.
  std::map<std::u16string, std::u16string> const& getConditionDataMap() const;

  // {"defaultValue": defaultValue, "items": [item.toJSON() ...]}; the map is not written.
  JSONObject toJSON() const;

private:
  std::vector<PotentialBase> conditionData;
  std::u16string defaultValue;
  std::map<std::u16string, std::u16string> conditionDataMap;
};

} // namespace sd::core
