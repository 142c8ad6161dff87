// The inner state of a model: element store, indexes, open transactions and listeners.
#pragma once

#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qf::zero {

/// The value a record gives back on undo, in 17 bytes: the alternatives of `Value` that fit in
/// 16 bytes (numbers, a uuid, a pair, an element) inline, and so is a text of at most seven
/// code units (one that needs no heap buffer of its own); a longer text, a list or a set is
/// in a box of its own. Most of what a long transaction writes goes into elements it
/// created, which need no record, so boxes are few and the record stays small.
class OldValue {
public:
  OldValue() noexcept = default;
  OldValue(OldValue const& other) : type_(kNone) { *this = other; }
  OldValue(OldValue&& other) noexcept : type_(other.type_) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.type_ = kNone;
  }
  OldValue& operator=(OldValue const& other) {
    if (this != &other)
      *this = other.get();
    return *this;
  }
  OldValue& operator=(OldValue&& other) noexcept {
    if (this != &other) {
      reset();
      type_ = other.type_;
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.type_ = kNone;
    }
    return *this;
  }
  OldValue& operator=(Value v) {
    reset();
    std::visit([this](auto& x) { put(x); }, v);
    return *this;
  }
  ~OldValue() { reset(); }

  /// Calls `f` with the value kept, as a `Value const&`: a boxed one is not copied.
  template <class F> decltype(auto) use(F&& f) const {
    if (type_ == kBox)
      return f(*box());
    return f(get());
  }
  /// The value kept.
  Value get() const {
    Value v;
    switch (type_) {
    case kNone: break;
    case kBox: v = *box(); break;
    case kShortText: {
      std::u16string& text = v.emplace<std::u16string>(bytes_[kShortLength], u'\0');
      std::memcpy(text.data(), bytes_, text.size() * sizeof(char16_t));
      break;
    }
    default: visitInline(v); break;
    }
    return v;
  }

private:
  /// The variant index of the inline alternative, or one of these.
  static constexpr std::uint8_t kNone = 0; ///< `std::monostate` is alternative 0
  static constexpr std::uint8_t kBox = 0xFF;
  static constexpr std::uint8_t kShortText = 0xFE;
  static constexpr std::size_t kShortLength = 15; ///< the byte that holds a short text's length
  template <class T> static constexpr bool kInline = sizeof(T) <= 16 && std::is_trivially_copyable_v<T>;

  template <class T> void put(T& x) {
    if constexpr (std::is_same_v<T, std::monostate>) {
      type_ = kNone;
    } else if constexpr (kInline<T>) {
      std::memcpy(bytes_, &x, sizeof x);
      type_ = static_cast<std::uint8_t>(detail::VariantIndex<T, Value>::value);
    } else if (putShortText(x)) {
      type_ = kShortText;
    } else {
      Value* const boxed = new Value(std::move(x));
      std::memcpy(bytes_, &boxed, sizeof boxed);
      type_ = kBox;
    }
  }
  template <class T> bool putShortText(T const& x) noexcept {
    if constexpr (std::is_same_v<T, std::u16string>) {
      if (x.size() * sizeof(char16_t) <= kShortLength) {
        std::memcpy(bytes_, x.data(), x.size() * sizeof(char16_t));
        bytes_[kShortLength] = static_cast<unsigned char>(x.size());
        return true;
      }
    }
    return false;
  }
  /// Sets `v` to the inline alternative kept.
  void visitInline(Value& v) const { visitAt(v, std::make_index_sequence<std::variant_size_v<Value>>()); }
  template <std::size_t... I> void visitAt(Value& v, std::index_sequence<I...>) const {
    (void)((type_ == I ? (readAs<I>(v), true) : false) || ...);
  }
  template <std::size_t I> void readAs(Value& v) const {
    using T = std::variant_alternative_t<I, Value>;
    if constexpr (kInline<T> && I != 0) {
      T x;
      std::memcpy(&x, bytes_, sizeof x);
      v.emplace<I>(x);
    }
  }
  Value* box() const noexcept {
    Value* boxed = nullptr;
    std::memcpy(&boxed, bytes_, sizeof boxed);
    return boxed;
  }
  void reset() noexcept {
    if (type_ == kBox)
      delete box();
    type_ = kNone;
  }

  unsigned char bytes_[16] = {};
  std::uint8_t type_ = kNone;
};

