// What the XML and the JSON form of models share: the format version, the metaclass
// tables both walk, value texts (uuids, numbers, code-unit hex), refusal with a message id,
// and the nested transaction that a parse runs in.
#pragma once

#include <foundation/core/except/IException.hpp>
#include <qf/zero/Errors.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/Value.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace qf::zero::io::detail {

/// The format version that the serializers write. Version 1 is the first one; a parse that
/// may evolve accepts every version from `kOldestFormatVersion` up to this one.
inline constexpr int kFormatVersion = 1;
inline constexpr int kOldestFormatVersion = 1;

/// Names that the text forms use for an element's class and uuid. No metaclass may have a
/// property of either name.
inline constexpr std::string_view kClassName = "class";
inline constexpr std::string_view kIdName = "id";
/// Appended to an XML attribute name when the text is given as code-unit hex.
inline constexpr char const* kHexSuffix = ".utf16";

/// Refuses a text: raises "qf0:messages" `key` with the place (an offset or an element's
/// uuid) and the offending item, cut to at most 64 code units.
[[noreturn]] void refuse(char const* key, std::u16string const& where, std::u16string_view item);
[[noreturn]] void refuse(char const* key, std::u16string const& where, std::string_view item);

std::u16string offsetText(std::size_t offset);
std::u16string ascii16(std::string_view text);

// ---- metaclass tables ------------------------------------------------------------------------

/// One written property of a class: every property but the container ends, which the
/// nesting of the text gives.
struct PropertyEntry {
  meta::Property const* property;
  std::string_view name;
  std::u16string name16;
  /// The XML attribute name of a text given as code-unit hex (see XmlSerializer.cpp).
  std::string hexName;
  /// Typed access to the field of an attribute; empty for other properties and for
  /// attributes that only have the reflective calls.
  meta::detail::FieldAccess access;
};

/// The value of attribute `pe` of `e` in the canonical type of its value type (see
/// `meta::detail::CanonicalType`), or null when it is absent. `scratch` may hold the value
/// and must live while the pointer is used.
inline void const* readAttribute(PropertyEntry const& pe, ModelElementImpl const& e, Value& scratch) {
  if (pe.access.read)
    return pe.access.read(*pe.property, e, scratch);
  scratch = pe.property->getValue(e);
  return std::visit(
      [](auto const& x) -> void const* {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>)
          return nullptr;
        else
          return &x;
      },
      scratch);
}

template <ValueType type> meta::detail::CanonicalType<type> const& as(void const* value) {
  return *static_cast<meta::detail::CanonicalType<type> const*>(value);
}

struct ClassEntry {
  meta::Class const* cls = nullptr;
  std::u16string name16;
  std::vector<PropertyEntry> properties;
  /// Positions in `properties`: the ones an XML start tag holds (single values and
  /// references), and the ones written as child tags (lists of texts and containments).
  std::vector<std::size_t> attributes;
  std::vector<std::size_t> children;
  /// Per property: the number of the last element that gave it (duplicate detection).
  mutable std::vector<std::uint64_t> seen;

  /// The position of the property called `name` in `properties`, or -1. The property at
  /// `hint` is looked at first: texts give properties in their order.
  template <class Ch> std::ptrdiff_t find(std::basic_string_view<Ch> name, std::size_t hint = 0) const {
    if (hint < properties.size() && nameOf(properties[hint], name) == name)
      return static_cast<std::ptrdiff_t>(hint);
    for (std::size_t i = 0; i < properties.size(); ++i)
      if (nameOf(properties[i], name) == name)
        return static_cast<std::ptrdiff_t>(i);
    return -1;
  }

private:
  template <class Ch>
  static std::basic_string_view<Ch> nameOf(PropertyEntry const& pe, std::basic_string_view<Ch>) {
    if constexpr (sizeof(Ch) == 1)
      return pe.name;
    else
      return pe.name16;
  }
};

/// The tables of the classes met during one serialization or parse, built on first use.
class MetaCache {
public:
  ClassEntry const& of(meta::Class const& c);
  /// The class with that qualified name, or null.
  meta::Class const* findClass(std::string_view qualifiedName);
  meta::Class const* findClass(std::u16string_view qualifiedName);

private:
  std::vector<std::unique_ptr<ClassEntry>> byId_;
  std::unordered_map<std::string_view, meta::Class const*> byName_;
  /// Keys view the names held in the class entries.
  std::unordered_map<std::u16string_view, meta::Class const*> byName16_;
  std::string scratch_;
};

// ---- value texts --------------------------------------------------------------------------

/// The value of each hex digit, -1 for every other byte.
inline constexpr std::array<std::int8_t, 256> kHexValue = [] {
  std::array<std::int8_t, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                     : -1);
  return t;
}();

