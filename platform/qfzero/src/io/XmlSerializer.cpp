// The XML form of a whole model, read with pugixml and written straight into the UTF-16
// output in the form pugixml would save the same document.
//
// The text (format version 1):
//
//   <?xml version="1.0"?>
//   <qfzero version="1">
//   <element class="sequencediagram.lang.syntax.Interaction" id="…" changeLevel="0">
//   <ownedLifelines class="sequencediagram.lang.syntax.Lifeline" id="…" name="Car"/>
//   <rootFragment class="…RootCompositeFragment" id="…" name="">
//   …
//   </rootFragment>
//   </element>
//   </qfzero>
//
// - One `element` per top-level element, in the model's order. An element's own tag is the
//   name of the containment that holds it; its contained elements follow as child tags in
//   the order of the containment's list (maps: in key order).
// - `class` is the qualified class name, `id` the uuid (canonical 8-4-4-4-12, lower case).
// - Each further attribute is one property, in the class's property order: numbers in
//   decimal; doubles in the shortest form that reads back exactly ("inf", "-inf", "nan"
//   included); "true"/"false"; uuids canonical; two doubles separated by one space; a
//   single reference as the target's uuid. An absent optional value or an empty reference
//   is left out; every other attribute is always written.
// - A text is written as it is (with `&`, `<` and `"` as entities, tab, line feed and
//   carriage return as the references &#09; &#10; &#13;, as pugixml escapes them) when XML
//   can carry each of its code units. A text with
//   any other code unit (C0 controls, U+FFFE, U+FFFF, an unpaired surrogate) is written
//   under "<name>.utf16" as four hex digits per code unit, so every text comes back exactly.
// - A list or set of texts is one child tag per item, named after the property, holding the
//   item in `v` (or `v.utf16`).
// - Container ends are not written: the nesting gives them.
// - Written without indentation, one node per line, so that texts diff well and a deep
//   nesting costs no more than a flat one.
//
// Reading runs in a child of the caller's open transaction, which is rolled back when the
// text is refused, so a refused text leaves the target model exactly as it was. Into a
// model without elements (a load) the text is built by `FreshLoad`, unrecorded but for one
// creation record per element, and a refused text is dropped whole. Elements
// are created top-down with the uuids of the text and attached to their containers
// bottom-up; references are set once every element exists, so they may point forward.
// Nothing here recurses: the model and the document are walked with explicit stacks, and
// pugixml itself parses and frees iteratively.
//
// Keys of "qf0:messages" raised for a refused text. Arguments: the offset in UTF-16 code
// units of the node at fault (of its tag name), then the offending name or value (at most
// 64 code units).
//   XmlNotWellFormed        not well-formed XML: a syntax error, a truncated text, text or
//                           more than one element outside the root, a control character,
//                           U+FFFE or U+FFFF, a reference to such a character, an unknown
//                           entity, '<' in an attribute value
//   InvalidUTF16            an unpaired surrogate in the text, or a character reference to
//                           a surrogate
//   DoctypeNotAllowed       a document type declaration (no DTD is ever read, so no entity
//                           is expanded and nothing is fetched)
//   UnknownFormatVersion    the root is not `qfzero`, or its `version` is missing, not a
//                           number, newer than this reader, or older than it may evolve
//   UnexpectedContent       text or CDATA inside an element
//   UnknownClass            a `class` that names no known class, or none given
//   CannotInstantiateAbstractClass  a `class` that is abstract
//   CannotCastIncompatibleTypes     a contained element of a class the containment does
//                           not take, or a reference to an element of the wrong class
//   UnknownProperty         an attribute or tag that names no property of the class, or a
//                           property given in the wrong form (an attribute as a tag, ...)
//   DuplicateAttribute      an attribute given twice (also as text and as hex), or a single
//                           containment given twice
//   InvalidValue            a value that is not of the property's type, a missing or nil
//                           `id`, a map element without its key
//   DuplicateUuid           a uuid given twice in the text, or held by the target already
//   UniquenessConstraint    two elements of one map under the same key
//   UnresolvedReference     a reference to a uuid that is neither in the text nor in the
//                           target model
//   NoActiveTransaction     the target model has no open transaction (no arguments)

#include <qf/zero/io/Serialization.hpp>

#include "../FreshLoad.hpp"
#include "TextForms.hpp"

#include <qf/zero/Errors.hpp>
#include <qf/zero/Meta.hpp>

#include <boost/locale/utf.hpp>
#include <pugixml.hpp>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace qf::zero::io {

using detail::ClassEntry;
using detail::PropertyEntry;
using detail::refuse;
using meta::Multiplicity;
using meta::Property;
using meta::PropertyKind;

SerializationOutput SerializationOutput::forUTF16String(std::u16string& target) {
  return SerializationOutput(target);
}

namespace {

constexpr char const* kRootTag = "qfzero";
constexpr char const* kVersionName = "version";
constexpr char const* kTopTag = "element";
constexpr char const* kItemName = "v";
constexpr char const* kItemHexName = "v.utf16";

// ---- writing ----------------------------------------------------------------------------------

/// The writer's output: code units are written into a buffer of the writer's own and
/// appended to the target a buffer at a time. The target is reserved from an estimate of
/// the text's size first, which touches none of its memory, so the pages of the text are
/// faulted in once, as it is filled; a string grown by zero-filling or doubling would touch
/// them two or three times.
class Utf16Out {
public:
  /// Code units per buffer: more than any single write asks for.
  static constexpr std::size_t kBuffer = 32768;