/// One undoable change. The same records build the change report at the outermost commit.
/// `seq` orders the records of every transaction of one model in time: a log is always in
/// `seq` order, a child's log is merged into its parent's by it, and a roll-back that
/// undoes records written between those of another transaction finds them by it. 56 bytes:
/// a long log is read once more at its commit, so its size is most of what that costs.
struct Change {
  enum class Kind : std::uint8_t {
    Create,     ///< element created
    Destroy,    ///< element destroyed
    Set,        ///< attribute or single reference of `element` set; `old` is the previous value
    ListInsert, ///< `other` inserted at `position` into list `property` of `element`
    ListErase,  ///< `other` erased from `position`
    MapInsert,  ///< `other` registered under key `old` in map `property` of `element`
    MapErase,   ///< `other` removed from key `old`
    Container,  ///< container of `element` changed; `old` and `oldContaining()` were the previous
  };
  Change(Kind k, ModelElement e, meta::Property const* p, std::uint64_t s) noexcept
      : seq(s), element(std::move(e)), property(p), kind(k) {}

  /// The containing property of a container record's element before the change.
  meta::Property const* oldContaining() const noexcept {
    return position ? meta::detail::propertyById[position - 1] : nullptr;
  }
  void setOldContaining(meta::Property const* p) noexcept;

  std::uint64_t seq = 0;
  ModelElement element;
  ModelElement other;
  meta::Property const* property = nullptr;
  /// A list record's position; a container record's id + 1 of its `oldContaining()`.
  std::uint32_t position = 0;
  OldValue old;
  Kind kind;
};

/// The undo log of one transaction: records in chunks that never move, so a growing log
/// moves no record (a long load makes millions of them). The first two chunks are small and
/// come from the heap, so a short edit costs one allocation and a middling one (a restore
/// of a subtree) two, with no pages to map and fault in. Every later chunk is its own
/// mapping of pages, given back to the system when the log is emptied (but one, kept for
/// the thread's next log): a long transaction's log leaves no holes in the heap, so the
/// memory it used is free again once it committed.
class ChangeLog {
public:
  static constexpr std::size_t kFirstChunk = 128;
  static constexpr std::size_t kSecondChunk = 1024;
  static constexpr std::size_t kHeapRecords = kFirstChunk + kSecondChunk;
  static constexpr std::size_t kChunk = (std::size_t{1} << 20) / sizeof(Change);

