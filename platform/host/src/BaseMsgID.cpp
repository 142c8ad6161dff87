/*
 * Renders a message id as catalog:key, followed by its arguments in parentheses if it has any, as
 * in host:zorb:UnknownPackage(demo).
 */
#include <resource_core/BaseMsgID.hpp>

#include "UtfCodec.hpp"

namespace resource_core {

std::string BaseMsgID::toString() const {
  std::string result = catalog_ + ":" + key_;
  if (arguments_.empty()) {
    return result;
  }
  result += '(';
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) {
      result += ", ";
    }
    result += host::detail::lenientUtf8(arguments_[i]);
  }
  result += ')';
  return result;
}

} // namespace resource_core