  Utf16Out(std::u16string& out, std::size_t expected) : out_(out), buffer_(new char16_t[kBuffer]) {
    out_.clear();
    out_.reserve(expected);
    w_ = buffer_.get();
  }
  Utf16Out(Utf16Out const&) = delete;
  Utf16Out& operator=(Utf16Out const&) = delete;

  /// Room for `n` (at most `kBuffer`) more code units.
  char16_t* room(std::size_t n) {
    if (static_cast<std::size_t>(buffer_.get() + kBuffer - w_) < n)
      flush();
    return w_;
  }
  void advance(char16_t* to) noexcept { w_ = to; }
  void ascii(std::string_view s) {
    while (!s.empty()) {
      std::size_t n = std::min(s.size(), kBuffer);
      char16_t* w = room(n);
      for (char c : s.substr(0, n))
        *w++ = static_cast<char16_t>(c);
      w_ = w;
      s.remove_prefix(n);
    }
  }
  void ascii(char c) { *room(1) = static_cast<char16_t>(c), ++w_; }
  /// Appends what the buffer holds to the target.
  void flush() {
    out_.append(buffer_.get(), static_cast<std::size_t>(w_ - buffer_.get()));
    w_ = buffer_.get();
  }

private:
  std::u16string& out_;
  std::unique_ptr<char16_t[]> buffer_;
  char16_t* w_;
};

/// Writes the document straight into the output, in the form pugixml gives a DOM of it when
/// it saves with `format_indent` and an empty indent: one node per line, ` />` closing an
/// empty element, attribute values in double quotes with `&`, `<`, `"` and the control
/// characters escaped as pugixml escapes them.
class XmlWrite {
public:
  explicit XmlWrite(Utf16Out& out) : out_(out) {}

  void run(ModelImpl const& model) {
    out_.ascii("<?xml version=\"1.0\"?>\n<qfzero version=\"");
    number(detail::kFormatVersion);
    std::vector<ModelElement> top = model.getTopLevelElements();
    if (top.empty()) {
      out_.ascii("\" />\n");
      return;
    }
    out_.ascii("\">\n");
    for (ModelElement const& e : top) {
      open(*e, kTopTag);
      work();
    }
    out_.ascii("</qfzero>\n");
  }

private:
  /// An element whose children are being written.
  struct Frame {
    ModelElementImpl* element;
    ClassEntry const* entry;
    char const* tag;
    std::size_t child; ///< the position in `entry->children` of the property being written
    std::size_t item;  ///< the next item of a list
    UuidElementMap::const_iterator mapItem;
    bool inside; ///< the items of `child` are being written
  };