  ChangeLog() = default;
  ~ChangeLog() { clear(); }
  ChangeLog(ChangeLog const&) = delete;
  ChangeLog& operator=(ChangeLog const&) = delete;
  ChangeLog(ChangeLog&& other) noexcept { swap(other); }
  ChangeLog& operator=(ChangeLog&& other) noexcept {
    ChangeLog(std::move(other)).swap(*this);
    return *this;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  /// The number of creation and of destruction records.
  std::size_t creations() const noexcept { return creations_; }
  std::size_t destructions() const noexcept { return destructions_; }
  Change& operator[](std::size_t i) noexcept { return *at(i); }
  Change const& operator[](std::size_t i) const noexcept { return *at(i); }
  Change& back() noexcept { return *at(size_ - 1); }
  Change& push_back(Change&& c) { return emplace_back(std::move(c)); }
  /// Builds the record in its slot from `Change`'s members in order, with no record to move.
  template <class... Fields> Change& emplace_back(Fields&&... fields) {
    if (size_ == capacity())
      grow();
    Change* slot = new (at(size_)) Change{std::forward<Fields>(fields)...};
    ++size_;
    count(*slot, 1);
    return *slot;
  }
  void pop_back() noexcept {
    --size_;
    count(*at(size_), -1);
    at(size_)->~Change();
    if (chunks_.size() > 1 && size_ == capacity() - chunkSize(chunks_.size() - 1))
      dropLastChunk();
  }
  void clear() noexcept {
    for (std::size_t i = size_; i-- > 0;)
      at(i)->~Change();
    forget();
  }
  /// Calls `f` on every record in order and destroys each record after its call; the log ends
  /// empty, also when `f` throws. One walk where reading the records and emptying the log
  /// would be two.
  template <class F> void drain(F f) {
    std::size_t i = 0;
    try {
      for (; i < size_; ++i) {
        f(*at(i));
        at(i)->~Change();
      }
    } catch (...) {
      for (std::size_t j = size_; j-- > i;)
        at(j)->~Change();
      forget();
      throw;
    }
    forget();
  }
  void swap(ChangeLog& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(size_, other.size_);
    std::swap(creations_, other.creations_);
    std::swap(destructions_, other.destructions_);
  }
  /// Moves every record of `other` behind this log's records; `other` ends empty.
  void append(ChangeLog& other) {
    if (empty()) {
      swap(other);
      return;
    }
    for (std::size_t i = 0; i < other.size_; ++i)
      push_back(std::move(other[i]));
    other.clear();
  }
  /// Moves every record of `other` into this log, both kept in `seq` order; `other` ends
  /// empty. Linear; a plain append when `other` holds only later records.
  void merge(ChangeLog& other) {
    if (other.empty())
      return;
    if (empty() || back().seq < other[0].seq) {
      append(other);
      return;
    }
    ChangeLog merged;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < size() || j < other.size()) {
      bool const mine = j == other.size() || (i < size() && (*this)[i].seq < other[j].seq);
      merged.push_back(std::move(mine ? (*this)[i++] : other[j++]));
    }
    swap(merged);
    other.clear();
  }
  /// Keeps the records for which `keep` is true, in order.
  template <class Keep> void keepIf(Keep keep) {
    ChangeLog kept;
    for (std::size_t i = 0; i < size_; ++i)
      if (Change& c = *at(i); keep(c))
        kept.push_back(std::move(c));
    swap(kept);
  }

private:
  static std::size_t chunkSize(std::size_t chunk) noexcept {
    return chunk == 0 ? kFirstChunk : chunk == 1 ? kSecondChunk : kChunk;
  }
  std::size_t capacity() const noexcept {
    switch (chunks_.size()) {
    case 0: return 0;
    case 1: return kFirstChunk;
    default: return kHeapRecords + (chunks_.size() - 2) * kChunk;
    }
  }
  Change* at(std::size_t i) const noexcept {
    if (i < kFirstChunk)
      return chunks_[0] + i;
    if (i < kHeapRecords)
      return chunks_[1] + (i - kFirstChunk);
    i -= kHeapRecords;
    return chunks_[2 + i / kChunk] + i % kChunk;
  }
  void grow();
  void dropLastChunk() noexcept;
  void count(Change const& c, int step) noexcept {
    if (c.kind == Change::Kind::Create)
      creations_ += static_cast<std::size_t>(step);
    else if (c.kind == Change::Kind::Destroy)
      destructions_ += static_cast<std::size_t>(step);
  }
  /// Gives back the storage of a log whose records are all destroyed.
  void forget() noexcept {
    size_ = 0;
    creations_ = destructions_ = 0;
    while (!chunks_.empty())
      dropLastChunk();
    std::vector<Change*>().swap(chunks_);
  }

  std::vector<Change*> chunks_; ///< raw storage; records [0, size_) are constructed
  std::size_t size_ = 0;
  std::size_t creations_ = 0;
  std::size_t destructions_ = 0;
};

