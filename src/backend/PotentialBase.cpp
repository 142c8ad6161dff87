// A named backend element that may take part in a diagram.
#include <sd/core/PotentialBase.hpp>

#include "PotentialJSON.hpp"

#include <utility>

namespace sd::core {

PotentialBase::PotentialBase(std::u16string nameText, std::u16string idText)
    : name(std::move(nameText)), id(std::move(idText)) {}

PotentialBase::~PotentialBase() = default;

std::u16string const& PotentialBase::getName() const { return name; }

std::u16string const& PotentialBase::getID() const { return id; }

JSONObject PotentialBase::toJSON() const { return uriNameJSON(id, name); }

} // namespace sd::core
