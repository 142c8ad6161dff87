// A backend connection that may become a message.
#include <sd/core/PotentialMessage.hpp>

#include "PotentialJSON.hpp"

#include <utility>

namespace sd::core {

namespace {

// The type arrives by value because the getters that supply it return fresh strings, which can
// then be moved into the object; the URI and the name are copied from the message's own fields.
JSONObject partJSON(std::u16string type, std::u16string const& uri, std::u16string const& name) {
  JSONObject object = uriNameJSON(uri, name);
  object.emplace(u"type", std::move(type));
  return object;
}

// Differs from the message part only by "parent", the one value that comes from the caller of
// toJSON instead of from the stored message.
JSONObject endJSON(std::u16string type, std::u16string const& uri, std::u16string const& name,
                   std::u16string const& parent) {
  JSONObject object = partJSON(std::move(type), uri, name);
  object.emplace(u"parent", parent);
  return object;
}

} // namespace

// Each pair is passed name first, while the getters and JSON helpers put the ID first. All six
// parameters have the same type, so the compiler does not notice a mix-up; the initialisers match
// them by name.
PotentialMessage::PotentialMessage(std::u16string const& name, std::u16string const& id,
                                   std::u16string const& startName,
                                   std::u16string const& startID,
                                   std::u16string const& endName, std::u16string const& endID)
    : messageID(id), messageName(name), messageStartID(startID), messageStartName(startName),
      messageEndID(endID), messageEndName(endName) {}

std::u16string const& PotentialMessage::getMessageID() const { return messageID; }

std::u16string const& PotentialMessage::getMessageName() const { return messageName; }

std::u16string const& PotentialMessage::getMessageStartID() const { return messageStartID; }

std::u16string const& PotentialMessage::getMessageStartName() const { return messageStartName; }

std::u16string const& PotentialMessage::getMessageEndID() const { return messageEndID; }

std::u16string const& PotentialMessage::getMessageEndName() const { return messageEndName; }

// The three type texts are constants rather than fields, and toJSON takes them from these getters,
// so a changed text reaches callers and JSON alike.
std::u16string PotentialMessage::getMessageType() const { return u"message"; }

std::u16string PotentialMessage::getMessageStartType() const { return u"messageStart"; }

std::u16string PotentialMessage::getMessageEndType() const { return u"messageEnd"; }

JSONObject PotentialMessage::toJSON(std::u16string const& srcParent,
                                    std::u16string const& dstParent) const {
  JSONObject object;
  // The connection itself carries no "parent"; srcParent goes to "src" and dstParent to "dst"
  // below.
  object.emplace(u"message", partJSON(getMessageType(), messageID, messageName));
  object.emplace(u"src",
                 endJSON(getMessageStartType(), messageStartID, messageStartName, srcParent));
  object.emplace(u"dst", endJSON(getMessageEndType(), messageEndID, messageEndName, dstParent));
  return object;
}

} // namespace sd::core