/// One transaction. The model's stack (`ModelImpl::State::open`) holds it from its begin
/// until it is closed; the one below it on the stack is its parent.
struct TransactionState : std::enable_shared_from_this<TransactionState> {
  enum class Phase : std::uint8_t {
    Open,       ///< takes writes; may be committed or rolled back
    Pending,    ///< committed while it had open children; completes when they close
    Committed,  ///< its records went to the parent or into the report
    RolledBack, ///< its records were undone
  };
  TransactionState(Model m, bool cmd) : model(std::move(m)), command(cmd) {}
  ~TransactionState();
  TransactionState(TransactionState const&) = delete;
  TransactionState& operator=(TransactionState const&) = delete;

  Model model;
  Phase phase = Phase::Open;
  bool command;
  /// The model's `writeSequence` when it began: its log holds only later records, and an
  /// element created since then was created in its log or in a child's.
  std::uint64_t begun = 0;
  ChangeLog log;
  /// Set while pending: the model's stack holds a plain pointer, and the handles of a
  /// pending transaction may all be gone before it completes.
  std::shared_ptr<TransactionState> keepAlive;
};

/// The store of one model's elements: chunks of whole pages, filled front to back. Every
/// page starts with a pointer to its chunk's header, so freeing an element finds the chunk
/// from the element's address alone and an element spends no word of its own on it. The
/// bytes of a freed element are not reused: a chunk goes back to the heap once its last
/// element was freed and the arena no longer fills it (it moved on, or its model is gone).
/// So a model builds in address order after deletes too, with one heap block per chunk
/// instead of one per element, and a destroyed element that a handle keeps costs no more
/// than its own bytes.
class ElementArena {
public:
  static constexpr std::size_t kPage = detail::kElementPage;
  static constexpr std::size_t kMaxPages = 16; ///< chunks grow from one page to 64 KiB
  /// A large model's chunks are whole huge pages, aligned to them, which the system is asked
  /// to back by huge pages: a walk over many elements then misses the TLB far less often.
  /// They grow from one huge page to `kMaxHugePages`; the aligned allocation reserves up to
  /// one huge page of address space beyond each, which larger chunks make a smaller share.
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kMaxHugePages = 4;
  /// Bytes of small chunks an arena fills before it moves on to huge ones, so that a model of
  /// some thousand elements never holds a huge page.
  static constexpr std::size_t kHugeAfter = std::size_t{4} << 20;

  explicit ElementArena(ModelImpl* model) noexcept : model_(model) {}
  ~ElementArena() { retire(); }
  ElementArena(ElementArena const&) = delete;
  ElementArena& operator=(ElementArena const&) = delete;

  /// Room for one element of `size` bytes (8-byte aligned).
  void* allocate(std::size_t size);
  /// Room for one element in a chunk of its own, outside any arena.
  static void* allocateAlone(std::size_t size);
  /// Gives back the room of one element that either of the above handed out.
  static void free(void* p) noexcept;

private:
  struct Chunk : detail::ElementChunkHead {
    void* base;
    std::uint32_t live; ///< elements handed out here and not freed
    bool filling;       ///< still the chunk its arena fills
    bool huge;          ///< aligned to `kHugePage`
  };
  static constexpr std::size_t kFirst = sizeof(Chunk*) + sizeof(Chunk); ///< first element's offset
  static Chunk* newChunk(ModelImpl* model, std::size_t bytes, bool filling, bool huge);
  std::size_t nextChunkBytes() const noexcept;
  static void release(Chunk* c) noexcept;
  void retire() noexcept;
  ModelImpl* model_;
  Chunk* current_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t chunkBytes_ = 0; ///< size of the last chunk
  std::size_t filled_ = 0;     ///< bytes of all chunks this arena has filled
};

