// A reflective text dump of a whole model, for comparing a model before and after an
// operation: every element from the top-level elements down, with every property.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <fl/i18n/Utf.hpp>

#include <boost/uuid/uuid_io.hpp>

#include <sstream>
#include <string>
#include <variant>

namespace sd::test {

namespace detail {

// Turns a model into text that can be compared as a plain string. dumpModel writes a header and
// hands each top-level element to dumpElement, which prints every property but the container and
// calls itself for list items, map entries and single contained elements. Everything else goes
// through valueText, where a reference becomes the target's uuid and is not followed, so links
// between elements cannot cause endless recursion.
inline std::string text(std::u16string const& s) { return "\"" + fl::i18n::to_utf8(s) + "\""; }

// The checks are made at compile time for each alternative of the variant, so the final branch
// only has to compile for types that can be streamed directly.
inline std::string valueText(qf::zero::Value const& value) {
  std::ostringstream out;
  std::visit(
      [&out](auto const& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>)
          out << "none";
        else if constexpr (std::is_same_v<V, bool>)
          out << (v ? "true" : "false");
        else if constexpr (std::is_same_v<V, std::u16string>)
          out << text(v);
        else if constexpr (std::is_same_v<V, qf::zero::StringList> || std::is_same_v<V, qf::zero::StringSet>) {
          // Every item is followed by a semicolon, so an empty list gives [] and the items s1 and
          // s2 give ["s1";"s2";].
          out << "[";
          for (auto const& s : v)
            out << text(s) << ";";
          out << "]";
        } else if constexpr (std::is_same_v<V, qf::zero::DoublePair>)
          out << "(" << v[0] << "," << v[1] << ")";
        else if constexpr (std::is_same_v<V, qf::zero::ModelElementImpl*>)
          out << (v ? boost::uuids::to_string(v->getUuid()) : std::string("null"));
        else
          out << v;
      },
      value);
  return out.str();
}

inline void dumpElement(qf::zero::ModelElementImpl& element, int depth, std::ostringstream& out) {
  std::string const indent(static_cast<std::size_t>(depth) * 2, ' ');
  out << indent << element.metaClass().getName() << " " << element.getUuid() << "\n";
  for (qf::zero::meta::Property const* property : element.metaClass().getAllProperties()) {
    // Skipped because the nesting of the output already shows the owner.
    if (property->getKind() == qf::zero::meta::PropertyKind::Container)
      continue;
    out << indent << "  ." << property->getName() << " = ";
    if (property->getMultiplicity() == qf::zero::meta::Multiplicity::Many) {
      out << "list\n";
      // Depth grows by two, one step for the property line and one for the child, so a child of a
      // depth 0 element starts four spaces in.
      for (qf::zero::ModelElementImpl* child : *property->list(element))
        dumpElement(*child, depth + 2, out);
    } else if (property->getMultiplicity() == qf::zero::meta::Multiplicity::Map) {
      out << "map\n";
      for (auto const& entry : *property->map(element)) {
        out << indent << "    [" << entry.first << "]\n";
        dumpElement(*entry.second, depth + 2, out);
      }
    } else if (property->isContainment()) {
      qf::zero::Value const value = property->getValue(element);
      // Throws std::bad_variant_access if the value holds another alternative, so an empty
      // containment has to arrive as a null element pointer.
      qf::zero::ModelElementImpl* child = std::get<qf::zero::ModelElementImpl*>(value);
      out << (child ? "contains" : "null") << "\n";
      if (child)
        dumpElement(*child, depth + 2, out);
    } else {
      out << valueText(property->getValue(element)) << "\n";
    }
  }
}

} // namespace detail

/// Every valid element reachable from the model's top-level elements, in order, one
/// property a line; contained elements are nested under their owner.
inline std::string dumpModel(qf::zero::Model const& model) {
  std::ostringstream out;
  // The element count also reveals a change in the model's size that the walk from the top-level
  // elements would not reach.
  out << "model " << model->getUuid() << " (" << model->size() << " elements)\n";
  for (qf::zero::ModelElement const& top : model->getTopLevelElements())
    detail::dumpElement(*top, 0, out);
  return out.str();
}

} // namespace sd::test
