/*
 * Shared helpers for moving model elements to and from text. MetaCache builds a table of names and
 * field accessors per metaclass on first use, drawing the accessors from the process-wide table
 * that registerFieldAccess fills, so registration has to come before a class is first looked up.
 * The value functions check and convert uuids, doubles and UTF-16 text, mostly reporting bad input
 * by a false result, while refuse raises an error with a shortened excerpt. UuidMap finds elements
 * by uuid, and ParseTransaction undoes a parse that did not reach its commit.
 */
#include "TextForms.hpp"

#include <boost/locale/utf.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qf::zero::io::detail {

namespace {
// Counted in characters of the item before the dots: an item of 65 is shown as 64 characters and
// "...", one of 64 is shown whole.
constexpr std::size_t kItemLimit = 64;
} // namespace

std::u16string ascii16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string offsetText(std::size_t offset) { return ascii16(std::to_string(offset)); }

void refuse(char const* key, std::u16string const& where, std::u16string_view item) {
  std::u16string shown(item.substr(0, kItemLimit));
  if (item.size() > kItemLimit)
    shown += u"...";
  errors::raise(errors::kMessages, key, {where, shown});
}

void refuse(char const* key, std::u16string const& where, std::string_view item) {
  // Only ASCII is shown as it is; other bytes become '?', so that a cut in the middle of a
  // sequence can never make the argument ill-formed.
  std::u16string shown;
  for (char c : item.substr(0, kItemLimit))
    shown.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
  if (item.size() > kItemLimit)
    shown += u"...";
  errors::raise(errors::kMessages, key, {where, shown});
}

// ---- metaclass tables ------------------------------------------------------------------------

ClassEntry const& MetaCache::of(meta::Class const& c) {
  std::uint32_t id = c.getId();
  if (byId_.size() <= id)
    byId_.resize(id + 1);
  // The slot holds a pointer, so a later resize moves only pointers and the ClassEntry references
  // already handed out stay valid.
  auto& slot = byId_[id];
  if (slot)
    return *slot;
  slot = std::make_unique<ClassEntry>();
  slot->cls = &c;
  slot->name16 = ascii16(c.getQualifiedName());
  for (meta::Property const* p : c.getAllProperties()) {
    if (p->getKind() == meta::PropertyKind::Container)
      continue;
    if (p->getName() == kClassName || p->getName() == kIdName)
      throw std::logic_error("property name reserved by the text forms: " + c.getQualifiedName() + "." +
                             p->getName());
    // Text lists and sets are attributes by kind but are grouped with the contained elements. Both
    // groups hold indexes into properties, taken before the entry is appended: the third property
    // kept gets index 2.
    bool lists = p->getValueType() == ValueType::TextList || p->getValueType() == ValueType::TextSet;
    bool child = p->getKind() == meta::PropertyKind::Containment || lists;
    (child ? slot->children : slot->attributes).push_back(slot->properties.size());
    slot->properties.push_back(
        PropertyEntry{p, p->getName(), ascii16(p->getName()), p->getName() + kHexSuffix, {}});
    // Copied, not pointed to: the accessor table may reallocate when another property is
    // registered.
    if (auto const* access = meta::detail::fieldAccess(*p))
      slot->properties.back().access = *access;
  }
  slot->seen.assign(slot->properties.size(), 0);
  return *slot;
}

meta::Class const* MetaCache::findClass(std::string_view qualifiedName) {
  auto it = byName_.find(qualifiedName);
  if (it != byName_.end())
    return it->second;
  // Class::find is given a std::string; the member buffer is reused so that repeated lookups need
  // not allocate. A name that is not found is not remembered and is looked up again next time.
  scratch_.assign(qualifiedName);
  meta::Class const* c = meta::Class::find(scratch_);
  if (c)
    byName_.emplace(std::string_view(c->getQualifiedName()), c);
  return c;
}

// Narrows the name and asks the other overload, then remembers a hit under the class's name16.
// That key is a view into the ClassEntry, which stays put for as long as the cache holds it,
// whereas the caller's text may not.
meta::Class const* MetaCache::findClass(std::u16string_view qualifiedName) {
  auto it = byName16_.find(qualifiedName);
  if (it != byName16_.end())
    return it->second;
  std::string narrow;
  narrow.reserve(qualifiedName.size());
  for (char16_t c : qualifiedName) {
    if (c >= 0x80)
      return nullptr; // qualified names are ASCII
    narrow.push_back(static_cast<char>(c));
  }
  meta::Class const* c = findClass(std::string_view(narrow));
  if (c)
    byName16_.emplace(std::u16string_view(of(*c).name16), c);
  return c;
}

