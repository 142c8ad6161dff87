// What the XML and the JSON form of models share: the format version, the metaclass
// tables both walk, value texts (uuids, numbers, code-unit hex), refusal with a message id,
// and the nested transaction that a parse runs in.
#pragma once

#include <qf/zero/Errors.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/Value.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
};

struct ClassEntry {
  meta::Class const* cls = nullptr;
  std::u16string name16;
  std::vector<PropertyEntry> properties;
  /// Per property: the number of the last element that gave it (duplicate detection).
  mutable std::vector<std::uint64_t> seen;

  /// The position of the property called `name` in `properties`, or -1.
  template <class Ch> std::ptrdiff_t find(std::basic_string_view<Ch> name) const {
    for (std::size_t i = 0; i < properties.size(); ++i) {
      if constexpr (sizeof(Ch) == 1) {
        if (properties[i].name == name)
          return static_cast<std::ptrdiff_t>(i);
      } else if (std::u16string_view(properties[i].name16) == name) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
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
  std::string scratch_;
};

// ---- value texts --------------------------------------------------------------------------

/// The 36 characters of the canonical uuid form (lower-case hex, 8-4-4-4-12).
template <class Ch> void formatUuid(Uuid const& id, Ch* out) {
  static char const digits[] = "0123456789abcdef";
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      out[pos++] = static_cast<Ch>('-');
    out[pos++] = static_cast<Ch>(digits[id.data[i] >> 4]);
    out[pos++] = static_cast<Ch>(digits[id.data[i] & 15]);
  }
}

inline int hexDigit(char32_t c) noexcept {
  if (c >= '0' && c <= '9')
    return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<int>(c - 'A' + 10);
  return -1;
}

/// Reads the canonical form (either case); false for anything else.
template <class Ch> bool parseUuid(Ch const* text, std::size_t size, Uuid& out) noexcept {
  if (size != 36)
    return false;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[pos++] != static_cast<Ch>('-'))
        return false;
    }
    int hi = hexDigit(static_cast<char32_t>(text[pos++]));
    int lo = hexDigit(static_cast<char32_t>(text[pos++]));
    if (hi < 0 || lo < 0)
      return false;
    out.data[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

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

/// The code units of `text` as four lower-case hex digits each, appended to `out`.
void appendCodeUnitHex(std::u16string_view text, std::string& out);
/// The reverse of `appendCodeUnitHex`; false when `hex` is not groups of four hex digits.
bool parseCodeUnitHex(std::string_view hex, std::u16string& out);

/// `text` as UTF-8, appended to `out`; `text` is well-formed UTF-16.
void appendUtf8(std::u16string_view text, std::string& out);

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

/// Checks the class of a new child against the containment that holds it.
bool fitsType(meta::Property const& p, meta::Class const& c) noexcept;

/// Attaches a finished child to `owner` through containment `p`; a map element without its
/// key, or with a key already taken, is refused at `where()`.
template <class Where>
void attachChild(ModelImpl& model, ModelElementImpl& owner, meta::Property const& p, ModelElementImpl& child,
                 Where&& where) {
  switch (p.getMultiplicity()) {
  case meta::Multiplicity::One:
    model.setValue(owner, p, Value(&child));
    return;
  case meta::Multiplicity::Many:
    model.insert(owner, p, child);
    return;
  case meta::Multiplicity::Map: {
    Value key = p.getMapKey()->getValue(child);
    Uuid const* k = std::get_if<Uuid>(&key);
    if (!k)
      refuse("InvalidValue", where(), std::string_view(p.getMapKey()->getName()));
    if (p.map(owner)->count(*k))
      refuse("UniquenessConstraint", where(), uuidText(*k));
    model.mapInsert(owner, p, child);
    return;
  }
  }
}

/// Sets a reference read from a text to `target`, the element its uuid named (null when
/// none was found).
template <class Where>
void setReference(ModelImpl& model, PendingReference const& r, ModelElementImpl* target, Where&& where) {
  if (!target)
    refuse("UnresolvedReference", where(), uuidText(r.target));
  if (!fitsType(*r.property, target->metaClass()))
    refuse("CannotCastIncompatibleTypes", where(), uuidText(r.target));
  model.setValue(*r.element, *r.property, Value(target));
}

} // namespace qf::zero::io::detail
