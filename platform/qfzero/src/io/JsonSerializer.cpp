// The JSON form of a list of elements, written and read with RapidJSON over UTF-16.
//
// The text (format version 1), without white space:
//
//   {"version":1,
//    "list":["<uuid>", …],            the listed elements, in the order of the list
//    "elements":[{…}, …]}             one tree per listed element that no other listed
//                                     element contains, in the order of the list
//
// An element is an object: "class" (qualified class name), "id" (uuid), then one member per
// property in the class's property order: numbers, true/false, texts as strings, uuids as
// canonical strings, two doubles as an array of two numbers, a list or set of texts as an
// array, a single reference as the target's uuid, a single containment as an object and a
// list or map of contained elements as an array of objects (maps in key order). Absent
// optional values, empty references and empty containments are left out. A text with an
// unpaired surrogate, which JSON cannot carry, is an array of its code units. Doubles are
// written in the shortest form that reads back exactly; NaN and the infinities as NaN,
// Infinity and -Infinity.
//
// References name their target by uuid: an element of the text, or else an element of the
// target model. A listed element is written with its whole containment subtree; the walk
// looks only at the listed elements, their subtrees and their container chains, so the cost
// does not grow with the size of the model.
//
// Reading runs in a child of the caller's open transaction, rolled back when the text is
// refused. The document is parsed iteratively (no recursion, whatever the nesting) with its
// encoding validated, then walked with an explicit stack; elements are attached to their
// containers bottom-up, references set when every element exists.
//
// Keys of "qf0:messages" raised for a refused text. Arguments: where (the offset in UTF-16
// code units for syntax errors, else the uuid of the element being read as the text gives
// it, empty at the top), then the offending name or value (at most 64 code units).
//   JsonNotWellFormed       not JSON: a syntax error or a truncated text
//   InvalidUTF16            an unpaired surrogate, raw or escaped
//   UnknownFormatVersion    "version" missing, not a number, or not one this reader knows
//   UnknownClass            a "class" that names no known class, or none given
//   CannotInstantiateAbstractClass  a "class" that is abstract
//   CannotCastIncompatibleTypes     a contained element of a class the containment does
//                           not take, or a reference to an element of the wrong class
//   UnknownProperty         a member that names no property of the class
//   DuplicateAttribute      a member given twice
//   InvalidValue            a value of the wrong JSON type or outside the property's range
//                           (or beyond a double's),
//                           a missing or nil "id", a map element without its key, "list" or
//                           "elements" missing or not arrays, a tree whose root is not listed
//   DuplicateUuid           a uuid given twice in the text, or (uuids kept) held by the
//                           target already
//   UniquenessConstraint    two elements of one map under the same key
//   UnresolvedReference     a reference, or an entry of "list", that names a uuid that is
//                           neither in the text nor (references only) in the target model
//   NoActiveTransaction     the target model has no open transaction (no arguments)

#include <qf/zero/io/Serialization.hpp>

#include "TextForms.hpp"

#include <qf/zero/Errors.hpp>
#include <qf/zero/Meta.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>
#include <unordered_set>

namespace qf::zero::io::detail {
/// RapidJSON checks some conditions of its input (an escaped unpaired low surrogate, for
/// one) with its assertion macro; here that refuses the text instead of ending the process.
struct JsonAssertion {};
[[noreturn]] inline void jsonAssertionFailed() { throw JsonAssertion{}; }
} // namespace qf::zero::io::detail

#define RAPIDJSON_ASSERT(x) ((x) ? static_cast<void>(0) : ::qf::zero::io::detail::jsonAssertionFailed())
#if defined(__clang__)
// RapidJSON's stacks compare `null + n` with their end before their first allocation,
// which clang's pointer-overflow check reports; the comparison is harmless.
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

