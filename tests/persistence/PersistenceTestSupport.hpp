// Helpers of the persistence tests: readable message ids in failures, and reference writes
// that bypass the chain operations.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>
#include <resource_core/BaseMsgID.hpp>

#include <ostream>

namespace resource_core {
inline void PrintTo(BaseMsgID const& id, std::ostream* os) { *os << id.toString(); }
} // namespace resource_core

namespace sd::test {

/// Writes a reference reflectively, the way a parser does, so that a test can build links
/// (loops, links across operands) that the chain operations never make.
inline void setReference(qf::zero::ModelElement const& from, qf::zero::meta::Property const& property,
                         qf::zero::ModelElement const& to) {
  from->modelImpl()->setValue(*from.get(), property, qf::zero::Value(static_cast<qf::zero::ModelElementImpl*>(to.get())));
}

} // namespace sd::test