inline int hexDigit(char32_t c) noexcept { return c < 256 ? kHexValue[c] : -1; }

/// Where the two digits of each byte of a uuid stand in its 36 characters.
inline constexpr std::uint8_t kUuidDigitAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

/// The 36 characters of the canonical uuid form (lower-case hex, 8-4-4-4-12).
template <class Ch> void formatUuid(Uuid const& id, Ch* out) {
  static char const digits[] = "0123456789abcdef";
  out[8] = out[13] = out[18] = out[23] = static_cast<Ch>('-');
  for (std::size_t i = 0; i < 16; ++i) {
    out[kUuidDigitAt[i]] = static_cast<Ch>(digits[id.data[i] >> 4]);
    out[kUuidDigitAt[i] + 1] = static_cast<Ch>(digits[id.data[i] & 15]);
  }
}

/// Reads the canonical form (either case); false for anything else.
template <class Ch> bool parseUuid(Ch const* text, std::size_t size, Uuid& out) noexcept {
  if (size != 36 || text[8] != static_cast<Ch>('-') || text[13] != static_cast<Ch>('-') ||
      text[18] != static_cast<Ch>('-') || text[23] != static_cast<Ch>('-'))
    return false;
  int bad = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hexDigit(static_cast<char32_t>(static_cast<std::make_unsigned_t<Ch>>(text[kUuidDigitAt[i]])));
    int lo =
        hexDigit(static_cast<char32_t>(static_cast<std::make_unsigned_t<Ch>>(text[kUuidDigitAt[i] + 1])));
    bad |= hi | lo;
    out.data[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return bad >= 0;
}

/// The uuid that the 32 hex digits at `digits` (either case, no dashes) spell; false when one
/// is no hex digit. Reads 16 digits at a time where SSE2 is.
bool parseUuidDigits(char const* digits, Uuid& out) noexcept;
/// `parseUuid` for UTF-16 through `parseUuidDigits`: the same forms accepted.
bool parseUuid16(char16_t const* text, std::size_t size, Uuid& out) noexcept;

std::u16string uuidText(Uuid const& id);

/// The shortest text that reads back as exactly `value` ("inf", "-inf", "nan" included).
std::size_t formatDouble(double value, char* out, std::size_t capacity);
bool parseDouble(std::string_view text, double& out) noexcept;
/// A decimal integer of type `T` and nothing else (no sign for unsigned types, no '+', no
/// spaces); false when out of range.
template <class T> bool parseInteger(std::string_view text, T& out) noexcept {
  if (text.empty())
    return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

/// True when every code unit of `text` is one that XML carries (tab, line feed, carriage
/// return, U+0020 to U+FFFD without U+FFFE and U+FFFF) and every surrogate is paired.
bool xmlCarries(std::u16string_view text) noexcept;
/// True when `text` has no unpaired surrogate.
bool wellFormedUtf16(std::u16string_view text) noexcept;
/// True when `text` holds no surrogate code unit at all (paired or not).
bool surrogateFree(std::u16string_view text) noexcept;

/// The code units of `text` as four lower-case hex digits each, appended to `out`.
void appendCodeUnitHex(std::u16string_view text, std::string& out);
/// The reverse of `appendCodeUnitHex`; false when `hex` is not groups of four hex digits.
bool parseCodeUnitHex(std::string_view hex, std::u16string& out);

/// `text` as UTF-8, appended to `out`; `text` is well-formed UTF-16.
void appendUtf8(std::u16string_view text, std::string& out);

/// Elements by uuid: an open-addressing table for the uuids of one text.
class UuidMap {
public:
  /// Room for `n` uuids without growing, when the map is still empty.
  void reserve(std::size_t n);
  /// The slot for `id`, made empty; null when `id` is there already.
  ModelElementImpl** insert(Uuid const& id);
  /// The element under `id`, or null.
  ModelElementImpl* find(Uuid const& id) const noexcept;
  /// Starts fetching the slot where a `find(id)` begins into the cache.
  void prefetch(Uuid const& id) const noexcept {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[hash(id) & (slots_.size() - 1)]);
  }

private:
  struct Slot {
    Uuid id;
    ModelElementImpl* element;
    bool used;
  };
  static std::size_t hash(Uuid const& id) noexcept;
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// ---- the transaction of a parse ----------------------------------------------------------------

/// A child of the caller's open transaction. Everything a parse writes goes into it; it is
/// rolled back unless `commit` was called, so a refused text leaves the model as it was.
class ParseTransaction {
public:
  /// Refused with "qf0:messages" "NoActiveTransaction" when `model` has none open.
  explicit ParseTransaction(ModelImpl& model);
  ~ParseTransaction();
  ParseTransaction(ParseTransaction const&) = delete;
  ParseTransaction& operator=(ParseTransaction const&) = delete;
  void commit();

private:
  Transaction transaction_;
};

/// A reference read from a text, set once every element of the text exists.
struct PendingReference {
  ModelElementImpl* element;
  meta::Property const* property;
  Uuid target;
  std::size_t where; ///< offset (XML) or index of the element in the text (JSON)
};

/// A new element with the uuid `id` that a text gives; a uuid the model holds already is
/// refused at `where()`. (The model checks it anyway; no lookup is spent on it here.)
template <class Where>
ModelElementImpl* createElement(ModelImpl& model, meta::Class const& cls, Uuid const& id, Where&& where) {
  try {
    return model.createElement(cls, id);
  } catch (foundation::core::except::IException const& e) {
    if (e.key() == "DuplicateUuid")
      refuse("DuplicateUuid", where(), uuidText(id));
    throw;
  }
}

/// Sets attribute `p` of `e`, an element that this parse made and has not yet put into a
/// container. Without an index the value is stored as it is, unrecorded: undoing the
/// creation discards the element and the report names it as created, so there is nothing
/// to undo or to report, and a value equal to the default but for its bits (-0.0 over 0.0)
/// is kept. An indexed property goes through the model, which keeps its index.
void setNewAttribute(ModelImpl& model, ModelElementImpl& e, meta::Property const& p, Value const& v);

/// The same with a value in the canonical type of the property's value type, which may be
/// moved from; null empties an optional attribute.
template <class C>
void setNewAttribute(ModelImpl& model, ModelElementImpl& e, PropertyEntry const& pe, C* value) {
  if (pe.access.store && !pe.property->isIndexed())
    pe.access.store(*pe.property, e, value);
  else
    setNewAttribute(model, e, *pe.property, value ? Value(std::move(*value)) : Value());
}

/// The same without the model, indexed or not: for an element that the model takes into
/// its indexes later (a load into a fresh model).
template <class C> void storeField(ModelElementImpl& e, PropertyEntry const& pe, C* value) {
  if (pe.access.store)
    pe.access.store(*pe.property, e, value);
  else
    pe.property->storeValue(e, value ? Value(std::move(*value)) : Value());
}

/// Checks the class of a new child against the containment that holds it.
bool fitsType(meta::Property const& p, meta::Class const& c) noexcept;

/// The key of `child` in map `p`, read into `scratch`; a child without its key is refused
/// at `where()`.
template <class Where>
Uuid const& mapKeyOf(meta::Property const& p, ModelElementImpl const& child, Value& scratch, Where&& where) {
  scratch = p.getMapKey()->getValue(child);
  Uuid const* k = std::get_if<Uuid>(&scratch);
  if (!k)
    refuse("InvalidValue", where(), std::string_view(p.getMapKey()->getName()));
  return *k;
}

/// Attaches a finished child to `owner` through containment `p`; a map element without its
/// key, or with a key already taken, is refused at `where()`.
template <class Where>
void attachChild(ModelImpl& model, ModelElementImpl& owner, meta::Property const& p, ModelElementImpl& child,
                 Where&& where) {
  switch (p.getMultiplicity()) {
  case meta::Multiplicity::One: model.setValue(owner, p, Value(&child)); return;
  case meta::Multiplicity::Many: model.insert(owner, p, child); return;
  case meta::Multiplicity::Map: {
    Value scratch;
    Uuid const& k = mapKeyOf(p, child, scratch, where);
    // The model refuses a key that is taken before it changes anything; the refusal is
    // given again with the place and the key.
    try {
      model.mapInsert(owner, p, child);
    } catch (foundation::core::except::IException const& e) {
      if (e.key() == "UniquenessConstraint")
        refuse("UniquenessConstraint", where(), uuidText(k));
      throw;
    }
    return;
  }
  }
}

/// `target`, the element that reference `r` names (null when none was found), once it is
/// found and of the class the reference takes; refused at `where()` otherwise.
template <class Where>
ModelElementImpl& checkedTarget(PendingReference const& r, ModelElementImpl* target, Where&& where) {
  if (!target)
    refuse("UnresolvedReference", where(), uuidText(r.target));
  if (!fitsType(*r.property, target->metaClass()))
    refuse("CannotCastIncompatibleTypes", where(), uuidText(r.target));
  return *target;
}

/// Sets a reference read from a text to `target`, the element its uuid named (null when
/// none was found).
template <class Where>
void setReference(ModelImpl& model, PendingReference const& r, ModelElementImpl* target, Where&& where) {
  model.setValue(*r.element, *r.property, Value(&checkedTarget(r, target, where)));
}

} // namespace qf::zero::io::detail