namespace qf::zero::io {

using detail::ClassEntry;
using detail::PropertyEntry;
using detail::refuse;
using meta::Multiplicity;
using meta::Property;
using meta::PropertyKind;

namespace {

using Encoding = rapidjson::UTF16<char16_t>;
using JsonDocument = rapidjson::GenericDocument<Encoding>;
using JsonValue = rapidjson::GenericValue<Encoding>;

// Numbers come over as their text and are read here (see NumberReader): exactly, and
// without RapidJSON's own conversion, which misbehaves on a zero with an exponent. The
// parse is in situ, over a copy of the text: the reader's other way of handing a number
// over copies it onto the stack it reads it from, which garbles UTF-16 and can read freed
// memory.
// A text without any surrogate code unit cannot fail the encoding check, which is then left
// out: the reader's string scan copies the runs without a quote, backslash or control
// character in one go (see the specialization of ScanCopyUnescapedString below).
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseInsituFlag;
constexpr unsigned kSurrogateFreeParseFlags = kParseFlags & ~unsigned(rapidjson::kParseValidateEncodingFlag);

std::u16string_view const kVersionKey = u"version";
std::u16string_view const kListKey = u"list";
std::u16string_view const kElementsKey = u"elements";
std::u16string_view const kClassKey = u"class";
std::u16string_view const kIdKey = u"id";

/// The reader's input: a copy of the UTF-16 text, which may hold NUL code units, read in
/// situ: decoded strings are written over the text they were read from (never past it).
struct Utf16In {
  using Ch = char16_t;
  Ch* begin;
  Ch* cur;
  Ch* end;
  Ch* out = nullptr;
  Ch Peek() const { return cur == end ? Ch() : *cur; }
  Ch Take() { return cur == end ? Ch() : *cur++; }
  std::size_t Tell() const { return static_cast<std::size_t>(cur - begin); }
  Ch* PutBegin() { return out = cur; }
  void Put(Ch c) { *out++ = c; }
  void Flush() {}
  std::size_t PutEnd(Ch* from) { return static_cast<std::size_t>(out - from); }
};

/// The first code unit from `p` on (or `end`) that a string cannot carry as it is: a quote,
/// a backslash, a control character or a surrogate. Eight units at a time where SSE2 is.
char16_t const* plainRun(char16_t const* p, char16_t const* end) noexcept {
#if defined(__SSE2__)
  __m128i const quote = _mm_set1_epi16(u'"');
  __m128i const backslash = _mm_set1_epi16(u'\\');
  __m128i const controlBits = _mm_set1_epi16(static_cast<short>(0xFFE0));
  __m128i const surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
  __m128i const surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  __m128i const zero = _mm_setzero_si128();
  for (; end - p >= 8; p += 8) {
    __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    __m128i const hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(v, controlBits), zero),
                                  _mm_cmpeq_epi16(_mm_and_si128(v, surrogateBits), surrogate)));
    if (int const mask = _mm_movemask_epi8(hit))
      return p + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
  }
#endif
  while (p != end && *p != u'"' && *p != u'\\' && *p >= 0x20 && (*p & 0xF800) != 0xD800)
    ++p;
  return p;
}

/// Writes the JSON text straight into a UTF-16 string, token by token: the same text as
/// RapidJSON's writer with NaN and the infinities allowed (its escapes, its number forms).
/// Tokens are written through a pointer into room made ahead: first a buffer of the
/// thread, grown without being filled and kept for the next text, which `finish` copies
/// into the output string; a text that outgrows the kept size moves into the output string
/// and grows there.
class Writer {
public:
  explicit Writer(std::u16string& out)
      : out_(out), buffer_(threadBuffer()), base_(buffer_.data.get()), capacity_(buffer_.capacity) {}
  ~Writer() { finish(); }
  Writer(Writer const&) = delete;
  Writer& operator=(Writer const&) = delete;

  void StartObject() { open(u'{', false); }
  void EndObject() { close(u'}'); }
  void StartArray() { open(u'[', true); }
  void EndArray() { close(u']'); }
  void Key(char16_t const* s, rapidjson::SizeType n) { String(s, n); }
  void Null() { literal("null"); }
  void Bool(bool b) { literal(b ? "true" : "false"); }
  void Int(int i) {
    char buffer[12];
    ascii(buffer, rapidjson::internal::i32toa(i, buffer));
  }
  void Uint(unsigned u) {
    char buffer[11];
    ascii(buffer, rapidjson::internal::u32toa(u, buffer));
  }
  void Uint64(std::uint64_t u) {
    char buffer[21];
    ascii(buffer, rapidjson::internal::u64toa(u, buffer));
  }
  void Double(double d) {
    rapidjson::internal::Double const bits(d);
    if (bits.IsNan())
      return literal("NaN");
    if (bits.IsInf())
      return literal(bits.Sign() ? "-Infinity" : "Infinity");
    char buffer[25];
    ascii(buffer, rapidjson::internal::dtoa(d, buffer));
  }
  void String(char16_t const* s, rapidjson::SizeType n) {
    prefix();
    char16_t* out = room(2 + 6 * std::size_t(n));
    *out++ = u'"';
    for (char16_t const* const end = s + n; s != end; ++s) {
      char16_t const* const stop = plainRun(s, end);
      out = std::copy(s, stop, out);
      if ((s = stop) == end)
        break;
      char16_t const c = *s;
      if (c >= 0x20 && c != u'"' && c != u'\\')
        *out++ = c; // a surrogate, written as it is
      else
        out = escape(c, out);
    }
    *out++ = u'"';
    used_ = static_cast<std::size_t>(out - base_);
  }
  /// The 36 characters of a uuid as a string (they need no escape).
  void Uuid36(char16_t const (&text)[36]) {
    prefix();
    char16_t* out = room(38);
    *out++ = u'"';
    out = std::copy(text, text + 36, out);
    *out++ = u'"';
    used_ = static_cast<std::size_t>(out - base_);
  }

  /// Puts the text written into the output string (once: later calls do nothing).
  void finish() {
    if (finished_)
      return;
    finished_ = true;
    if (inOutput_)
      out_.resize(used_);
    else
      out_.assign(base_, used_);
  }

private:
  static char16_t* escape(char16_t c, char16_t* out) {
    static char const hexDigits[] = "0123456789ABCDEF";
    *out++ = u'\\';
    switch (c) {
    case u'"': *out++ = u'"'; break;
    case u'\\': *out++ = u'\\'; break;
    case u'\b': *out++ = u'b'; break;
    case u'\t': *out++ = u't'; break;
    case u'\n': *out++ = u'n'; break;
    case u'\f': *out++ = u'f'; break;
    case u'\r': *out++ = u'r'; break;
    default:
      *out++ = u'u';
      *out++ = u'0';
      *out++ = u'0';
      *out++ = static_cast<char16_t>(hexDigits[c >> 4]);
      *out++ = static_cast<char16_t>(hexDigits[c & 15]);
    }
    return out;
  }