  void work() {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.child == f.entry->children.size()) {
        out_.ascii("</");
        out_.ascii(f.tag);
        out_.ascii(">\n");
        stack_.pop_back();
        continue;
      }
      Property const& p = *f.entry->properties[f.entry->children[f.child]].property;
      if (ModelElementImpl* next = nextChild(f, p))
        open(*next, p.getName().c_str()); // `f` is not used past this point: the push may move it
    }
  }

  /// The next contained element of the top frame's current property; its text items are
  /// written on the way. Null when the frame moved on without one.
  ModelElementImpl* nextChild(Frame& f, Property const& p) {
    ModelElementImpl& e = *f.element;
    if (p.getKind() == PropertyKind::Attribute) {
      textItems(f.entry->properties[f.entry->children[f.child]], e);
      ++f.child;
      return nullptr;
    }
    switch (p.getMultiplicity()) {
    case Multiplicity::One: ++f.child; return std::get<ModelElementImpl*>(p.getValue(e));
    case Multiplicity::Many: {
      auto const& list = *p.list(e);
      if (f.item < list.size())
        return list[f.item++];
      break;
    }
    case Multiplicity::Map: {
      auto const& map = *p.map(e);
      if (!f.inside) {
        f.inside = true;
        f.mapItem = map.begin();
      }
      if (f.mapItem != map.end())
        return (f.mapItem++)->second;
      break;
    }
    }
    ++f.child;
    f.item = 0;
    f.inside = false;
    return nullptr;
  }

  void textItems(PropertyEntry const& pe, ModelElementImpl const& e) {
    auto item = [&](std::u16string const& text) {
      out_.ascii('<');
      out_.ascii(pe.name);
      this->text(kItemName, kItemHexName, text);
      out_.ascii(" />\n");
    };
    Value scratch;
    void const* v = detail::readAttribute(pe, e, scratch);
    if (pe.property->getValueType() == ValueType::TextList)
      for (std::u16string const& t : detail::as<ValueType::TextList>(v))
        item(t);
    else
      for (std::u16string const& t : detail::as<ValueType::TextSet>(v))
        item(t);
  }

  /// Writes the start tag of `e` with its attributes; pushes a frame when `e` has children.
  void open(ModelElementImpl& e, char const* tag) {
    ClassEntry const& ce = cache_.of(e.metaClass());
    out_.ascii('<');
    out_.ascii(tag);
    out_.ascii(" class=\"");
    out_.ascii(ce.cls->getQualifiedName());
    out_.ascii('"');
    uuid("id", e.getUuid());
    for (std::size_t i : ce.attributes) {
      PropertyEntry const& pe = ce.properties[i];
      Property const& p = *pe.property;
      if (p.getKind() == PropertyKind::Reference) {
        if (auto* target = std::get<ModelElementImpl*>(p.getValue(e)))
          uuid(p.getName(), target->getUuid());
      } else {
        attribute(pe, e);
      }
    }
    if (!hasChildren(e, ce)) {
      out_.ascii(" />\n");
      return;
    }
    out_.ascii(">\n");
    stack_.push_back(Frame{&e, &ce, tag, 0, 0, {}, false});
  }

  static bool hasChildren(ModelElementImpl& e, ClassEntry const& ce) {
    for (std::size_t i : ce.children) {
      Property const& p = *ce.properties[i].property;
      if (p.getKind() == PropertyKind::Attribute) {
        Value scratch;
        void const* v = detail::readAttribute(ce.properties[i], e, scratch);
        if (p.getValueType() == ValueType::TextList ? !detail::as<ValueType::TextList>(v).empty()
                                                    : !detail::as<ValueType::TextSet>(v).empty())
          return true;
        continue;
      }
      switch (p.getMultiplicity()) {
      case Multiplicity::One:
        if (std::get<ModelElementImpl*>(p.getValue(e)))
          return true;
        break;
      case Multiplicity::Many:
        if (!p.list(e)->empty())
          return true;
        break;
      case Multiplicity::Map:
        if (!p.map(e)->empty())
          return true;
        break;
      }
    }
    return false;
  }

  /// ` name="`
  void name(std::string_view n) {
    out_.ascii(' ');
    out_.ascii(n);
    out_.ascii("=\"");
  }

  void attribute(PropertyEntry const& pe, ModelElementImpl const& e) {
    Value scratch;
    void const* v = detail::readAttribute(pe, e, scratch);
    if (!v)
      return;
    std::string_view n = pe.name;
    char buf[64];
    switch (pe.property->getValueType()) {
    case ValueType::None:
    case ValueType::Element:
    case ValueType::TextList:
    case ValueType::TextSet: return;
    case ValueType::Bool:
      name(n);
      out_.ascii(detail::as<ValueType::Bool>(v) ? "true\"" : "false\"");
      return;
    case ValueType::Int32:
      name(n);
      number(detail::as<ValueType::Int32>(v));
      out_.ascii('"');
      return;
    case ValueType::UInt32:
      name(n);
      number(detail::as<ValueType::UInt32>(v));
      out_.ascii('"');
      return;
    case ValueType::UInt64:
      name(n);
      number(detail::as<ValueType::UInt64>(v));
      out_.ascii('"');
      return;
    case ValueType::Double: {
      name(n);
      out_.ascii(
          std::string_view(buf, detail::formatDouble(detail::as<ValueType::Double>(v), buf, sizeof buf)));
      out_.ascii('"');
      return;
    }
    case ValueType::Text: text(n, pe.hexName, detail::as<ValueType::Text>(v)); return;
    case ValueType::Id: uuid(n, detail::as<ValueType::Id>(v)); return;
    case ValueType::Pair: {
      auto const& pair = detail::as<ValueType::Pair>(v);
      std::size_t size = detail::formatDouble(pair[0], buf, 30);
      buf[size++] = ' ';
      size += detail::formatDouble(pair[1], buf + size, 30);
      name(n);
      out_.ascii(std::string_view(buf, size));
      out_.ascii('"');
      return;
    }
    }
  }

  template <class T> void number(T value) {
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    out_.ascii(std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)));
  }

  void uuid(std::string_view n, Uuid const& id) {
    name(n);
    char16_t* w = out_.room(37);
    detail::formatUuid(id, w);
    w[36] = u'"';
    out_.advance(w + 37);
  }

  /// A text attribute as it is when XML carries it, else as code-unit hex under `hexName`.
  void text(std::string_view n, std::string_view hexName, std::u16string const& value) {
    if (!detail::xmlCarries(value)) {
      name(hexName);
      scratch_.clear();
      detail::appendCodeUnitHex(value, scratch_);
      out_.ascii(scratch_);
      out_.ascii('"');
      return;
    }
    name(n);
    escaped(value);
    out_.ascii('"');
  }

  /// An attribute value as pugixml escapes it: `&`, `<` and `"` as entities, the control
  /// characters XML carries (tab, line feed, carriage return) as two-digit references.
  void escaped(std::u16string_view value) {
    constexpr std::size_t kRun = 4096; // code units escaped per reservation
    for (std::size_t at = 0; at < value.size(); at += kRun)
      escapedRun(value.substr(at, kRun));
  }
  void escapedRun(std::u16string_view value) {
    char16_t* w = out_.room(value.size() * 6);
    for (char16_t c : value) {
      if (c > u'<' || (c >= u' ' && c != u'&' && c != u'"' && c != u'<')) {
        *w++ = c;
        continue;
      }
      char const* entity = c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'"' ? "&quot;" : nullptr;
      if (entity) {
        for (char const* q = entity; *q; ++q)
          *w++ = static_cast<char16_t>(*q);
        continue;
      }
      *w++ = u'&';
      *w++ = u'#';
      *w++ = static_cast<char16_t>(u'0' + c / 10);
      *w++ = static_cast<char16_t>(u'0' + c % 10);
      *w++ = u';';
    }
    out_.advance(w);
  }

  Utf16Out& out_;
  detail::MetaCache cache_;
  std::vector<Frame> stack_;
  std::string scratch_;
};