/// Open-addressing table of elements keyed by their uuid; the key lives in the element.
/// Each slot is one word: the element's address with a 16-bit fingerprint of the uuid's
/// hash in the top bits, which user-space addresses leave clear, so a probe reads the
/// element only on a likely hit and a look-up or insert touches one cache line of the
/// table, not a tag array and a slot array. Should an address ever use the top bits, the
/// table drops the fingerprints and compares every probed element.
class UuidTable {
public:
  ModelElementImpl* find(Uuid const& id) const noexcept;
  void insert(ModelElementImpl* e);
  void erase(ModelElementImpl* e) noexcept;
  std::size_t size() const noexcept { return live_; }
  /// Room for `more` further elements without a rehash.
  void reserve(std::size_t more);
  template <class F> void forEach(F&& f) const {
    for (std::uintptr_t slot : slots_)
      if (slot > kTomb)
        f(element(slot));
  }
  std::size_t capacity() const noexcept { return slots_.size(); }
  /// Starts loading the slot where a look-up or insert of `id` begins.
  void prefetch(Uuid const& id) const noexcept {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[hash(id) & (slots_.size() - 1)], 1);
  }

private:
  static constexpr std::uintptr_t kEmpty = 0;
  static constexpr std::uintptr_t kTomb = 1; ///< no element has this address
  static constexpr unsigned kTagShift = 48;
  static constexpr std::uintptr_t kAddressMask = (std::uintptr_t{1} << kTagShift) - 1;
  static std::size_t hash(Uuid const& id) noexcept;
  std::uintptr_t tagOf(std::size_t h) const noexcept {
    return tagged_ ? static_cast<std::uintptr_t>(h >> kTagShift) << kTagShift : 0;
  }
  ModelElementImpl* element(std::uintptr_t slot) const noexcept {
    return reinterpret_cast<ModelElementImpl*>(tagged_ ? slot & kAddressMask : slot);
  }
  void place(ModelElementImpl* e) noexcept; ///< into the first free slot, the table has room
  void rehash(std::size_t capacity);
  static_assert(sizeof(std::uintptr_t) == 8, "fingerprints sit in the top bits of a 64-bit address");
  std::vector<std::uintptr_t> slots_;
  std::size_t live_ = 0;
  std::size_t used_ = 0; ///< live entries and tombstones
  bool tagged_ = true;   ///< slots carry fingerprints
};