// ---- value texts --------------------------------------------------------------------------

std::u16string uuidText(Uuid const& id) {
  // 32 digits and 4 hyphens; formatUuid writes into the string, so it must have its full length
  // first.
  std::u16string s(36, u'0');
  formatUuid(id, s.data());
  return s;
}

// Writes the shortest text that reads back as the same double, without a terminating null, and
// returns its length. The error code is not looked at, so the caller must give enough room: 24
// characters hold any double.
std::size_t formatDouble(double value, char* out, std::size_t capacity) {
  auto result = std::to_chars(out, out + capacity, value);
  return static_cast<std::size_t>(result.ptr - out);
}

bool parseDouble(std::string_view text, double& out) noexcept {
  if (text.empty())
    return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be the number: "1.5x" stops early and is refused, as are a leading space
  // or plus sign and a value out of range. `out` has a meaning only when the result is true.
  return error == std::errc() && end == text.data() + text.size();
}

// Tells whether XML 1.0 can hold the text as characters. Control characters other than tab, line
// feed and carriage return, unpaired surrogates, U+FFFE and U+FFFF cannot be written there even as
// escapes.
bool xmlCarries(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0x20 && c < 0xD800)
      continue;
    if (c < 0x20) {
      if (c == u'\t' || c == u'\n' || c == u'\r')
        continue;
      return false;
    }
    if (c >= 0xE000) {
      if (c >= 0xFFFE)
        return false;
      continue;
    }
    // Reached only by surrogates. A low one here has no high one before it, and a high one needs a
    // low one next; the end test must precede the read of text[i + 1]. D83D DE00 passes, and the
    // extra step skips its second half.
    if (c >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
      return false;
    ++i;
  }
  return true;
}

bool wellFormedUtf16(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0xD800 || c > 0xDFFF)
      continue;
    if (c >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
      return false;
    ++i;
  }
  return true;
}

// Stricter than wellFormedUtf16: a correct pair also gives false.
bool surrogateFree(std::u16string_view text) noexcept {
  char16_t const* p = text.data();
  char16_t const* const end = p + text.size();
#if defined(__SSE2__)
  // The top five bits are 11011 for exactly D800 to DFFF: DE00 masks to D800, while E000 stays
  // E000.
  __m128i const surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
  __m128i const surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  __m128i found = _mm_setzero_si128();
  for (; end - p >= 8; p += 8) {
    __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    found = _mm_or_si128(found, _mm_cmpeq_epi16(_mm_and_si128(v, surrogateBits), surrogate));
  }
  if (_mm_movemask_epi8(found) != 0)
    return false;
#endif
  // Takes what the blocks of eight left over, 4 units of a text of 20, or the whole text without
  // SSE2.
  for (; p != end; ++p)
    if ((*p & 0xF800) == 0xD800)
      return false;
  return true;
}

// Reads exactly 32 characters, without hyphens or terminator. On failure `out` may or may not have
// been written, depending on the branch compiled.
bool parseUuidDigits(char const* digits, Uuid& out) noexcept {
#if defined(__SSE2__)
  // The value of each of 16 bytes that is a hex digit; `bad` marks the others.
  auto values = [](__m128i c, __m128i& bad) {
    // Bytes below '0' wrap round to large values, so one unsigned comparison checks both ends of
    // the range.
    __m128i const digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61).
    __m128i const letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    // Unsigned "at most": x <= n exactly when min(x, n) == x.
    __m128i const isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    __m128i const isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), _mm_set1_epi8(-1)));
    return _mm_or_si128(_mm_and_si128(isDigit, digit),
                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  };
  // The 8 bytes that 16 digit values make (two per 16-bit lane, the first low), in the low
  // byte of each lane.
  auto bytes = [](__m128i v) {
    // For the digits "4f" the lane is 0x0F04: the low byte gives 0x40, the high byte shifted down
    // gives 0x0F, together 0x4F.
    __m128i const high = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x0F)), 4);
    return _mm_or_si128(high, _mm_srli_epi16(v, 8));
  };
  __m128i bad = _mm_setzero_si128();
  __m128i const first = bytes(values(_mm_loadu_si128(reinterpret_cast<__m128i const*>(digits)), bad));
  __m128i const second = bytes(values(_mm_loadu_si128(reinterpret_cast<__m128i const*>(digits + 16)), bad));
  if (_mm_movemask_epi8(bad) != 0)
    return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data), _mm_packus_epi16(first, second));
  return true;
