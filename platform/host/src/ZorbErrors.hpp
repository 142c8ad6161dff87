// The failures of the class-object system: catalog "host:zorb", the name at fault as the one
// argument.
#pragma once

#include <vksv/Diagnostics.hpp>

#include "UtfCodec.hpp"

#include <string_view>

namespace zorb::detail {

[[noreturn]] inline void raise(char const* key, std::string_view name) {
  vksvThrowIExceptionFromDiagnostic(vksvCreateDiagnostic(
      resource_core::BaseMsgID("host:zorb", key, {::host::detail::lenientUtf16(name)})));
}

} // namespace zorb::detail
