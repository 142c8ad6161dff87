// Helpers of the persistence tests: readable message ids in failures, a model's XML text,
// and reference writes that bypass the chain operations.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>
#include <qf/zero/io/Serialization.hpp>
#include <resource_core/BaseMsgID.hpp>

#include <ostream>
#include <string>

namespace resource_core {
inline void PrintTo(BaseMsgID const& id, std::ostream* os) { *os << id.toString(); }
} // namespace resource_core

namespace sd::test {

/// The framework's XML text of a whole model.
inline std::u16string xmlOf(qf::zero::Model const& model) {
  std::u16string text;
  qf::zero::io::XmlSerializer().serialize(model, qf::zero::io::SerializationOutput::forUTF16String(text));
  return text;
}

/// Writes a reference reflectively, the way a parser does, so that a test can build links
/// (loops, links across operands) that the chain operations never make.
inline void setReference(qf::zero::ModelElement const& from, qf::zero::meta::Property const& property,
                         qf::zero::ModelElement const& to) {
  from->modelImpl()->setValue(*from.get(), property, qf::zero::Value(static_cast<qf::zero::ModelElementImpl*>(to.get())));
}

} // namespace sd::test