#else
  int bad = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hexDigit(static_cast<unsigned char>(digits[2 * i]));
    int lo = hexDigit(static_cast<unsigned char>(digits[2 * i + 1]));
    // A non-digit is negative, and the sign bit survives every OR, so one test after the loop is
    // enough.
    bad |= hi | lo;
    out.data[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return bad >= 0;
#endif
}

bool parseUuid16(char16_t const* text, std::size_t size, Uuid& out) noexcept {
  // The size is tested first, which keeps the hyphen tests and the copies below inside the text.
  if (size != 36 || text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-')
    return false;
  char16_t wide[32];
  // Closes up the groups of 8, 4, 4, 4 and 12 digits, leaving out the hyphens between them.
  std::memcpy(wide, text, 8 * sizeof(char16_t));
  std::memcpy(wide + 8, text + 9, 4 * sizeof(char16_t));
  std::memcpy(wide + 12, text + 14, 4 * sizeof(char16_t));
  std::memcpy(wide + 16, text + 19, 4 * sizeof(char16_t));
  std::memcpy(wide + 20, text + 24, 12 * sizeof(char16_t));
  char digits[32];
#if defined(__SSE2__)
  // Narrowed with saturation: a unit above 0xFF becomes 0xFF or 0, neither a digit.
  for (std::size_t i = 0; i < 32; i += 16) {
    __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(wide + i));
    __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(wide + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digits + i), _mm_packus_epi16(a, b));
  }
#else
  for (std::size_t i = 0; i < 32; ++i)
    digits[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : 'x';
#endif
  return parseUuidDigits(digits, out);
}

// Appends four digits per code unit, highest first, so 'A' becomes 0041. Nothing is decoded, so
// unpaired surrogates and control characters survive the trip through parseCodeUnitHex.
void appendCodeUnitHex(std::u16string_view text, std::string& out) {
  static char const digits[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() * 4);
  for (char16_t c : text) {
    out.push_back(digits[(c >> 12) & 15]);
    out.push_back(digits[(c >> 8) & 15]);
    out.push_back(digits[(c >> 4) & 15]);
    out.push_back(digits[c & 15]);
  }
}

// Replaces `out`, unlike appendCodeUnitHex, which appends. Empty input gives an empty text; after
// a bad digit `out` keeps the units read so far.
bool parseCodeUnitHex(std::string_view hex, std::u16string& out) {
  if (hex.size() % 4 != 0)
    return false;
  out.clear();
  out.reserve(hex.size() / 4);
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    unsigned unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int d = hexDigit(static_cast<unsigned char>(hex[i + k]));
      if (d < 0)
        return false;
      unit = unit * 16 + static_cast<unsigned>(d);
    }
    out.push_back(static_cast<char16_t>(unit));
  }
  return true;
}