  struct Buffer {
    std::unique_ptr<char16_t[]> data;
    std::size_t capacity = 0;
  };
  /// The most code units a thread keeps in its buffer.
  static constexpr std::size_t kKeptBuffer = std::size_t(1) << 20;
  static Buffer& threadBuffer() {
    thread_local Buffer buffer;
    return buffer;
  }

  /// Where the next `n` code units go.
  char16_t* room(std::size_t n) {
    if (capacity_ - used_ < n)
      grow(used_ + n);
    return base_ + used_;
  }
  /// Room for `needed` code units; the room doubles.
  void grow(std::size_t needed) {
    std::size_t const capacity = std::max({2 * capacity_, needed, std::size_t(4096)});
    if (inOutput_) {
      out_.resize(capacity);
    } else if (capacity <= kKeptBuffer) {
      std::unique_ptr<char16_t[]> grown(new char16_t[capacity]);
      std::copy(base_, base_ + used_, grown.get());
      buffer_.data = std::move(grown);
      buffer_.capacity = capacity;
    } else {
      out_.resize(std::max(out_.capacity(), capacity));
      std::copy(base_, base_ + used_, out_.data());
      inOutput_ = true;
    }
    base_ = inOutput_ ? out_.data() : buffer_.data.get();
    capacity_ = inOutput_ ? out_.size() : buffer_.capacity;
  }
  void put(char16_t c) { *room(1) = c, ++used_; }

  /// The separator before a value or key: a comma between items, a colon after a key.
  void prefix() {
    if (levels_.empty())
      return;
    Level& level = levels_.back();
    if (level.count > 0)
      put(level.array || level.count % 2 == 0 ? u',' : u':');
    ++level.count;
  }
  void open(char16_t bracket, bool array) {
    prefix();
    put(bracket);
    levels_.push_back(Level{0, array});
  }
  void close(char16_t bracket) {
    levels_.pop_back();
    put(bracket);
  }
  void literal(char const* text) {
    std::size_t const n = std::char_traits<char>::length(text);
    ascii(text, text + n);
  }
  void ascii(char const* begin, char const* end) {
    prefix();
    char16_t* out = room(static_cast<std::size_t>(end - begin));
    used_ = static_cast<std::size_t>(std::copy(begin, end, out) - base_);
  }

  struct Level {
    std::size_t count;
    bool array;
  };
  std::u16string& out_;
  Buffer& buffer_;
  char16_t* base_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool inOutput_ = false;
  bool finished_ = false;
  std::vector<Level> levels_;
};

/// The class tables of this thread, kept from text to text: a sealed metaclass does not
/// change, so each class's table is built once per thread rather than once per text. The
/// stamp numbers the elements read on this thread for the tables' duplicate detection.
struct ThreadTables {
  /// A class remembered by its name in front of `cache` (see JsonLoad::findClass).
  struct KnownClass {
    std::u16string_view name; ///< views the name held by the class's table in `cache`
    meta::Class const* cls = nullptr;
  };
  static constexpr std::size_t kKnownClasses = 16;

  detail::MetaCache cache;
  std::uint64_t stamp = 0;
  std::array<KnownClass, kKnownClasses> knownClasses{};
};

ThreadTables& threadTables() {
  thread_local ThreadTables tables;
  return tables;
}

rapidjson::SizeType size32(std::size_t n) { return static_cast<rapidjson::SizeType>(n); }

} // namespace
} // namespace qf::zero::io

namespace rapidjson {
/// The reader's scan of a string between escapes, for the in-situ UTF-16 input: runs of
/// code units that need no handling are skipped (in place, until the first escape) or moved
/// down to the output, eight units at a time. The reader uses it only when it does not
/// check the encoding; `plainRun` stops at surrogates as well, which leaves them to it.
template <>
template <>
inline void
GenericReader<qf::zero::io::Encoding, qf::zero::io::Encoding, CrtAllocator>::ScanCopyUnescapedString<
    qf::zero::io::Utf16In, qf::zero::io::Utf16In>(qf::zero::io::Utf16In& is, qf::zero::io::Utf16In& os) {
  char16_t* const stop = const_cast<char16_t*>(qf::zero::io::plainRun(is.cur, is.end));
  std::size_t const n = static_cast<std::size_t>(stop - is.cur);
  if (os.out != is.cur)
    std::memmove(os.out, is.cur, n * sizeof(char16_t));
  os.out += n;
  is.cur = stop;
}
} // namespace rapidjson

namespace qf::zero::io {
namespace {

// ---- writing ----------------------------------------------------------------------------------

class JsonWrite {
public:
  explicit JsonWrite(std::u16string& out) : writer_(out) {}

