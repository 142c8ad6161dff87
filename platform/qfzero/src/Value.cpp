/*
 * Names value types, compares two Values and hashes them, dispatching on the alternative held.
 * Comparison and hash both start from the variant's index, so the type counts as well as the
 * content.
 */
#include <qf/zero/Value.hpp>

#include <boost/container_hash/hash.hpp>
#include <boost/uuid/uuid_hash.hpp>

namespace qf::zero {

char const* valueTypeName(ValueType type) noexcept {
  switch (type) {
  case ValueType::None: return "none";
  case ValueType::Bool: return "bool";
  case ValueType::Int32: return "int32";
  case ValueType::UInt32: return "uint32";
  case ValueType::UInt64: return "uint64";
  case ValueType::Double: return "double";
  // From here on the returned names differ from the enumerators: Text gives "string", Id gives
  // "uuid".
  case ValueType::Text: return "string";
  case ValueType::Id: return "uuid";
  case ValueType::TextList: return "stringList";
  case ValueType::TextSet: return "stringSet";
  case ValueType::Pair: return "doublePair";
  case ValueType::Element: return "element";
  }
  // Reached only by a value outside the cases above.
  return "unknown";
}

bool sameValue(Value const& a, Value const& b) noexcept {
  // Different alternatives are unequal whatever they hold; past this check std::get<T>(b) cannot
  // miss.
  if (a.index() != b.index())
    return false;
  return std::visit(
      [&](auto const& x) {
        using T = std::decay_t<decltype(x)>;
        return sameValue(x, std::get<T>(b));
      },
      a);
}

std::size_t ValueHash::operator()(Value const& v) const noexcept {
  std::size_t seed = v.index();
  std::visit(
      [&](auto const& x) {
        using T = std::decay_t<decltype(x)>;
        // An empty value adds nothing: its hash is the bare index.
        if constexpr (std::is_same_v<T, std::monostate>) {
        } else if constexpr (std::is_same_v<T, Uuid>) {
          boost::hash_combine(seed, boost::uuids::hash_value(x));
        } else if constexpr (std::is_same_v<T, StringList> || std::is_same_v<T, StringSet> ||
                             std::is_same_v<T, DoublePair>) {
          // Mixes in the items one by one, so their iteration order affects the result.
          boost::hash_range(seed, x.begin(), x.end());
        } else {
          boost::hash_combine(seed, x);
        }
      },
      v);
  return seed;
}

} // namespace qf::zero