void appendUtf8(std::u16string_view text, std::string& out) {
  namespace utf = boost::locale::utf;
  std::size_t const start = out.size();
  // A surrogate pair takes four bytes for two units, within the six reserved. The surplus is cut
  // off at the end.
  out.resize(start + text.size() * 3); // no code unit takes more than three bytes
  char* w = out.data() + start;
  char16_t const* p = text.data();
  char16_t const* const end = p + text.size();
  while (p != end) {
    // Runs of ASCII are the common case: they need no coding.
    while (p != end && *p < 0x80)
      *w++ = static_cast<char>(*p++);
    if (p == end)
      break;
    // Moves p past one or two units. The result is not checked, so the text must be well-formed
    // UTF-16.
    utf::code_point c = utf::utf_traits<char16_t>::decode(p, end);
    w = utf::utf_traits<char>::encode(c, w);
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

// ---- uuid table -------------------------------------------------------------------------------------

std::size_t UuidMap::hash(Uuid const& id) noexcept {
  std::uint64_t a, b;
  std::memcpy(&a, id.data, 8);
  std::memcpy(&b, id.data + 8, 8);
  // Slots are chosen by the low bits alone, so the multiplications and shifts spread differences
  // in any byte down to them.
  std::uint64_t x = a ^ (b * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<std::size_t>(x);
}

void UuidMap::reserve(std::size_t n) {
  // Has an effect only while the table is empty, since assigning the slots would discard entries.
  if (size_ != 0)
    return;
  std::size_t slots = 64;
  // Keeps the load at 70 percent or less and the slot count a power of two, which the masks rely
  // on. For 100 entries, 128 slots are too few (1000 > 896), so it takes 256.
  while (n * 10 > slots * 7)
    slots *= 2;
  if (slots > slots_.size())
    slots_.assign(slots, Slot{});
}

// Returns the place for the caller to store the element, or null when the uuid is already present.
// The pointer lasts only until the table grows, which can happen on any later insert, even of a
// duplicate.
ModelElementImpl** UuidMap::insert(Uuid const& id) {
  // An empty table gets 64 slots here; with 64, the 45th insert doubles them (450 > 448).
  if ((size_ + 1) * 10 > slots_.size() * 7) {
    std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    // The nested inserts count the entries again; they cannot grow the table, as it has just
    // doubled.
    size_ = 0;
    for (Slot const& s : old)
      if (s.used)
        *insert(s.id) = s.element;
  }
  std::size_t mask = slots_.size() - 1;
  // Linear probing, wrapping at the end. It terminates because the load limit always leaves an
  // unused slot.
  for (std::size_t i = hash(id) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (!s.used) {
      s = Slot{id, nullptr, true};
      ++size_;
      return &s.element;
    }
    if (s.id == id)
      return nullptr;
  }
}

ModelElementImpl* UuidMap::find(Uuid const& id) const noexcept {
  // Without slots the mask would wrap to the largest value and the probe would read out of bounds.
  if (slots_.empty())
    return nullptr;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash(id) & mask;; i = (i + 1) & mask) {
    Slot const& s = slots_[i];
    if (!s.used)
      return nullptr;
    if (s.id == id)
      return s.element;
  }
}

// ---- the transaction of a parse ----------------------------------------------------------------

ParseTransaction::ParseTransaction(ModelImpl& model) {
  // The caller must already have a transaction open; the parse then runs in one of its own inside
  // it.
  if (!model.hasOpenTransaction())
    errors::raise(errors::kMessages, "NoActiveTransaction");
  transaction_ = model.beginTransaction(false);
}

ParseTransaction::~ParseTransaction() {
  // Still open here means commit was not reached, for instance because an exception is passing
  // through.
  if (transaction_.isOpen())
    transaction_.rollBack();
}

void ParseTransaction::commit() { transaction_.commit(); }

void setNewAttribute(ModelImpl& model, ModelElementImpl& e, meta::Property const& p, Value const& v) {
  // Only indexed properties go through the model; the others are written straight into the
  // element, bypassing setValue.
  if (p.isIndexed())
    model.setValue(e, p, v);
  else
    p.storeValue(e, v);
}

bool fitsType(meta::Property const& p, meta::Class const& c) noexcept {
  // A property without a type accepts every class; otherwise the class must be that type or derive
  // from it.
  return p.getType() == nullptr || c.isKindOf(*p.getType());
}

} // namespace qf::zero::io::detail

namespace qf::zero::meta::detail {

namespace {
/// By property id; every id is dense and a property lives for the whole process.
std::vector<FieldAccess>& accessTable() {
  // Built on first call, so registrations made during static initialisation find it ready whatever
  // the order of the translation units. There is no lock.
  static std::vector<FieldAccess> table;
  return table;
}
} // namespace

void registerFieldAccess(Property const& p, FieldAccess access) {
  std::vector<FieldAccess>& table = accessTable();
  if (table.size() <= p.getId())
    table.resize(p.getId() + 1);
  table[p.getId()] = access;
}

FieldAccess const* fieldAccess(Property const& p) noexcept {
  std::vector<FieldAccess> const& table = accessTable();
  // Growing the table leaves empty entries for ids not registered; an unset read function marks
  // them, and they give null like an id past the end. The pointer is good only until the next
  // registration that grows the table.
  return p.getId() < table.size() && table[p.getId()].read ? &table[p.getId()] : nullptr;
}

} // namespace qf::zero::meta::detail