  void run(std::vector<ModelElement> const& elements) {
    std::unordered_set<ModelElementImpl const*> listed;
    listed.reserve(elements.size());
    for (ModelElement const& e : elements) {
      if (!e)
        errors::raise(errors::kMessages, "ElementNotValid");
      listed.insert(e.get());
    }
    writer_.StartObject();
    key(kVersionKey);
    writer_.Int(detail::kFormatVersion);
    key(kListKey);
    writer_.StartArray();
    for (ModelElement const& e : elements)
      uuid(e->getUuid());
    writer_.EndArray();
    key(kElementsKey);
    writer_.StartArray();
    std::unordered_set<ModelElementImpl const*> written;
    for (ModelElement const& e : elements)
      if (written.insert(e.get()).second && !insideListed(*e, listed))
        tree(*e);
    writer_.EndArray();
    writer_.EndObject();
    writer_.finish();
  }

private:
  struct Frame {
    ModelElementImpl* element;
    ClassEntry const* entry;
    std::size_t property;
    bool inArray;
    std::size_t item;
    UuidElementMap::const_iterator mapItem;
  };

  static bool insideListed(ModelElementImpl const& e,
                           std::unordered_set<ModelElementImpl const*> const& listed) {
    for (ModelElementImpl const* a = e.getContainer(); a; a = a->getContainer())
      if (listed.count(a))
        return true;
    return false;
  }

  void key(std::u16string_view k) { writer_.Key(k.data(), size32(k.size())); }
  void string(std::u16string_view s) { writer_.String(s.data(), size32(s.size())); }
  void uuid(Uuid const& id) {
    char16_t buf[36];
    detail::formatUuid(id, buf);
    writer_.Uuid36(buf);
  }
  void text(std::u16string const& t) {
    if (detail::wellFormedUtf16(t)) {
      string(t);
      return;
    }
    writer_.StartArray();
    for (char16_t c : t)
      writer_.Uint(c);
    writer_.EndArray();
  }

  void open(ModelElementImpl& e) {
    ClassEntry const& ce = cache_.of(e.metaClass());
    writer_.StartObject();
    key(kClassKey);
    string(ce.name16);
    key(kIdKey);
    uuid(e.getUuid());
    stack_.push_back(Frame{&e, &ce, 0, false, 0, {}});
  }

  void tree(ModelElementImpl& root) {
    open(root);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.property == f.entry->properties.size()) {
        writer_.EndObject();
        stack_.pop_back();
        continue;
      }
      PropertyEntry const& pe = f.entry->properties[f.property];
      Property const& p = *pe.property;
      ModelElementImpl& e = *f.element;
      switch (p.getKind()) {
      case PropertyKind::Attribute:
        ++f.property;
        attribute(pe, e);
        break;
      case PropertyKind::Reference:
        ++f.property;
        if (auto* target = std::get<ModelElementImpl*>(p.getValue(e))) {
          key(pe.name16);
          uuid(target->getUuid());
        }
        break;
      case PropertyKind::Containment: containment(f, pe); break;
      case PropertyKind::Container: ++f.property; break;
      }
    }
  }

  /// Writes the next step of a containment of the top frame: its key, one child, or the
  /// end of its array.
  void containment(Frame& f, PropertyEntry const& pe) {
    Property const& p = *pe.property;
    ModelElementImpl& e = *f.element;
    ModelElementImpl* next = nullptr;
    switch (p.getMultiplicity()) {
    case Multiplicity::One:
      ++f.property;
      next = std::get<ModelElementImpl*>(p.getValue(e));
      if (next)
        key(pe.name16);
      break;
    case Multiplicity::Many: {
      auto const& list = *p.list(e);
      if (!f.inArray) {
        if (list.empty()) {
          ++f.property;
          return;
        }
        key(pe.name16);
        writer_.StartArray();
        f.inArray = true;
        f.item = 0;
      }
      if (f.item < list.size()) {
        next = list[f.item++];
      } else {
        writer_.EndArray();
        f.inArray = false;
        ++f.property;
      }
      break;
    }
    case Multiplicity::Map: {
      auto const& map = *p.map(e);
      if (!f.inArray) {
        if (map.empty()) {
          ++f.property;
          return;
        }
        key(pe.name16);
        writer_.StartArray();
        f.inArray = true;
        f.mapItem = map.begin();
      }
      if (f.mapItem != map.end()) {
        next = (f.mapItem++)->second;
      } else {
        writer_.EndArray();
        f.inArray = false;
        ++f.property;
      }
      break;
    }
    }
    if (next)
      open(*next); // `f` is not used past this point: the push may move it
  }

