// Free-standing helpers for callers that work with the uuids finders yield.
#pragma once

#include <sd/core/Export.hpp>

#include <boost/uuid/uuid.hpp>

namespace sd::core::FinderUtils {

/// The all-zero uuid.
SD_CORE_API boost::uuids::uuid getNilUuid();
/// Raises "sequencediagram:Command" "InvalidModelElement" (no arguments).
[[noreturn]] SD_CORE_API void throwInvalidElementException();

} // namespace sd::core::FinderUtils
