// The inner state of a model: element store, indexes, open transactions and listeners.
#pragma once

#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <boost/random/mersenne_twister.hpp>
#include <boost/uuid/random_generator.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qf::zero {

/// One undoable change. The same records build the change report at the outermost commit.
/// `seq` orders the records of every transaction of one model in time: a log is always in
/// `seq` order, a child's log is merged into its parent's by it, and a roll-back that
/// undoes records written between those of another transaction finds them by it.
struct Change {
  enum class Kind : std::uint8_t {
    Create,     ///< element created
    Destroy,    ///< element destroyed
    Set,        ///< attribute or single reference of `element` set; `old` is the previous value
    ListInsert, ///< `other` inserted at `position` into list `property` of `element`
    ListErase,  ///< `other` erased from `position`
    MapInsert,  ///< `other` registered under key `old` in map `property` of `element`
    MapErase,   ///< `other` removed from key `old`
    Container,  ///< container of `element` changed; `old` and `oldContaining` were the previous
  };
  Kind kind;
  std::uint32_t position = 0;
  ModelElement element;
  meta::Property const* property = nullptr;
  Value old;
  meta::Property const* oldContaining = nullptr;
  ModelElement other;
  std::uint64_t seq = 0;
};

/// The undo log of one transaction: records in chunks that never move, so a growing log
/// moves no record (a long load makes millions of them). The first two chunks are small and
/// come from the heap, so a short edit costs one allocation and a middling one (a restore
/// of a subtree) two, with no pages to map and fault in. Every later chunk is its own
/// mapping of pages, given back to the system when the log is emptied: a long transaction's
/// log leaves no holes in the heap, so the memory it used is free again once it committed.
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
    return *slot;
  }
  void pop_back() noexcept {
    --size_;
    at(size_)->~Change();
    if (chunks_.size() > 1 && size_ == capacity() - chunkSize(chunks_.size() - 1))
      dropLastChunk();
  }
  void clear() noexcept {
    for (std::size_t i = size_; i-- > 0;)
      at(i)->~Change();
    size_ = 0;
    while (!chunks_.empty())
      dropLastChunk();
    std::vector<Change*>().swap(chunks_);
  }
  void swap(ChangeLog& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(size_, other.size_);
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

  std::vector<Change*> chunks_; ///< raw storage; records [0, size_) are constructed
  std::size_t size_ = 0;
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
  };
  static constexpr std::size_t kFirst = sizeof(Chunk*) + sizeof(Chunk); ///< first element's offset
  static Chunk* newChunk(ModelImpl* model, std::size_t pages, bool filling);
  void retire() noexcept;
  ModelImpl* model_;
  Chunk* current_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t pages_ = 0; ///< pages of the last chunk
};

/// Open-addressing table of elements keyed by their uuid; the key lives in the element.
/// Beside each slot a 16-bit tag says whether it is empty, a tombstone, or holds an element
/// whose uuid hash has that fingerprint, so a probe reads the element only on a likely hit.
class UuidTable {
public:
  ModelElementImpl* find(Uuid const& id) const noexcept;
  void insert(ModelElementImpl* e);
  void erase(ModelElementImpl* e) noexcept;
  std::size_t size() const noexcept { return live_; }
  /// Room for `more` further elements without a rehash.
  void reserve(std::size_t more);
  template <class F> void forEach(F&& f) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (tags_[i] > kTomb)
        f(slots_[i]);
  }
  std::size_t capacity() const noexcept { return slots_.size(); }

private:
  static constexpr std::uint16_t kEmpty = 0;
  static constexpr std::uint16_t kTomb = 1;
  static std::size_t hash(Uuid const& id) noexcept;
  /// The fingerprint of a hash: its top 16 bits, moved clear of the two marker values.
  static std::uint16_t tagOf(std::size_t h) noexcept {
    auto t = static_cast<std::uint16_t>(h >> 48);
    return t > kTomb ? t : static_cast<std::uint16_t>(t + 2);
  }
  void rehash(std::size_t capacity);
  std::vector<ModelElementImpl*> slots_;
  std::vector<std::uint16_t> tags_;
  std::size_t live_ = 0;
  std::size_t used_ = 0; ///< live entries and tombstones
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

/// Elements by a uuid value, as one flat table of (uuid, element) entries with linear
/// probing: a uuid that several elements hold has an entry for each. An entry costs 24
/// bytes at a load of at most three quarters, where a node map with a vector per key spends
/// two heap blocks and a bucket word on every key (nearly every key has one element).
class UuidMultiTable {
public:
  /// Appends the elements that hold `key` to `out`.
  void collect(Uuid const& key, std::vector<ModelElementImpl*>& out) const {
    if (slots_.empty())
      return;
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = UuidHash()(key) & mask;; i = (i + 1) & mask) {
      Slot const& slot = slots_[i];
      if (!slot.element)
        return;
      if (slot.element != tomb() && slot.key == key)
        out.push_back(slot.element);
    }
  }
  void add(Uuid const& key, ModelElementImpl* e) {
    if ((used_ + 1) * 4 > slots_.size() * 3)
      rehash();
    place(key, e);
  }
  void remove(Uuid const& key, ModelElementImpl* e) noexcept {
    if (slots_.empty())
      return;
    std::size_t const mask = slots_.size() - 1;
    for (std::size_t i = UuidHash()(key) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.element)
        return;
      if (slot.element == e && slot.key == key) {
        slot.element = tomb();
        --live_;
        return;
      }
    }
  }

private:
  struct Slot {
    Uuid key;
    ModelElementImpl* element; ///< null: empty; `tomb()`: erased
  };
  static ModelElementImpl* tomb() noexcept { return reinterpret_cast<ModelElementImpl*>(alignof(Slot)); }
  void place(Uuid const& key, ModelElementImpl* e) noexcept {
    std::size_t const mask = slots_.size() - 1;
    std::size_t i = UuidHash()(key) & mask;
    while (slots_[i].element && slots_[i].element != tomb())
      i = (i + 1) & mask;
    if (!slots_[i].element)
      ++used_;
    slots_[i] = Slot{key, e};
    ++live_;
  }
  /// Room for twice the live entries (tombstones dropped), at least 16 slots.
  void rehash() {
    std::size_t capacity = 16;
    while (capacity < 2 * (live_ + 1))
      capacity *= 2;
    std::vector<Slot> old(capacity, Slot{Uuid{}, nullptr});
    old.swap(slots_);
    live_ = used_ = 0;
    for (Slot const& slot : old)
      if (slot.element && slot.element != tomb())
        place(slot.key, slot.element);
  }
  std::vector<Slot> slots_; ///< a power of two long, or empty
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
  std::vector<ListenerHolder> listeners;
  std::uint64_t sequence = 0;
  /// A random uuid, from one generator per thread: seeding a generator costs hundreds of
  /// reads of the system's random source, too much to spend on every model.
  static Uuid drawUuid();
};

/// True for properties that the model indexes: flagged attributes and plain references
/// without an opposite (their index is how references to a destroyed element are found).
inline bool isIndexed(meta::Property const& p) noexcept {
  return (p.getKind() == meta::PropertyKind::Attribute && p.isIndexed()) ||
         (p.getKind() == meta::PropertyKind::Reference && p.getOpposite() == nullptr);
}

} // namespace qf::zero