  void attribute(PropertyEntry const& pe, ModelElementImpl const& e) {
    Value scratch;
    void const* v = detail::readAttribute(pe, e, scratch);
    if (!v)
      return;
    key(pe.name16);
    switch (pe.property->getValueType()) {
    case ValueType::None:
    case ValueType::Element: writer_.Null(); return;
    case ValueType::Bool: writer_.Bool(detail::as<ValueType::Bool>(v)); return;
    case ValueType::Int32: writer_.Int(detail::as<ValueType::Int32>(v)); return;
    case ValueType::UInt32: writer_.Uint(detail::as<ValueType::UInt32>(v)); return;
    case ValueType::UInt64: writer_.Uint64(detail::as<ValueType::UInt64>(v)); return;
    case ValueType::Double: writer_.Double(detail::as<ValueType::Double>(v)); return;
    case ValueType::Text: text(detail::as<ValueType::Text>(v)); return;
    case ValueType::Id: uuid(detail::as<ValueType::Id>(v)); return;
    case ValueType::TextList:
      writer_.StartArray();
      for (std::u16string const& item : detail::as<ValueType::TextList>(v))
        text(item);
      writer_.EndArray();
      return;
    case ValueType::TextSet:
      writer_.StartArray();
      for (std::u16string const& item : detail::as<ValueType::TextSet>(v))
        text(item);
      writer_.EndArray();
      return;
    case ValueType::Pair:
      writer_.StartArray();
      writer_.Double(detail::as<ValueType::Pair>(v)[0]);
      writer_.Double(detail::as<ValueType::Pair>(v)[1]);
      writer_.EndArray();
      return;
    }
  }

  Writer writer_;
  detail::MetaCache& cache_ = threadTables().cache;
  std::vector<Frame> stack_;
};

// ---- reading ----------------------------------------------------------------------------------

std::u16string_view view(JsonValue const& v) {
  return std::u16string_view(v.GetString(), v.GetStringLength());
}

bool readUuid(JsonValue const& v, Uuid& out) {
  return v.IsString() && detail::parseUuid16(v.GetString(), v.GetStringLength(), out);
}

class JsonLoad {
public:
  /// `objects`: the number of objects in the text, which bounds the number of elements.
  JsonLoad(ModelImpl& model, bool remap, std::size_t objects) : model_(model), remap_(remap) {
    byTextId_.reserve(objects);
    textIds_.reserve(objects);
  }

  std::vector<ModelElement> run(JsonValue const& list, JsonValue const& elements) {
    std::vector<std::pair<std::size_t, ModelElementImpl const*>> roots; // number, element
    for (JsonValue const& tree : elements.GetArray()) {
      ModelElementImpl* e = create(tree, nullptr);
      roots.emplace_back(textIds_.size() - 1, e);
      stack_.push_back(
          Frame{&tree, tree.MemberBegin(), nullptr, 0, nullptr, e, nullptr, nullptr, textIds_.size() - 1, 0});
      walk();
    }
    resolve();
    std::vector<ModelElement> parsed;
    parsed.reserve(list.Size());
    // Each uuid names one element of the text: a root is listed when its element is.
    std::vector<ModelElementImpl const*> listed;
    listed.reserve(list.Size());
    for (JsonValue const& entry : list.GetArray()) {
      Uuid id{};
      if (!readUuid(entry, id))
        refuse("InvalidValue", std::u16string(), entry.IsString() ? view(entry) : kListKey);
      ModelElementImpl* e = byTextId_.find(id);
      if (!e)
        refuse("UnresolvedReference", std::u16string(), detail::uuidText(id));
      parsed.emplace_back(e);
      listed.push_back(e);
    }
    std::sort(listed.begin(), listed.end(), std::less<>());
    for (auto const& [number, root] : roots)
      if (!std::binary_search(listed.begin(), listed.end(), root, std::less<>()))
        refuse("InvalidValue", where(number), kListKey);
    return parsed;
  }

private:
  struct Frame {
    JsonValue const* object;
    JsonValue::ConstMemberIterator next; ///< the next member to look at
    JsonValue const* array;              ///< the array of children being read, or null
    rapidjson::SizeType index;
    Property const* arrayProperty;
    ModelElementImpl* self;
    ModelElementImpl* owner;
    Property const* via;
    std::size_t number; ///< of the element, in the order made
    std::size_t hint;   ///< the property after the one of the last member read
  };

  std::u16string where(std::size_t element) const { return detail::uuidText(textIds_[element]); }

