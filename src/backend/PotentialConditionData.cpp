// The condition data that message and operand conditions may name.
#include <sd/core/PotentialConditionData.hpp>

#include "PotentialJSON.hpp"

namespace sd::core {

PotentialConditionData::PotentialConditionData(std::vector<PotentialBase>& items,
                                               std::u16string const& defaultText)
    : defaultValue(defaultText) {
  // The swap takes over the caller's items without copying them, which is why `items` is not
  // const. The caller's vector no longer holds them afterwards.
  conditionData.swap(items);
}

// Unlike the items, the port IDs come in by const reference, so the caller's map keeps its
// entries.
PotentialConditionData::PotentialConditionData(
    std::vector<PotentialBase>& items, std::u16string const& defaultText,
    std::map<std::u16string, std::u16string> const& portIDs)
    : defaultValue(defaultText), conditionDataMap(portIDs) {
  conditionData.swap(items);
}

std::vector<PotentialBase> const& PotentialConditionData::getConditionData() const {
  return conditionData;
}

std::u16string const& PotentialConditionData::getDefaultValue() const { return defaultValue; }

std::map<std::u16string, std::u16string> const&
PotentialConditionData::getConditionDataMap() const {
  return conditionDataMap;
}

// Only the default value and the items are written. The port ID map is left out, so two objects
// that differ only in it give the same JSON.
JSONObject PotentialConditionData::toJSON() const {
  JSONObject object;
  object.emplace(u"defaultValue", defaultValue);
  object.emplace(u"items", arrayJSON(conditionData,
                                     [](PotentialBase const& item) { return item.toJSON(); }));
  return object;
}

} // namespace sd::core
