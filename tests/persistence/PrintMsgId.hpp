// Readable message ids in test failures.
#pragma once

#include <resource_core/BaseMsgID.hpp>

#include <ostream>

namespace resource_core {
inline void PrintTo(BaseMsgID const& id, std::ostream* os) { *os << id.toString(); }
} // namespace resource_core