  void walk() {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.array) {
        if (f.index < f.array->Size()) {
          JsonValue const& c = (*f.array)[f.index++];
          push(c, f.self, f.arrayProperty);
          continue;
        }
        f.array = nullptr;
      }
      if (f.next == f.object->MemberEnd()) {
        finish();
        continue;
      }
      JsonValue::Member const& m = *f.next++;
      ClassEntry const& ce = cache_.of(f.self->metaClass());
      std::ptrdiff_t index = ce.find(view(m.name), f.hint);
      if (index < 0)
        continue; // "class", "id": checked when the element was made
      f.hint = static_cast<std::size_t>(index) + 1;
      Property const& p = *ce.properties[static_cast<std::size_t>(index)].property;
      if (p.getKind() != PropertyKind::Containment || m.value.IsNull())
        continue;
      if (p.getMultiplicity() == Multiplicity::One) {
        push(m.value, f.self, &p);
      } else {
        f.array = &m.value;
        f.index = 0;
        f.arrayProperty = &p;
      }
    }
  }

  void push(JsonValue const& c, ModelElementImpl* owner, Property const* via) {
    ModelElementImpl* e = create(c, via);
    stack_.push_back(Frame{&c, c.MemberBegin(), nullptr, 0, nullptr, e, owner, via, textIds_.size() - 1, 0});
  }

  void finish() {
    Frame f = stack_.back();
    stack_.pop_back();
    if (!f.owner)
      return;
    detail::attachChild(model_, *f.owner, *f.via, *f.self, [&] { return where(f.number); });
  }

  ModelElementImpl* create(JsonValue const& object, Property const* via) {
    auto here = [&] { return textIds_.empty() ? std::u16string() : where(textIds_.size() - 1); };
    if (!object.IsObject())
      refuse("InvalidValue", here(), via ? std::string_view(via->getName()) : std::string_view("elements"));
    // The writer puts "class" and "id" first; elsewhere the first of each name counts.
    auto cls = object.MemberBegin();
    bool const classFirst = object.MemberCount() > 0 && view(cls->name) == kClassKey;
    if (!classFirst)
      cls = object.FindMember(kClassKey.data());
    auto id = classFirst && object.MemberCount() > 1 && view(cls[1].name) == kIdKey
                  ? cls + 1
                  : object.FindMember(kIdKey.data());
    if (cls == object.MemberEnd() || !cls->value.IsString())
      refuse("UnknownClass", here(), std::u16string_view());
    meta::Class const* c = findClass(view(cls->value));
    if (!c)
      refuse("UnknownClass", here(), view(cls->value));
    if (c->isAbstract())
      refuse("CannotInstantiateAbstractClass", here(), view(cls->value));
    if (via && !detail::fitsType(*via, *c))
      refuse("CannotCastIncompatibleTypes", here(), view(cls->value));
    Uuid textId{};
    if (id == object.MemberEnd() || !readUuid(id->value, textId) || textId.is_nil())
      refuse("InvalidValue", here(),
             id != object.MemberEnd() && id->value.IsString() ? view(id->value) : kIdKey);
    auto self = [&] { return detail::uuidText(textId); };
    ModelElementImpl** slot = byTextId_.insert(textId);
    if (!slot)
      refuse("DuplicateUuid", self(), self());
    ModelElementImpl* e = detail::createElement(model_, *c, remap_ ? Uuid{} : textId, self);
    *slot = e;
    textIds_.push_back(textId);
    members(*e, cache_.of(*c), object);
    return e;
  }

  /// Sets the values and notes the references of a new element; its containments are read
  /// by the walk.
  void members(ModelElementImpl& e, ClassEntry const& ce, JsonValue const& object) {
    std::uint64_t stamp = ++threadTables().stamp;
    int classes = 0, ids = 0;
    std::size_t hint = 0; // the writer's order: the next member is most likely the next property
    for (auto const& m : object.GetObject()) {
      std::u16string_view name = view(m.name);
      if (name == kClassKey || name == kIdKey) {
        if (++(name == kClassKey ? classes : ids) > 1)
          refuse("DuplicateAttribute", where(textIds_.size() - 1), name);
        continue;
      }
      std::ptrdiff_t index = ce.find(name, hint);
      if (index < 0)
        refuse("UnknownProperty", where(textIds_.size() - 1), name);
      auto i = static_cast<std::size_t>(index);
      hint = i + 1;
      if (ce.seen[i] == stamp)
        refuse("DuplicateAttribute", where(textIds_.size() - 1), name);
      ce.seen[i] = stamp;
      Property const& p = *ce.properties[i].property;
      switch (p.getKind()) {
      case PropertyKind::Attribute: store(e, ce.properties[i], m.value); break;
      case PropertyKind::Reference: {
        if (m.value.IsNull())
          break;
        Uuid target{};
        if (!readUuid(m.value, target))
          invalid(p);
        pending_.push_back({&e, &p, target, textIds_.size() - 1});
        break;
      }
      case PropertyKind::Containment:
        if (m.value.IsNull())
          break;
        if (p.getMultiplicity() == Multiplicity::One ? !m.value.IsObject() : !m.value.IsArray())
          invalid(p);
        break;
      case PropertyKind::Container: break;
      }
    }
  }

  /// `MetaCache::findClass` behind a few classes of the thread remembered by their name:
  /// texts name the same few classes over and over.
  meta::Class const* findClass(std::u16string_view name) {
    ThreadTables::KnownClass& known =
        knownClasses_[(name.size() + (name.empty() ? 0 : name.back())) % ThreadTables::kKnownClasses];
    if (known.cls && known.name == name)
      return known.cls;
    meta::Class const* c = cache_.findClass(name);
    if (c)
      known = ThreadTables::KnownClass{cache_.of(*c).name16, c};
    return c;
  }

  [[noreturn]] void invalid(Property const& p) const {
    refuse("InvalidValue", where(textIds_.size() - 1), std::string_view(p.getName()));
  }

  bool text(JsonValue const& v, std::u16string& out) const {
    if (v.IsString()) {
      out.assign(v.GetString(), v.GetStringLength());
      return true;
    }
    if (!v.IsArray())
      return false;
    out.clear();
    for (JsonValue const& unit : v.GetArray()) {
      if (!unit.IsUint() || unit.GetUint() > 0xFFFF)
        return false;
      out.push_back(static_cast<char16_t>(unit.GetUint()));
    }
    return true;
  }

  /// Reads `v` in the type of property `pe` and stores it into `e`.
  void store(ModelElementImpl& e, PropertyEntry const& pe, JsonValue const& v) {
    Property const& p = *pe.property;
    auto set = [&](auto value) { detail::setNewAttribute(model_, e, pe, &value); };
    if (v.IsNull()) {
      if (!p.isOptional())
        invalid(p);
      detail::setNewAttribute(model_, e, pe, static_cast<std::monostate*>(nullptr));
      return;
    }
    switch (p.getValueType()) {
    case ValueType::Bool:
      if (v.IsBool())
        return set(v.GetBool());
      break;
    case ValueType::Int32:
      if (v.IsInt())
        return set(static_cast<std::int32_t>(v.GetInt()));
      break;
    case ValueType::UInt32:
      if (v.IsUint())
        return set(static_cast<std::uint32_t>(v.GetUint()));
      break;
    case ValueType::UInt64:
      if (v.IsUint64())
        return set(static_cast<std::uint64_t>(v.GetUint64()));
      break;
    case ValueType::Double:
      if (v.IsNumber())
        return set(v.GetDouble());
      break;
    case ValueType::Text: {
      std::u16string t;
      if (text(v, t))
        return set(std::move(t));
      break;
    }
    case ValueType::Id: {
      Uuid id{};
      if (readUuid(v, id))
        return set(id);
      break;
    }
    case ValueType::TextList:
    case ValueType::TextSet: {
      if (!v.IsArray())
        break;
      StringList list;
      list.reserve(v.Size());
      std::u16string t;
      for (JsonValue const& item : v.GetArray()) {
        if (!text(item, t))
          invalid(p);
        list.push_back(t);
      }
      if (p.getValueType() == ValueType::TextList)
        return set(std::move(list));
      return set(StringSet(list.begin(), list.end()));
    }
    case ValueType::Pair:
      if (v.IsArray() && v.Size() == 2 && v[0].IsNumber() && v[1].IsNumber())
        return set(DoublePair{v[0].GetDouble(), v[1].GetDouble()});
      break;
    case ValueType::None:
    case ValueType::Element: break;
    }
    invalid(p);
  }

  void resolve() {
    // The table of a large text is far bigger than the caches: its slots are fetched a few
    // references ahead.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (remap_ && i + kAhead < pending_.size())
        byTextId_.prefetch(pending_[i + kAhead].target);
      detail::PendingReference const& r = pending_[i];
      ModelElementImpl* target = nullptr;
      if (remap_) {
        target = byTextId_.find(r.target);
        if (!target)
          target = model_.findImpl(r.target);
      } else {
        target = model_.findImpl(r.target);
      }
      detail::setReference(model_, r, target, [&] { return where(r.where); });
    }
  }

  ModelImpl& model_;
  bool remap_;
  detail::MetaCache& cache_ = threadTables().cache;
  std::array<ThreadTables::KnownClass, ThreadTables::kKnownClasses>& knownClasses_ =
      threadTables().knownClasses;
  std::vector<Frame> stack_;
  std::vector<detail::PendingReference> pending_;
  /// The elements made, by the uuid that the text gives them.
  detail::UuidMap byTextId_;
  /// The text's uuid of every element made, in the order made.
  std::vector<Uuid> textIds_;
};

