// Reflective property values: one variant that every attribute and single reference of
// every metaclass can be read into and written from.
#pragma once

#include <qf/zero/Export.hpp>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace qf::zero {

class ModelElementImpl;

using Uuid = boost::uuids::uuid;
using StringList = std::vector<std::u16string>;
using StringSet = std::set<std::u16string>;
/// Two doubles: the form of small records such as a position or a size.
using DoublePair = std::array<double, 2>;

/// An absent optional value is `std::monostate`; a single reference is the element's impl
/// (null when empty).
using Value = std::variant<std::monostate, bool, std::int32_t, std::uint32_t, std::uint64_t,
                           double, std::u16string, Uuid, StringList, StringSet, DoublePair,
                           ModelElementImpl*>;

/// The kind of value a property holds, in the order of the alternatives of `Value`.
enum class ValueType : std::uint8_t {
  None,
  Bool,
  Int32,
  UInt32,
  UInt64,
  Double,
  Text,
  Id,
  TextList,
  TextSet,
  Pair,
  Element,
};

inline ValueType valueTypeOf(Value const& v) { return static_cast<ValueType>(v.index()); }

QF_ZERO_API char const* valueTypeName(ValueType type) noexcept;

struct ValueHash {
  QF_ZERO_API std::size_t operator()(Value const& v) const noexcept;
};

namespace detail {
template <class T, class V> struct VariantIndex;
template <class T, class... Ts> struct VariantIndex<T, std::variant<Ts...>> {
  static constexpr std::size_t compute() {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i)
      if (same[i])
        return i;
    return sizeof...(Ts);
  }
  static constexpr std::size_t value = compute();
};
} // namespace detail

/// Maps a C++ attribute type to and from `Value`. Specialise it for a record type
/// (see `DoublePair`) to use that type as an attribute.
template <class T, class = void> struct ValueTraits;

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> ||
                                       std::is_same_v<T, std::uint32_t> ||
                                       std::is_same_v<T, std::uint64_t> ||
                                       std::is_same_v<T, double> || std::is_same_v<T, std::u16string> ||
                                       std::is_same_v<T, Uuid> || std::is_same_v<T, StringList> ||
                                       std::is_same_v<T, StringSet> || std::is_same_v<T, DoublePair>>> {
  static constexpr bool optional = false;
  static constexpr ValueType type = static_cast<ValueType>(detail::VariantIndex<T, Value>::value);
  static Value to(T const& v) { return Value(v); }
  static T from(Value const& v) { return std::get<T>(v); }
};

template <class T> struct ValueTraits<boost::optional<T>> {
  static constexpr bool optional = true;
  static constexpr ValueType type = ValueTraits<T>::type;
  static Value to(boost::optional<T> const& v) {
    return v ? ValueTraits<T>::to(*v) : Value(std::monostate{});
  }
  static boost::optional<T> from(Value const& v) {
    boost::optional<T> out;
    if (!std::holds_alternative<std::monostate>(v))
      out.emplace(ValueTraits<T>::from(v));
    return out;
  }
};

/// Enumerations are stored as their 32-bit integer.
template <class E> struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr bool optional = false;
  static constexpr ValueType type = ValueType::Int32;
  static Value to(E v) { return Value(static_cast<std::int32_t>(v)); }
  static E from(Value const& v) { return static_cast<E>(std::get<std::int32_t>(v)); }
};

/// The no-change test of every write: equal values, with doubles compared bit for bit, so
/// that -0.0 differs from +0.0 and a NaN equals the same NaN. A write whose value is the
/// same as the stored one records nothing.
QF_ZERO_API bool sameValue(Value const& a, Value const& b) noexcept;

inline bool sameValue(double a, double b) noexcept {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}
inline bool sameValue(DoublePair const& a, DoublePair const& b) noexcept {
  return sameValue(a[0], b[0]) && sameValue(a[1], b[1]);
}
template <class T> bool sameValue(T const& a, T const& b);
template <class T> bool sameValue(boost::optional<T> const& a, boost::optional<T> const& b) {
  if (!a || !b)
    return !a && !b;
  return sameValue(*a, *b);
}
/// The same test on a typed field (the generated setters' fast path): alternatives of
/// `Value` and enumerations by `==`, record types (a position, a size) through their
/// `Value` form, so their doubles too compare bit for bit.
template <class T> bool sameValue(T const& a, T const& b) {
  if constexpr (std::is_enum_v<T> || detail::VariantIndex<T, Value>::value < std::variant_size_v<Value>)
    return a == b;
  else
    return sameValue(ValueTraits<T>::to(a), ValueTraits<T>::to(b));
}

} // namespace qf::zero