// ---- reading ----------------------------------------------------------------------------------

/// The text in UTF-8, which pugixml parses in place, without a copy of its own.
struct Utf8Text {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

/// True when the 8 code units at `p` are ASCII that XML carries as it is: no control
/// character but tab, line feed and carriage return.
inline bool plainAscii(char16_t const* p, __m128i& units) noexcept {
  __m128i const zero = _mm_setzero_si128();
  units = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
  __m128i above = _mm_subs_epu16(units, _mm_set1_epi16(0x7F)); // non-zero above U+007F
  __m128i control =
      _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x1F)), zero); // all ones below U+0020
  __m128i allowed = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(0x9)), _mm_cmpeq_epi16(units, _mm_set1_epi16(0xA))),
      _mm_cmpeq_epi16(units, _mm_set1_epi16(0xD)));
  __m128i odd = _mm_or_si128(above, _mm_andnot_si128(allowed, control));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(odd, zero)) == 0xFFFF;
}

/// The text as UTF-8, refusing what pugixml would pass over or read wrongly: C0 controls
/// other than tab, line feed and carriage return, U+FFFE, U+FFFF (none is an XML
/// character; a NUL would end pugixml's view of the text early) and unpaired surrogates
/// (pugixml drops them silently). Runs of ASCII are checked and narrowed 8 code units at a
/// time. `base` is the offset of `text` in the caller's text, for the refusals.
Utf8Text checkedUtf8(std::u16string_view text, std::size_t base) {
  namespace utf = boost::locale::utf;
  Utf8Text out;
  // No code unit takes more than three bytes; pages of the buffer that are never written
  // are never touched.
  out.bytes.reset(new char[text.size() * 3 + 1]);
  char* w = out.bytes.get();
  char16_t const* const begin = text.data();
  char16_t const* const end = begin + text.size();
  char16_t const* p = begin;
  while (p != end) {
    __m128i units;
    // Runs of 16, then of 8: most of a saved text is ASCII.
    while (end - p >= 16) {
      __m128i more;
      if (!plainAscii(p, units) || !plainAscii(p + 8, more))
        break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(units, more));
      w += 16;
      p += 16;
    }
    if (p == end)
      break;
    if (end - p >= 8 && plainAscii(p, units)) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(units, units));
      w += 8;
      p += 8;
      continue;
    }
    char16_t c = *p;
    std::size_t at = base + static_cast<std::size_t>(p - begin);
    if (c < 0x80) {
      if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
        refuse("XmlNotWellFormed", detail::offsetText(at), std::string_view("control character"));
      *w++ = static_cast<char>(c);
      ++p;
      continue;
    }
    if (c >= 0xFFFE)
      refuse("XmlNotWellFormed", detail::offsetText(at), std::string_view("not a character"));
    if (c >= 0xD800 && c <= 0xDFFF && (c >= 0xDC00 || end - p < 2 || p[1] < 0xDC00 || p[1] > 0xDFFF))
      refuse("InvalidUTF16", detail::offsetText(at), std::string_view("unpaired surrogate"));
    w = utf::utf_traits<char>::encode(utf::utf_traits<char16_t>::decode(p, end), w);
  }
  out.size = static_cast<std::size_t>(w - out.bytes.get());
  return out;
}

/// The UTF-16 offset of a byte offset into pugixml's UTF-8 form of `text`.
std::size_t utf16Offset(std::u16string_view text, std::size_t utf8Offset) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < text.size() && bytes < utf8Offset) {
    char16_t c = text[i++];
    if (c < 0x80)
      bytes += 1;
    else if (c < 0x800)
      bytes += 2;
    else if (c >= 0xD800 && c < 0xDC00 && i < text.size()) {
      bytes += 4;
      ++i;
    } else
      bytes += 3;
  }
  return i;
}

