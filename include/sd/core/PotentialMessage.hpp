// A backend connection that may become a message, with the ends where it leaves and arrives.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/JSONValue.hpp>

#include <string>

namespace sd::core {

class SD_CORE_API PotentialMessage {
public:
  // Names come before ids here, while the record holds each id before its name.
  PotentialMessage(std::u16string const& messageName, std::u16string const& messageID,
                   std::u16string const& messageStartName, std::u16string const& messageStartID,
                   std::u16string const& messageEndName, std::u16string const& messageEndID);

  std::u16string const& getMessageID() const;
  std::u16string const& getMessageName() const;
  std::u16string const& getMessageStartID() const;
  std::u16string const& getMessageStartName() const;
  std::u16string const& getMessageEndID() const;
  std::u16string const& getMessageEndName() const;

  // The constant type texts of the three parts: "message", "messageStart", "messageEnd".
  std::u16string getMessageType() const;
  std::u16string getMessageStartType() const;
  std::u16string getMessageEndType() const;

  // {"message": {type, uri, name},
  //  "src": {type, uri, name, "parent": srcParent}, "dst": {type, uri, name, "parent": dstParent}}
  JSONObject toJSON(std::u16string const& srcParent, std::u16string const& dstParent) const;

private:
  std::u16string messageID;
  std::u16string messageName;
  std::u16string messageStartID;
  std::u16string messageStartName;
  std::u16string messageEndID;
  std::u16string messageEndName;
};

} // namespace sd::core