/// Uuids are random: a multiply-fold of their two halves spreads them well.
struct UuidHash {
  std::size_t operator()(Uuid const& id) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, id.data, sizeof high);
    std::memcpy(&low, id.data + sizeof high, sizeof low);
    std::uint64_t const h = (high ^ (low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

/// Elements by the uuid value of one property, as one flat table of element pointers with
/// linear probing; the key is the element's own value of the property, read on a look-up,
/// so an entry costs 8 bytes at a load of at most three quarters (a uuid and a pointer per
/// entry would triple that). A uuid that several elements hold has an entry for each.
/// Adding and removing read no element: an entry goes into the first free slot of its
/// key's run, and is removed by its pointer; only `collect` compares keys. The table is
/// kept in step with the field by the model (an entry is removed under the value it was
/// added with), so a look-up always reads the value that the entry was filed under.
class UuidMultiTable {
public:
  explicit UuidMultiTable(meta::Property const& property) noexcept
      : property_(&property), access_(meta::detail::fieldAccess(property)) {}
  /// Appends the elements that hold `key` to `out`.
  void collect(Uuid const& key, std::vector<ModelElementImpl*>& out) const {
    if (slots_.empty())
      return;
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = UuidHash()(key) & mask;; i = (i + 1) & mask) {
      ModelElementImpl* e = slots_[i];
      if (!e)
        return;
      if (e != tomb() && holds(*e, key))
        out.push_back(e);
    }
  }
  void add(Uuid const& key, ModelElementImpl* e) {
    if ((used_ + 1) * 4 > slots_.size() * 3)
      rehash();
    place(UuidHash()(key), e);
  }
  void remove(Uuid const& key, ModelElementImpl* e) noexcept {
    if (slots_.empty())
      return;
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = UuidHash()(key) & mask;; i = (i + 1) & mask) {
      ModelElementImpl*& slot = slots_[i];
      if (!slot)
        return;
      if (slot == e) {
        slot = tomb();
        --live_;
        return;
      }
    }
  }

private:
  static ModelElementImpl* tomb() noexcept { return reinterpret_cast<ModelElementImpl*>(alignof(void*)); }
  /// The uuid the element holds in the indexed property, or null when it holds none.
  Uuid const* keyOf(ModelElementImpl const& e, Value& scratch) const {
    if (access_)
      return static_cast<Uuid const*>(access_->read(*property_, e, scratch));
    scratch = property_->getValue(e);
    return std::get_if<Uuid>(&scratch);
  }
  bool holds(ModelElementImpl const& e, Uuid const& key) const {
    Value scratch;
    Uuid const* held = keyOf(e, scratch);
    return held && *held == key;
  }
  void place(std::size_t hash, ModelElementImpl* e) noexcept {
    std::size_t const mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] && slots_[i] != tomb())
      i = (i + 1) & mask;
    if (!slots_[i])
      ++used_;
    slots_[i] = e;
    ++live_;
  }
  /// Room for twice the live entries (tombstones dropped), at least 16 slots. The entries
  /// are placed again by the keys their elements hold.
  void rehash() {
    std::size_t capacity = 16;
    while (capacity < 2 * (live_ + 1))
      capacity *= 2;
    std::vector<ModelElementImpl*> old(capacity, nullptr);
    old.swap(slots_);
    live_ = used_ = 0;
    Value scratch;
    // As in the uuid table, the elements a few slots ahead are fetched while this one is
    // placed: the line behind the 64-byte header, where a class's first fields begin.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (i + kAhead < old.size() && old[i + kAhead] && old[i + kAhead] != tomb())
        __builtin_prefetch(reinterpret_cast<char const*>(old[i + kAhead]) + sizeof(ModelElementImpl));
      if (old[i] && old[i] != tomb())
        place(UuidHash()(*keyOf(*old[i], scratch)), old[i]);
    }
  }
  meta::Property const* property_;
  meta::detail::FieldAccess const* access_; ///< the field's typed read, or null
  std::vector<ModelElementImpl*> slots_;    ///< a power of two long, or empty
  std::size_t live_ = 0;
  std::size_t used_ = 0; ///< live entries and tombstones
};

/// The elements of one model whose indexed property holds a value, by that value.
/// References are keyed by the referenced element itself: a pointer key keeps a node of
/// the map at a third of the size a `Value` key needs, and a model has a node per
/// referenced element. Uuid values (a view element's syntax element: the key of every
/// view-twin lookup) have a flat table of their own, hashed and compared as two words
/// instead of through the variant; their hits are gathered into a vector of the calling
/// thread, good until that thread's next look-up.
class PropertyIndex {
public:
  explicit PropertyIndex(meta::Property const& property) noexcept : byUuid_(property) {}
  using Bucket = std::vector<ModelElementImpl*>;
  /// The elements indexed under `v`, or null when there are none.
  Bucket const* find(Value const& v) const {
    if (auto const* e = std::get_if<ModelElementImpl*>(&v)) {
      auto it = byElement_.find(*e);
      return it == byElement_.end() ? nullptr : &it->second;
    }
    if (auto const* id = std::get_if<Uuid>(&v)) {
      thread_local Bucket hits;
      hits.clear();
      byUuid_.collect(*id, hits);
      return hits.empty() ? nullptr : &hits;
    }
    auto it = byValue_.find(v);
    return it == byValue_.end() ? nullptr : &it->second;
  }
  void add(Value const& v, ModelElementImpl* e) {
    if (auto const* r = std::get_if<ModelElementImpl*>(&v))
      byElement_[*r].push_back(e);
    else if (auto const* id = std::get_if<Uuid>(&v))
      byUuid_.add(*id, e);
    else
      byValue_[v].push_back(e);
  }
  void remove(Value const& v, ModelElementImpl* e) {
    if (auto const* r = std::get_if<ModelElementImpl*>(&v))
      remove(byElement_, *r, e);
    else if (auto const* id = std::get_if<Uuid>(&v))
      byUuid_.remove(*id, e);
    else
      remove(byValue_, v, e);
  }

private:
  template <class Map, class Key> static void remove(Map& map, Key const& key, ModelElementImpl* e) {
    auto it = map.find(key);
    if (it == map.end())
      return;
    Bucket& bucket = it->second;
    for (std::size_t i = bucket.size(); i-- > 0;) {
      if (bucket[i] == e) {
        bucket[i] = bucket.back();
        bucket.pop_back();
        break;
      }
    }
    if (bucket.empty())
      map.erase(it);
  }
  std::unordered_map<Value, Bucket, ValueHash> byValue_;
  UuidMultiTable byUuid_;
  std::unordered_map<ModelElementImpl const*, Bucket> byElement_;
};