/// Hands the number `digits` (JSON's grammar, NaN and the infinities included) to `doc`: an
/// integer when it is one that fits 64 bits, else a double read exactly; false for a double
/// beyond a double's range.
bool number(JsonDocument& doc, std::u16string_view digits) {
  std::string const text(digits.begin(), digits.end()); // the grammar is ASCII only
  if (text == "NaN")
    return doc.Double(std::numeric_limits<double>::quiet_NaN());
  if (text == "Infinity" || text == "-Infinity")
    return doc.Double(text[0] == '-' ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity());
  if (text.find_first_of(".eE") == std::string::npos) {
    std::int64_t i = 0;
    std::uint64_t u = 0;
    if (text[0] == '-' ? detail::parseInteger(text, i) : detail::parseInteger(text, u)) {
      if (text[0] == '-')
        return i >= std::numeric_limits<int>::min() ? doc.Int(static_cast<int>(i)) : doc.Int64(i);
      return u <= std::numeric_limits<unsigned>::max() ? doc.Uint(static_cast<unsigned>(u)) : doc.Uint64(u);
    }
  }
  double d = 0;
  return detail::parseDouble(text, d) && doc.Double(d);
}

/// Builds the document from the reader's events; a number becomes an integer when it is
/// one that fits 64 bits and a double otherwise, read exactly. The number is read from the
/// input, where it ends at the stream's position: the copy the reader hands over is not
/// reliable for UTF-16.
class NumberReader {
public:
  using Ch = char16_t;
  NumberReader(JsonDocument& doc, Utf16In const& in) : doc_(doc), in_(in) {}
  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned i) { return doc_.Uint(i); }
  bool Int64(std::int64_t i) { return doc_.Int64(i); }
  bool Uint64(std::uint64_t i) { return doc_.Uint64(i); }
  bool Double(double d) { return doc_.Double(d); }
  bool String(Ch const* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(Ch const* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return ++objects_, doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) { return doc_.EndObject(n); }
  bool StartArray() { return doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return doc_.EndArray(n); }
  bool RawNumber(Ch const*, rapidjson::SizeType n, bool) {
    if (!number(doc_, std::u16string_view(in_.cur - n, n))) {
      outOfRange_ = true; // beyond the range of a double
      return false;
    }
    return true;
  }
  bool outOfRange() const { return outOfRange_; }
  /// The objects read: at most one more than the elements of the text.
  std::size_t objects() const { return objects_; }

private:
  JsonDocument& doc_;
  Utf16In const& in_;
  bool outOfRange_ = false;
  std::size_t objects_ = 0;
};