bool legalXmlChar(std::uint32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

/// The failure of decoding one attribute value: a key, or null.
struct DecodeFault {
  char const* key = nullptr;
  char const* what = nullptr;
};

/// Decodes a reference after the '&' at `p`; returns the code point and moves `p` past the
/// ';', or sets `fault`.
std::uint32_t decodeReference(char const*& p, DecodeFault& fault) {
  static constexpr struct {
    char const* name;
    std::size_t size;
    std::uint32_t c;
  } entities[] = {{"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"quot;", 5, '"'}};
  if (*p != '#') {
    for (auto const& entity : entities) {
      if (std::strncmp(p, entity.name, entity.size) == 0) {
        p += entity.size;
        return entity.c;
      }
    }
    fault = {"XmlNotWellFormed", "unknown entity reference"};
    return 0;
  }
  ++p;
  bool hex = *p == 'x';
  if (hex)
    ++p;
  std::uint32_t c = 0;
  std::size_t digits = 0;
  for (;; ++p, ++digits) {
    int d = hex ? detail::hexDigit(static_cast<unsigned char>(*p)) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
    if (d < 0)
      break;
    if (c <= 0x10FFFF)
      c = c * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  if (digits == 0 || *p != ';') {
    fault = {"XmlNotWellFormed", "malformed character reference"};
    return 0;
  }
  ++p;
  if (c >= 0xD800 && c <= 0xDFFF)
    fault = {"InvalidUTF16", "character reference to a surrogate"};
  else if (!legalXmlChar(c))
    fault = {"XmlNotWellFormed", "character reference to a non-character"};
  return c;
}

/// An attribute value as pugixml left it (references unexpanded), decoded into `out`. The
/// whole text was checked before, so its bytes are well-formed UTF-8 of XML characters.
void decodeValue(char const* value, std::u16string& out, DecodeFault& fault) {
  namespace utf = boost::locale::utf;
  std::size_t size = std::strlen(value);
  out.resize(size);
  char16_t* w = out.data();
  char const* p = value;
  char const* const end = value + size;
  while (p != end) {
    unsigned char b = static_cast<unsigned char>(*p);
    if (b < 0x80 && b != '&' && b != '<') {
      *w++ = b;
      ++p;
      continue;
    }
    utf::code_point c = 0;
    if (b == '&') {
      ++p;
      c = decodeReference(p, fault);
    } else if (b == '<') {
      fault = {"XmlNotWellFormed", "'<' in an attribute value"};
    } else {
      c = utf::utf_traits<char>::decode(p, end);
      if (c == utf::illegal || c == utf::incomplete)
        fault = {"InvalidUTF16", "ill-formed text"};
    }
    if (fault.key)
      return;
    w = utf::utf_traits<char16_t>::encode(c, w);
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

/// `detail::parseUuid` for the UTF-8 text of an attribute: the same forms accepted, the
/// 32 digits read 16 at a time.
bool parseUuid(std::string_view text, Uuid& out) noexcept {
  char const* t = text.data();
  if (text.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
    return false;
  char digits[32];
  std::memcpy(digits, t, 8);
  std::memcpy(digits + 8, t + 9, 4);
  std::memcpy(digits + 12, t + 14, 4);
  std::memcpy(digits + 16, t + 19, 4);
  std::memcpy(digits + 20, t + 24, 12);
  return detail::parseUuidDigits(digits, out);
}

/// True when the name `n` given by pugixml is `name`; reads no further than `name` is long.
inline bool named(char const* n, std::string_view name) noexcept {
  for (char c : name)
    if (*n++ != c) // a shorter `n` ends here at its terminator
      return false;
  return *n == 0;
}

constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment) & ~pugi::parse_escapes;

class XmlLoad {
public:
  /// `fresh`, when given, builds the elements: `model` held no live element.
  XmlLoad(ModelImpl& model, std::u16string_view text, std::size_t base, FreshLoad* fresh)
      : model_(model), text_(text), base_(base), fresh_(fresh) {}

  std::vector<ModelElement> run(pugi::xml_node root) {
    std::vector<ModelElement> top;
    stack_.push_back(Frame{root.first_child(), root, nullptr, nullptr, nullptr});
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      pugi::xml_node c = f.cursor;
      if (!c) {
        finish();
        continue;
      }
      f.cursor = c.next_sibling();
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
        refuse("UnexpectedContent", where(c), std::string_view(c.value()));
      if (c.type() != pugi::node_element)
        continue;
      if (!f.self) {
        if (std::strcmp(c.name(), kTopTag) != 0)
          refuse("UnknownProperty", where(c), std::string_view(c.name()));
        ModelElementImpl* e = create(c, nullptr);
        if (fresh_)
          fresh_->top(*e);
        top.emplace_back(e);
        stack_.push_back(Frame{c.first_child(), c, e, nullptr, nullptr});
        continue;
      }
      child(f.self, c);
    }
    resolve();
    return top;
  }

private:
  struct Frame {
    pugi::xml_node cursor; ///< the next child node to read
    pugi::xml_node node;
    ModelElementImpl* self;
    ModelElementImpl* owner;
    Property const* via;
  };
  struct ListValue {
    ModelElementImpl* owner;
    PropertyEntry const* entry;
    StringList items;
  };

  std::u16string where(pugi::xml_node node) const {
    return where(static_cast<std::size_t>(node.offset_debug()));
  }
  std::u16string where(std::size_t utf8Offset) const {
    return detail::offsetText(base_ + utf16Offset(text_, utf8Offset));
  }

  /// A child tag of `self`: an item of a list of texts, or a contained element.
  void child(ModelElementImpl* self, pugi::xml_node c) {
    ClassEntry const& ce = cache_.of(self->metaClass());
    std::ptrdiff_t index = ce.find(std::string_view(c.name()));
    if (index < 0)
      refuse("UnknownProperty", where(c), std::string_view(c.name()));
    Property const& p = *ce.properties[static_cast<std::size_t>(index)].property;
    if (p.getKind() == PropertyKind::Attribute &&
        (p.getValueType() == ValueType::TextList || p.getValueType() == ValueType::TextSet)) {
      listItem(self, ce.properties[static_cast<std::size_t>(index)], c);
      return;
    }
    if (p.getKind() != PropertyKind::Containment)
      refuse("UnknownProperty", where(c), std::string_view(c.name()));
    // Children are attached when their subtree is complete, so an earlier child of a single
    // containment is in place by now.
    if (p.getMultiplicity() == Multiplicity::One && std::get<ModelElementImpl*>(p.getValue(*self)))
      refuse("DuplicateAttribute", where(c), std::string_view(c.name()));
    ModelElementImpl* e = create(c, &p);
    stack_.push_back(Frame{c.first_child(), c, e, self, &p});
  }

  /// The subtree of the top frame is complete: set its lists of texts and attach it.
  void finish() {
    Frame f = stack_.back();
    stack_.pop_back();
    if (!f.self)
      return;
    std::size_t first = lists_.size();
    while (first > 0 && lists_[first - 1].owner == f.self)
      --first;
    for (std::size_t i = first; i < lists_.size(); ++i) {
      ListValue& list = lists_[i];
      if (list.entry->property->getValueType() == ValueType::TextList) {
        put(*f.self, *list.entry, &list.items);
      } else {
        StringSet set(std::make_move_iterator(list.items.begin()), std::make_move_iterator(list.items.end()));
        put(*f.self, *list.entry, &set);
      }
    }
    lists_.resize(first);
    if (f.owner)
      attach(f);
  }

  void attach(Frame const& f) {
    auto at = [&] { return where(f.node); };
    if (!fresh_) {
      detail::attachChild(model_, *f.owner, *f.via, *f.self, at);
      return;
    }
    Uuid const* key = nullptr;
    Value scratch;
    if (f.via->getMultiplicity() == Multiplicity::Map)
      key = &detail::mapKeyOf(*f.via, *f.self, scratch, at);
    if (!fresh_->attach(*f.owner, *f.via, *f.self))
      refuse("UniquenessConstraint", at(), detail::uuidText(*key));
  }

  /// Stores attribute `pe` of `e`, an element of this text.
  template <class C> void put(ModelElementImpl& e, PropertyEntry const& pe, C* value) {
    if (fresh_)
      detail::storeField(e, pe, value);
    else
      detail::setNewAttribute(model_, e, pe, value);
  }

  ModelElementImpl* create(pugi::xml_node node, Property const* via) {
    pugi::xml_attribute clsAttr, idAttr;
    others_.clear(); // the attributes for the properties, walked once here
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      char const* name = a.name();
      pugi::xml_attribute* slot = named(name, detail::kClassName) ? &clsAttr
                                  : named(name, detail::kIdName)  ? &idAttr
                                                                  : nullptr;
      if (!slot) {
        others_.push_back({a, name});
        continue;
      }
      if (*slot)
        refuse("DuplicateAttribute", where(node), std::string_view(a.name()));
      *slot = a;
    }
    if (!clsAttr)
      refuse("UnknownClass", where(node), std::string_view());
    meta::Class const* cls = classNamed(clsAttr.value());
    if (!cls)
      refuse("UnknownClass", where(node), std::string_view(clsAttr.value()));
    if (cls->isAbstract())
      refuse("CannotInstantiateAbstractClass", where(node), std::string_view(clsAttr.value()));
    if (via && !detail::fitsType(*via, *cls))
      refuse("CannotCastIncompatibleTypes", where(node), std::string_view(clsAttr.value()));
    Uuid id{};
    std::string_view idText = idAttr ? plain(idAttr) : std::string_view();
    if (!idAttr || !parseUuid(idText, id) || id.is_nil())
      refuse("InvalidValue", where(node), idAttr ? std::string_view(idAttr.value()) : detail::kIdName);
    ModelElementImpl* e = nullptr;
    if (!fresh_)
      e = detail::createElement(model_, *cls, id, [&] { return where(node); });
    else if (!(e = fresh_->create(*cls, id)))
      refuse("DuplicateUuid", where(node), detail::uuidText(id));
    attributes(*e, cache_.of(*cls), node);
    return e;
  }

  /// Stores the attributes of `node` but its class and id, which `create` has put into
  /// `others_`.
  void attributes(ModelElementImpl& e, ClassEntry const& ce, pugi::xml_node node) {
    std::uint64_t stamp = ++stamp_;
    std::size_t hint = 0; // the writer's order: the next attribute is most likely the next property
    for (NamedAttribute const& other : others_) {
      pugi::xml_attribute a = other.attribute;
      char const* raw = other.name;
      // The writer's order: the attribute is most likely the next property that a start
      // tag holds, given in plain text.
      while (hint < ce.properties.size() && !inStartTag(ce.properties[hint]))
        ++hint;
      std::size_t i = hint;
      bool hex = false;
      std::string_view name;
      if (i < ce.properties.size() && named(raw, ce.properties[i].name)) {
        name = ce.properties[i].name;
      } else {
        name = raw;
        constexpr std::size_t suffix = std::char_traits<char>::length(detail::kHexSuffix);
        if (name.size() > suffix && name.compare(name.size() - suffix, suffix, detail::kHexSuffix) == 0) {
          hex = true;
          name.remove_suffix(suffix);
        }
        std::ptrdiff_t index = ce.find(name, hint);
        if (index < 0)
          refuse("UnknownProperty", where(node), std::string_view(raw));
        i = static_cast<std::size_t>(index);
      }
      hint = i + 1;
      if (ce.seen[i] == stamp)
        refuse("DuplicateAttribute", where(node), name);
      ce.seen[i] = stamp;
      Property const& p = *ce.properties[i].property;
      if (p.getKind() == PropertyKind::Reference && !hex) {
        std::string_view v = plain(a);
        Uuid target{};
        if (!parseUuid(v, target))
          refuse("InvalidValue", where(node), std::string_view(a.value()));
        // The place is found only for a refusal: `where` is the node's position in `pendingNodes_`.
        pending_.push_back({&e, &p, target, pendingNodes_.size()});
        pendingNodes_.push_back(node);
        continue;
      }
      bool lists = p.getValueType() == ValueType::TextList || p.getValueType() == ValueType::TextSet;
      if (p.getKind() != PropertyKind::Attribute || lists || (hex && p.getValueType() != ValueType::Text))
        refuse("UnknownProperty", where(node), std::string_view(a.name()));
      store(e, ce.properties[i], a, hex, node);
    }
  }

  /// True for the properties that an element's start tag holds: single values and
  /// references, not lists of texts nor containments.
  static bool inStartTag(PropertyEntry const& pe) noexcept {
    Property const& p = *pe.property;
    return p.getKind() == PropertyKind::Reference ||
           (p.getKind() == PropertyKind::Attribute && p.getValueType() != ValueType::TextList &&
            p.getValueType() != ValueType::TextSet);
  }

  /// The class with the qualified name `name`, or null. Classes met before are found
  /// through a small table keyed by the name's length and last characters, checked
  /// against the class's name, without hashing the whole name.
  meta::Class const* classNamed(char const* name) {
    std::size_t const size = std::strlen(name);
    std::size_t const key = size == 0 ? 0
                                      : (size * 31 + static_cast<unsigned char>(name[size - 1]) * 7 +
                                         static_cast<unsigned char>(name[size / 2])) %
                                            kRecentClasses;
    meta::Class const* c = recentClasses_[key];
    if (c && c->getQualifiedName().size() == size &&
        std::memcmp(c->getQualifiedName().data(), name, size) == 0)
      return c;
    c = cache_.findClass(std::string_view(name, size));
    if (c)
      recentClasses_[key] = c;
    return c;
  }

  /// Reads the value of attribute `a` in the type of property `pe` and stores it.
  void store(ModelElementImpl& e, PropertyEntry const& pe, pugi::xml_attribute a, bool hex,
             pugi::xml_node node) {
    auto set = [&](auto value) { put(e, pe, &value); };
    if (pe.property->getValueType() == ValueType::Text) {
      std::u16string t;
      readText(a, hex, node, t);
      set(std::move(t));
      return;
    }
    std::string_view v = plain(a);
    bool ok = false;
    switch (pe.property->getValueType()) {
    case ValueType::Bool:
      ok = v == "true" || v == "false";
      if (ok)
        set(v == "true");
      break;
    case ValueType::Int32: ok = integer<std::int32_t>(v, set); break;
    case ValueType::UInt32: ok = integer<std::uint32_t>(v, set); break;
    case ValueType::UInt64: ok = integer<std::uint64_t>(v, set); break;
    case ValueType::Double: {
      double d = 0;
      ok = detail::parseDouble(v, d);
      if (ok)
        set(d);
      break;
    }
    case ValueType::Id: {
      Uuid id{};
      ok = parseUuid(v, id);
      if (ok)
        set(id);
      break;
    }
    case ValueType::Pair: {
      DoublePair pair{};
      std::size_t space = v.find(' ');
      ok = space != std::string_view::npos && detail::parseDouble(v.substr(0, space), pair[0]) &&
           detail::parseDouble(v.substr(space + 1), pair[1]);
      if (ok)
        set(pair);
      break;
    }
    default: break;
    }
    if (!ok)
      refuse("InvalidValue", where(node), std::string_view(a.value()));
  }

  template <class T, class Set> static bool integer(std::string_view v, Set&& set) {
    T n{};
    if (!detail::parseInteger(v, n))
      return false;
    set(n);
    return true;
  }

  void readText(pugi::xml_attribute a, bool hex, pugi::xml_node node, std::u16string& out) {
    if (hex) {
      if (!detail::parseCodeUnitHex(plain(a), out))
        refuse("InvalidValue", where(node), std::string_view(a.value()));
      return;
    }
    DecodeFault fault;
    decodeValue(a.value(), out, fault);
    if (fault.key)
      refuse(fault.key, where(node), std::string_view(fault.what));
  }

  /// A value that must be ASCII (numbers, uuids, hex): as written when it holds no
  /// reference, else decoded; a value with other characters comes back unchanged and fails
  /// the caller's check.
  std::string_view plain(pugi::xml_attribute a) {
    char const* v = a.value();
    char const* const end = ::strchrnul(v, '&');
    if (!*end)
      return std::string_view(v, static_cast<std::size_t>(end - v));
    DecodeFault fault;
    decodeValue(v, wide_, fault);
    if (fault.key)
      return v;
    narrow_.clear();
    for (char16_t c : wide_) {
      if (c >= 0x80)
        return v;
      narrow_.push_back(static_cast<char>(c));
    }
    return narrow_;
  }

  void listItem(ModelElementImpl* self, PropertyEntry const& pe, pugi::xml_node item) {
    pugi::xml_attribute a = item.first_attribute();
    bool hex = a && std::strcmp(a.name(), kItemHexName) == 0;
    if (!a || (!hex && std::strcmp(a.name(), kItemName) != 0))
      refuse("UnknownProperty", where(item), a ? std::string_view(a.name()) : std::string_view(item.name()));
    if (a.next_attribute())
      refuse("UnknownProperty", where(item), std::string_view(a.next_attribute().name()));
    for (pugi::xml_node c : item.children())
      if (c.type() == pugi::node_element || c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
        refuse("UnexpectedContent", where(item), std::string_view(c.name()));
    std::u16string text;
    readText(a, hex, item, text);
    ListValue* entry = nullptr;
    for (std::size_t i = lists_.size(); i-- > 0 && lists_[i].owner == self;)
      if (lists_[i].entry == &pe)
        entry = &lists_[i];
    if (!entry) {
      lists_.push_back(ListValue{self, &pe, {}});
      entry = &lists_.back();
    }
    entry->items.push_back(std::move(text));
  }

  void resolve() {
    for (detail::PendingReference const& r : pending_) {
      auto at = [&] { return where(pendingNodes_[r.where]); };
      ModelElementImpl* target = model_.findImpl(r.target);
      if (fresh_)
        fresh_->link(*r.element, *r.property, &detail::checkedTarget(r, target, at));
      else
        detail::setReference(model_, r, target, at);
    }
  }

  ModelImpl& model_;
  std::u16string_view text_;
  std::size_t base_;
  FreshLoad* fresh_;
  detail::MetaCache cache_;
  std::vector<Frame> stack_;
  std::vector<ListValue> lists_;
  struct NamedAttribute {
    pugi::xml_attribute attribute;
    char const* name;
  };
  std::vector<NamedAttribute> others_;
  std::vector<detail::PendingReference> pending_;
  std::vector<pugi::xml_node> pendingNodes_;
  std::uint64_t stamp_ = 0;
  static constexpr std::size_t kRecentClasses = 64;
  std::array<meta::Class const*, kRecentClasses> recentClasses_{};
  std::u16string wide_;
  std::string narrow_;
};

/// The root element, after the checks of the document around it.
pugi::xml_node documentRoot(pugi::xml_document const& doc, std::u16string_view text, std::size_t base,
                            ParseCustomizer const& customizer) {
  auto where = [&](pugi::xml_node n) {
    return detail::offsetText(base + utf16Offset(text, static_cast<std::size_t>(n.offset_debug())));
  };
  pugi::xml_node root;
  for (pugi::xml_node n : doc.children()) {
    switch (n.type()) {
    case pugi::node_doctype: refuse("DoctypeNotAllowed", where(n), std::string_view(n.value()));
    case pugi::node_element:
      if (root)
        refuse("XmlNotWellFormed", where(n), std::string_view("more than one root element"));
      root = n;
      break;
    case pugi::node_pcdata:
    case pugi::node_cdata:
      refuse("XmlNotWellFormed", where(n), std::string_view("text outside the root element"));
    default: break;
    }
  }
  if (!root)
    refuse("XmlNotWellFormed", detail::offsetText(base + text.size()), std::string_view("no root element"));
  if (std::strcmp(root.name(), kRootTag) != 0)
    refuse("UnknownFormatVersion", where(root), std::string_view(root.name()));
  pugi::xml_attribute version;
  for (pugi::xml_attribute a : root.attributes()) {
    if (std::strcmp(a.name(), kVersionName) != 0)
      refuse("UnknownProperty", where(root), std::string_view(a.name()));
    if (version)
      refuse("DuplicateAttribute", where(root), std::string_view(a.name()));
    version = a;
  }
  int v = 0;
  if (!version || !detail::parseInteger(std::string_view(version.value()), v) || v > detail::kFormatVersion ||
      v < detail::kOldestFormatVersion || (v != detail::kFormatVersion && !customizer.getEvolveIfNeeded()))
    refuse("UnknownFormatVersion", where(root), std::string_view(version ? version.value() : ""));
  return root;
}

} // namespace

void XmlSerializer::serialize(Model const& model, SerializationOutput const& output) const {
  if (!model)
    errors::raise(errors::kQuery, "NoModel");
  // A generous guess of the text's size: reserved, not touched, so a guess too large costs
  // nothing, and one too small a copy.
  Utf16Out out(output.text(), 64 + model->size() * 224);
  XmlWrite(out).run(*model);
  out.flush();
}

XmlParser::XmlParser(ParseCustomizer customizer, Model target)
    : customizer_(customizer), target_(std::move(target)) {}

std::vector<ModelElement> XmlParser::parse(std::u16string const& text) {
  if (!target_)
    errors::raise(errors::kQuery, "NoModel");
  std::u16string_view input(text);
  std::size_t base = 0;
  if (!input.empty() && input.front() == 0xFEFF) {
    input.remove_prefix(1);
    base = 1;
  }
  Utf8Text utf8 = checkedUtf8(input, base);
  pugi::xml_document doc;
  pugi::xml_parse_result result =
      doc.load_buffer_inplace(utf8.bytes.get(), utf8.size, kParseOptions, pugi::encoding_utf8);
  if (!result)
    refuse("XmlNotWellFormed",
           detail::offsetText(base + utf16Offset(input, static_cast<std::size_t>(result.offset))),
           std::string_view(result.description()));
  pugi::xml_node root = documentRoot(doc, input, base, customizer_);
  detail::ParseTransaction transaction(*target_);
  // Into a model without elements, the load is built unrecorded and dropped whole when the
  // text is refused. The uuid table is sized for a guess of the element count: saved
  // texts spend some 170 code units per element.
  std::optional<FreshLoad> fresh;
  if (FreshLoad::applies(*target_))
    fresh.emplace(*target_, input.size() / 128);
  std::vector<ModelElement> top = XmlLoad(*target_, input, base, fresh ? &*fresh : nullptr).run(root);
  if (fresh)
    fresh->commit();
  transaction.commit();
  return top;
}

} // namespace qf::zero::io