struct ModelImpl::State {
  explicit State(ModelImpl* owner);
  /// A new, bare element of the concrete class `c` from its factory, placed in this
  /// model's arena; the caller gives it its uuid and number.
  ModelElementImpl* instantiate(meta::Class const& c);
  ElementArena arena;
  Uuid uuid;
  UuidTable table;
  std::vector<std::vector<ModelElementImpl*>> extents; ///< by class id
  std::vector<ModelElementImpl*> topLevel;
  std::vector<std::unique_ptr<PropertyIndex>> indexes; ///< by property id
  /// Reference properties without an opposite that hold an index in this model.
  std::vector<meta::Property const*> plainReferences;
  /// Per class id: the indexed properties of the class.
  std::vector<std::unique_ptr<std::vector<meta::Property const*>>> indexedByClass;
  /// Open and pending transactions, outermost first; the top one is always open.
  std::vector<TransactionState*> open;
  /// Set by a `WriteScope`: writes go into `writeTarget` while `writeTargetTop` is still
  /// the top of the stack at the same depth (no transaction was begun inside the scope).
  TransactionState* writeTarget = nullptr;
  TransactionState* writeTargetTop = nullptr;
  std::size_t writeTargetDepth = 0;
  std::uint64_t writeSequence = 0; ///< the `seq` of the last record
  /// The transaction whose log holds every record from `seq` `runStart` on, or null. An
  /// element whose creation `seq` (its `sequence_`) is at least `runStart` was created in
  /// that log, so the writes into it that go to `runOwner` need no record of their own (see
  /// `Writer::record`). A commit into the parent hands the run on; a roll-back ends it.
  TransactionState* runOwner = nullptr;
  std::uint64_t runStart = 0;
  std::vector<ListenerHolder> listeners;
  /// A random (version-4) uuid, from one generator per thread, seeded once from the
  /// system's random source: seeding one for every model cost each load about half a
  /// millisecond.
  static Uuid drawUuid();
  /// The uuid for the next element made without one, drawn when the element before it was
  /// made, and its table slot prefetched then: the slot of a random uuid is a cache miss of
  /// its own in a large model, so it is loaded while the caller still works on the previous
  /// element. A uuid taken meanwhile by an element with a given uuid is drawn again.
  Uuid nextUuid;
  bool hasNextUuid = false;
};

/// True for the values that an index files: not an absent value, a null reference or an
/// empty text. An element takes its default value when it is made (a backend element's
/// empty id, set right after), so filing empty texts would make and drop an entry for
/// nearly every new element; a look-up of such a value scans instead.
inline bool isIndexedValue(Value const& v) noexcept {
  if (std::holds_alternative<std::monostate>(v))
    return false;
  if (auto const* e = std::get_if<ModelElementImpl*>(&v))
    return *e != nullptr;
  if (auto const* text = std::get_if<std::u16string>(&v))
    return !text->empty();
  return true;
}

/// True for properties that the model indexes: flagged attributes and plain references
/// without an opposite (their index is how references to a destroyed element are found).
inline bool isIndexed(meta::Property const& p) noexcept {
  return (p.getKind() == meta::PropertyKind::Attribute && p.isIndexed()) ||
         (p.getKind() == meta::PropertyKind::Reference && p.getOpposite() == nullptr);
}

} // namespace qf::zero