/// The parsed document of `original`, refused with a message id when it is not JSON. Its
/// strings live in `text`, a copy of `original` that the parse overwrites.
std::size_t parseDocument(std::u16string const& original, std::u16string& text, JsonDocument& doc) {
  text = original;
  Utf16In in{text.data(), text.data(), text.data() + text.size()};
  rapidjson::GenericReader<Encoding, Encoding> reader;
  bool outOfRange = false;
  rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
  std::size_t offset = 0;
  std::size_t objects = 0;
  try {
    bool const surrogateFree = detail::surrogateFree(text);
    auto generate = [&](JsonDocument& d) {
      NumberReader events(d, in);
      if (surrogateFree)
        reader.Parse<kSurrogateFreeParseFlags>(in, events);
      else
        reader.Parse<kParseFlags>(in, events);
      outOfRange = events.outOfRange();
      objects = events.objects();
      return !reader.HasParseError();
    };
    doc.Populate(generate);
    code = reader.GetParseErrorCode();
    offset = reader.GetErrorOffset();
  } catch (detail::JsonAssertion const&) {
    code = rapidjson::kParseErrorStringUnicodeSurrogateInvalid;
    offset = in.Tell();
  }
  if (outOfRange)
    refuse("InvalidValue", detail::offsetText(offset), std::string_view("number out of range"));
  if (code == rapidjson::kParseErrorNone && in.Tell() != text.size()) {
    code = rapidjson::kParseErrorDocumentRootNotSingular; // stopped at a NUL code unit
    offset = in.Tell();
  }
  if (code == rapidjson::kParseErrorNone)
    return objects;
  bool encoding = code == rapidjson::kParseErrorStringInvalidEncoding ||
                  code == rapidjson::kParseErrorStringUnicodeSurrogateInvalid;
  char const* key = encoding                                     ? "InvalidUTF16"
                    : code == rapidjson::kParseErrorNumberTooBig ? "InvalidValue"
                                                                 : "JsonNotWellFormed";
  refuse(key, detail::offsetText(offset), std::string_view(rapidjson::GetParseError_En(code)));
}

/// The "list" and "elements" arrays of the document, after the checks of its top.
std::pair<JsonValue const*, JsonValue const*> documentParts(JsonDocument const& doc) {
  if (!doc.IsObject())
    refuse("UnknownFormatVersion", std::u16string(), std::string_view("not an object"));
  JsonValue const* version = nullptr;
  JsonValue const* list = nullptr;
  JsonValue const* elements = nullptr;
  for (auto const& m : doc.GetObject()) {
    std::u16string_view name = view(m.name);
    JsonValue const** slot = name == kVersionKey    ? &version
                             : name == kListKey     ? &list
                             : name == kElementsKey ? &elements
                                                    : nullptr;
    if (!slot)
      refuse("UnknownProperty", std::u16string(), name);
    if (*slot)
      refuse("DuplicateAttribute", std::u16string(), name);
    *slot = &m.value;
  }
  if (!version || !version->IsInt() || version->GetInt() > detail::kFormatVersion ||
      version->GetInt() < detail::kOldestFormatVersion)
    refuse("UnknownFormatVersion", std::u16string(), kVersionKey);
  if (!list || !list->IsArray())
    refuse("InvalidValue", std::u16string(), kListKey);
  if (!elements || !elements->IsArray())
    refuse("InvalidValue", std::u16string(), kElementsKey);
  return {list, elements};
}

} // namespace

void JSONSerializer::serialize(std::vector<ModelElement> const& elements,
                               SerializationOutput const& output) const {
  std::u16string& out = output.text();
  out.clear();
  JsonWrite(out).run(elements);
}

JSONParser::JSONParser(Model target) : target_(std::move(target)) {}

void JSONParser::parseString(std::u16string const& text) {
  parsed_.clear();
  if (!target_)
    errors::raise(errors::kQuery, "NoModel");
  JsonDocument doc;
  std::u16string buffer;
  std::size_t const objects = parseDocument(text, buffer, doc);
  auto [list, elements] = documentParts(doc);
  detail::ParseTransaction transaction(*target_);
  std::vector<ModelElement> parsed = JsonLoad(*target_, remap_, objects).run(*list, *elements);
  transaction.commit();
  parsed_ = std::move(parsed);
}

} // namespace qf::zero::io
