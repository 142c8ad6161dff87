#include <qf/zero/Model.hpp>

#include "FreshLoad.hpp"
#include "ModelState.hpp"

#include <qf/zero/Collections.hpp>
#include <qf/zero/Errors.hpp>
#include <qf/zero/FaultInjection.hpp>
#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Transaction.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>

namespace qf::zero {

using errors::kMessages;
using meta::Multiplicity;
using meta::Property;
using meta::PropertyKind;

// ---- element store --------------------------------------------------------------------

ElementArena::Chunk* ElementArena::newChunk(ModelImpl* model, std::size_t bytes, bool filling, bool huge) {
  // Through the aligned operator new, so a host that replaces the allocation functions (or a
  // benchmark that counts them) sees the chunks.
  void* base = ::operator new (bytes, std::align_val_t{huge ? kHugePage : kPage});
  if (huge) // only a hint: without huge pages the chunk is made of ordinary pages
    ::madvise(base, bytes, MADV_HUGEPAGE);
  char* const at = static_cast<char*>(base);
  Chunk* const c = new (at + sizeof(Chunk*)) Chunk{{model}, base, 0, filling, huge};
  *reinterpret_cast<Chunk**>(at) = c;
  return c;
}

void ElementArena::release(Chunk* c) noexcept {
  ::operator delete (c->base, std::align_val_t{c->huge ? kHugePage : kPage});
}

void ElementArena::retire() noexcept {
  if (!current_)
    return;
  current_->filling = false;
  if (current_->live == 0)
    release(current_);
  current_ = nullptr;
  next_ = end_ = nullptr;
}

std::size_t ElementArena::nextChunkBytes() const noexcept {
  if (filled_ < kHugeAfter)
    return std::min(chunkBytes_ == 0 ? kPage : 2 * chunkBytes_, kMaxPages * kPage);
  return std::clamp(2 * chunkBytes_, kHugePage, kMaxHugePages * kHugePage);
}

void* ElementArena::allocate(std::size_t size) {
  size = (size + 7) & ~std::size_t{7};
  if (size > kPage - kFirst)
    return allocateAlone(size);
  for (;;) {
    if (!current_ || next_ == end_) {
      retire();
      filled_ += chunkBytes_;
      chunkBytes_ = nextChunkBytes();
      current_ = newChunk(model_, chunkBytes_, true, chunkBytes_ >= kHugePage);
      next_ = static_cast<char*>(current_->base) + kFirst;
      end_ = static_cast<char*>(current_->base) + chunkBytes_;
    }
    auto const at = reinterpret_cast<std::uintptr_t>(next_);
    if ((at & (kPage - 1)) == 0) { // the first element on a later page of the chunk
      *reinterpret_cast<Chunk**>(next_) = current_;
      next_ += sizeof(Chunk*);
      continue;
    }
    char* const pageEnd = next_ + (kPage - (at & (kPage - 1)));
    if (next_ + size > pageEnd) { // no element straddles a page: it must find its chunk
      next_ = pageEnd;
      continue;
    }
    void* const p = next_;
    next_ += size;
    ++current_->live;
    return p;
  }
}

void* ElementArena::allocateAlone(std::size_t size) {
  static_assert(kFirst % 8 == 0, "elements start 8-byte aligned");
  Chunk* const c = newChunk(nullptr, (kFirst + size + kPage - 1) & ~(kPage - 1), false, false);
  c->live = 1;
  return static_cast<char*>(c->base) + kFirst;
}

void ElementArena::free(void* p) noexcept {
  auto const page = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{kPage - 1};
  Chunk* const c = *reinterpret_cast<Chunk**>(page);
  if (--c->live == 0 && !c->filling)
    release(c);
}

namespace {
/// The arena that `ModelElementImpl::operator new` fills: set by `createElement` around
/// the factory call.
thread_local ElementArena* fillingArena = nullptr;
} // namespace

void* ModelElementImpl::operator new(std::size_t size) {
  return fillingArena ? fillingArena->allocate(size) : ElementArena::allocateAlone(size);
}

void ModelElementImpl::operator delete(void* p) noexcept { ElementArena::free(p); }

// ---- uuid table ------------------------------------------------------------------------

std::size_t UuidTable::hash(Uuid const& id) noexcept {
  std::uint64_t a, b;
  std::memcpy(&a, id.data, 8);
  std::memcpy(&b, id.data + 8, 8);
  std::uint64_t x = a ^ (b * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<std::size_t>(x);
}

ModelElementImpl* UuidTable::find(Uuid const& id) const noexcept {
  if (slots_.empty())
    return nullptr;
  std::size_t const mask = slots_.size() - 1;
  std::size_t const h = hash(id);
  std::uintptr_t const tag = tagOf(h);
  std::uintptr_t const tagBits = tagged_ ? ~kAddressMask : 0;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    std::uintptr_t const slot = slots_[i];
    if (slot == kEmpty)
      return nullptr;
    if (slot != kTomb && (slot & tagBits) == tag && element(slot)->getUuid() == id)
      return element(slot);
  }
}

void UuidTable::insert(ModelElementImpl* e) {
  if (tagged_ && (reinterpret_cast<std::uintptr_t>(e) & ~kAddressMask) != 0) {
    tagged_ = false; // an address with its top bits in use: no room for fingerprints
    rehash(std::max<std::size_t>(16, slots_.size()));
  }
  if ((used_ + 1) * 8 > slots_.size() * 7)
    rehash(live_ * 2 + 2 > slots_.size() / 2 ? std::max<std::size_t>(16, slots_.size() * 2) : slots_.size());
  place(e);
}

void UuidTable::place(ModelElementImpl* e) noexcept {
  std::size_t const mask = slots_.size() - 1;
  std::size_t const h = hash(e->getUuid());
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    if (slots_[i] <= kTomb) {
      if (slots_[i] == kEmpty)
        ++used_;
      slots_[i] = reinterpret_cast<std::uintptr_t>(e) | tagOf(h);
      ++live_;
      return;
    }
  }
}

void UuidTable::erase(ModelElementImpl* e) noexcept {
  if (slots_.empty())
    return;
  std::size_t const mask = slots_.size() - 1;
  for (std::size_t i = hash(e->getUuid()) & mask; slots_[i] != kEmpty; i = (i + 1) & mask) {
    if (slots_[i] != kTomb && element(slots_[i]) == e) {
      slots_[i] = kTomb;
      --live_;
      return;
    }
  }
}

void UuidTable::reserve(std::size_t more) {
  std::size_t capacity = std::max<std::size_t>(16, slots_.size());
  while ((used_ + more + 1) * 8 > capacity * 7)
    capacity *= 2;
  if (capacity != slots_.size())
    rehash(capacity);
}

void UuidTable::rehash(std::size_t capacity) {
  std::vector<std::uintptr_t> old;
  old.swap(slots_);
  bool const wasTagged = tagged_;
  slots_.assign(capacity, kEmpty);
  live_ = used_ = 0;
  auto const elementAt = [&](std::size_t i) {
    return reinterpret_cast<ModelElementImpl*>(wasTagged ? old[i] & kAddressMask : old[i]);
  };
  // The slots are in hash order, so each element's uuid is a cache miss of its own: the
  // uuids a few slots ahead are fetched while this one is placed.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (i + kAhead < old.size() && old[i + kAhead] > kTomb)
      __builtin_prefetch(&elementAt(i + kAhead)->getUuid());
    if (old[i] > kTomb)
      place(elementAt(i));
  }
}

// ---- undo log ------------------------------------------------------------------------------

static_assert(sizeof(void*) != 8 || sizeof(Change) == 56, "a change record is 56 bytes");

void Change::setOldContaining(Property const* p) noexcept { position = p ? p->getId() + 1 : 0; }

namespace {

constexpr std::size_t kMappedChunkBytes = ChangeLog::kChunk * sizeof(Change);
#ifdef MAP_POPULATE
constexpr int kPopulate = MAP_POPULATE;
#else
constexpr int kPopulate = 0;
#endif

/// The last freed chunk of each heap size, kept for the next log of this thread. Every edit
/// opens a transaction per model, and a chunk this large taken from the heap each time
/// would make the allocator sweep its small free blocks together (consolidate) each time.
/// One mapped chunk is kept too, so a middling transaction (thousands of records, one
/// mapped chunk) neither maps, faults in nor unmaps pages each time; the others go back to
/// the system. A log emptied after the thread's spares were freed (a model released by a
/// static destructor) frees its chunks at once.
struct SpareChunks {
  static constexpr std::size_t kMapped = 2; ///< the slot of the mapped chunk
  std::array<Change*, 3> chunk{};
  SpareChunks() = default;
  SpareChunks(SpareChunks const&) = delete;
  SpareChunks& operator=(SpareChunks const&) = delete;
  ~SpareChunks();
};
thread_local SpareChunks spareChunks;
thread_local bool spareChunksGone = false; // trivially destructible: readable to the end

SpareChunks::~SpareChunks() {
  spareChunksGone = true;
  ::operator delete(chunk[0]);
  ::operator delete(chunk[1]);
  if (chunk[kMapped])
    ::munmap(chunk[kMapped], kMappedChunkBytes);
  chunk = {};
}

/// The spare slot for chunk `index` of a log (any mapped one shares the last slot), or null
/// once the spares are gone.
Change** spareChunk(std::size_t index) {
  return spareChunksGone ? nullptr : &spareChunks.chunk[std::min(index, SpareChunks::kMapped)];
}

} // namespace

void ChangeLog::grow() {
  chunks_.reserve(chunks_.size() + 1);
  if (Change** const spare = spareChunk(chunks_.size()); spare && *spare) {
    chunks_.push_back(std::exchange(*spare, nullptr));
    return;
  }
  if (chunks_.size() < 2) {
    chunks_.push_back(static_cast<Change*>(::operator new(chunkSize(chunks_.size()) * sizeof(Change))));
    return;
  }
  // A log fills its chunks front to back, so the pages are faulted in here at once rather
  // than one trap per page as the records reach them.
  void* pages = ::mmap(nullptr, kMappedChunkBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | kPopulate, -1, 0);
  if (pages == MAP_FAILED)
    throw std::bad_alloc();
  chunks_.push_back(static_cast<Change*>(pages));
}

void ChangeLog::dropLastChunk() noexcept {
  if (chunks_.size() <= 2) {
    if (Change** const spare = spareChunk(chunks_.size() - 1)) {
      ::operator delete(*spare);
      *spare = chunks_.back();
    } else {
      ::operator delete(chunks_.back());
    }
  } else if (Change** const spare = spareChunk(chunks_.size() - 1); spare && !*spare) {
    *spare = chunks_.back();
  } else {
    ::munmap(chunks_.back(), kMappedChunkBytes);
  }
  chunks_.pop_back();
}

// ---- state -------------------------------------------------------------------------------

ModelImpl::State::State(ModelImpl* owner) : arena(owner) {}

namespace {

/// xoshiro256** (Blackman and Vigna): four words of state, 64 random bits in a handful of
/// instructions. Each thread seeds its own from the system's random source once, so the
/// uuids of different threads and runs do not follow one another.
class UuidSource {
public:
  UuidSource() {
    std::random_device device;
    for (std::uint64_t& word : state_) {
      do
        word = (std::uint64_t{device()} << 32) | device();
      while (word == 0); // an all-zero state would give zeros for ever
    }
  }

  /// A version-4 (random) uuid of the RFC 4122 variant: 122 random bits.
  Uuid draw() noexcept {
    std::uint64_t const words[2] = {next(), next()};
    Uuid id;
    std::memcpy(id.data, words, sizeof words);
    id.data[6] = static_cast<std::uint8_t>((id.data[6] & 0x0F) | 0x40);
    id.data[8] = static_cast<std::uint8_t>((id.data[8] & 0x3F) | 0x80);
    return id;
  }

private:
  static std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
  std::uint64_t next() noexcept {
    std::uint64_t const result = rotl(state_[1] * 5, 7) * 9;
    std::uint64_t const t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }
  std::uint64_t state_[4];
};

} // namespace

Uuid ModelImpl::State::drawUuid() {
  thread_local UuidSource source;
  return source.draw();
}

ModelElementImpl* ModelImpl::State::instantiate(meta::Class const& c) {
  struct Filling {
    explicit Filling(ElementArena& a) : previous(std::exchange(fillingArena, &a)) {}
    ~Filling() { fillingArena = previous; }
    ElementArena* previous;
  } filling(arena);
  return c.factory_();
}

namespace {

ModelImpl::State& st(ModelImpl& m) { return m.state(); }

void checkValueType(Property const& p, Value const& v) {
  ValueType t = valueTypeOf(v);
  if (t == p.getValueType() || (t == ValueType::None && p.isOptional()))
    return;
  errors::raise(kMessages, "CannotCastIncompatibleTypes");
}

} // namespace

ModelImpl::ModelImpl(Uuid const& uuid) : state_(std::make_unique<State>(this)) {
  state_->uuid = uuid.is_nil() ? State::drawUuid() : uuid;
}

Model Model::create(Uuid const& uuid, ModelConstellation, DefaultWorkQueueFactory) {
  return Model(new ModelImpl(uuid));
}

Uuid const& ModelImpl::getUuid() const noexcept { return state_->uuid; }

std::size_t ModelImpl::size() const noexcept { return state_->table.size(); }

ModelElementImpl* ModelImpl::findImpl(Uuid const& uuid) const noexcept { return state_->table.find(uuid); }

ModelElement ModelImpl::findElement(Uuid const& uuid, int) const {
  return ModelElement(state_->table.find(uuid));
}

std::vector<ModelElement> ModelImpl::getTopLevelElements() const {
  // Removal from topLevel swaps entries around, so creation order is restored here from the
  // sequence numbers.
  std::vector<ModelElementImpl*> top = state_->topLevel;
  std::sort(top.begin(), top.end(),
            [](ModelElementImpl const* a, ModelElementImpl const* b) { return a->sequence_ < b->sequence_; });
  return std::vector<ModelElement>(top.begin(), top.end());
}

// Holds the instances of exactly this class, not of its subclasses, in an order that changes on
// removal. createElement may grow the extents, so do not keep the reference across a creation.
std::vector<ModelElementImpl*> const& ModelImpl::extent(meta::Class const& c) const {
  static std::vector<ModelElementImpl*> const none;
  return c.getId() < state_->extents.size() ? state_->extents[c.getId()] : none;
}

std::vector<ModelElementImpl*> const* ModelImpl::indexLookup(Property const& p, Value const& value) const {
  if (!isIndexed(p))
    return nullptr;
  static std::vector<ModelElementImpl*> const none;
  if (!isIndexedValue(value))
    return nullptr; // absent values and empty texts are not indexed; the caller scans
  if (p.getId() >= state_->indexes.size() || !state_->indexes[p.getId()])
    return &none;
  auto const* hits = state_->indexes[p.getId()]->find(value);
  return hits ? hits : &none;
}

// ---- raw primitives: no recording, keep every index in step ------------------------------

namespace {

struct Raw {
  ModelImpl::State& s;

  PropertyIndex& index(Property const& p) {
    if (s.indexes.size() <= p.getId())
      s.indexes.resize(p.getId() + 1);
    auto& slot = s.indexes[p.getId()];
    if (!slot) {
      slot = std::make_unique<PropertyIndex>(p);
      if (p.getKind() == PropertyKind::Reference)
        s.plainReferences.push_back(&p);
    }
    return *slot;
  }
  void indexAdd(Property const& p, ModelElementImpl* e, Value const& v) {
    if (isIndexedValue(v))
      index(p).add(v, e);
  }
  void indexRemove(Property const& p, ModelElementImpl* e, Value const& v) {
    if (!isIndexedValue(v) || p.getId() >= s.indexes.size() || !s.indexes[p.getId()])
      return;
    s.indexes[p.getId()]->remove(v, e);
  }
  std::vector<Property const*> const& indexedOf(meta::Class const& c) {
    if (s.indexedByClass.size() <= c.getId())
      s.indexedByClass.resize(c.getId() + 1);
    auto& slot = s.indexedByClass[c.getId()];
    if (!slot) {
      slot = std::make_unique<std::vector<Property const*>>();
      for (Property const* p : c.getAllProperties())
        if (isIndexed(*p))
          slot->push_back(p);
    }
    return *slot;
  }

  // The old index entry is found by the value still in the field, so it must go before the field
  // is overwritten. A destroyed element has no index entries, so just its field changes.
  void store(ModelElementImpl& e, Property const& p, Value const& v) {
    bool indexed = isIndexed(p) && e.isValid();
    if (indexed)
      indexRemove(p, &e, p.getValue(e));
    p.storeValue(e, v);
    if (indexed)
      indexAdd(p, &e, v);
  }

  void topAdd(ModelElementImpl& e);
  void topRemove(ModelElementImpl& e);
  void container(ModelElementImpl& e, ModelElementImpl* owner, Property const* prop);
  void attach(ModelElementImpl& e);
  void detach(ModelElementImpl& e);
  void unlist(ModelElementImpl& e);
};

} // namespace

static_assert(sizeof(void*) != 8 || sizeof(ModelElementImpl) == 64, "the common element header is 64 bytes");

struct ElementAccess {
  static std::uint8_t flags(ModelElementImpl const& e) { return static_cast<std::uint8_t>(e.flags_); }
  static void setFlags(ModelElementImpl& e, std::uint8_t f) { e.flags_ = e.flags_ | f; }
  static void clearFlags(ModelElementImpl& e, std::uint8_t f) {
    e.flags_ = e.flags_ & static_cast<std::uint8_t>(~f);
  }
  static std::uint32_t& extentSlot(ModelElementImpl& e) { return e.extentSlot_; }
  static std::uint64_t sequence(ModelElementImpl const& e) { return e.sequence_; }
  static std::uint32_t& topSlot(ModelElementImpl& e) { return e.topSlot_; }
  /// Sets the container word of an element that is not in the top-level set.
  static void setContainer(ModelElementImpl& e, ModelElementImpl* owner) { e.container_ = owner; }
  static void setContaining(ModelElementImpl& e, Property const* p) {
    e.containingId_ = p ? p->getId() + 1 : 0;
  }
  /// Takes an element out of its model for good: it names no model from then on.
  static void disown(ModelElementImpl& e) { clearFlags(e, ModelElementImpl::Owned); }
  /// Gives a new element of the model filling its arena its uuid, class and number.
  static void init(ModelElementImpl& e, Uuid const& id, meta::Class const& c, std::uint64_t seq) {
    e.uuid_ = id;
    e.classId_ = c.getId();
    e.flags_ = e.flags_ | ModelElementImpl::Owned;
    e.sequence_ = seq;
  }
  static constexpr std::uint8_t kDestroyed = ModelElementImpl::Destroyed;
  static constexpr std::uint8_t kTop = ModelElementImpl::InTopLevel;
  static constexpr std::uint8_t kReportCreated = ModelElementImpl::ReportCreated;
  static constexpr std::uint8_t kReportGone = ModelElementImpl::ReportGone;
  static constexpr std::uint8_t kReportTouched = ModelElementImpl::ReportTouched;
};

namespace {

using A = ElementAccess;

void Raw::topAdd(ModelElementImpl& e) {
  if (A::flags(e) & A::kTop)
    return;
  A::setFlags(e, A::kTop);
  A::topSlot(e) = static_cast<std::uint32_t>(s.topLevel.size());
  s.topLevel.push_back(&e);
}

void Raw::topRemove(ModelElementImpl& e) {
  if (!(A::flags(e) & A::kTop))
    return;
  std::uint32_t slot = A::topSlot(e);
  ModelElementImpl* last = s.topLevel.back();
  s.topLevel[slot] = last;
  A::topSlot(*last) = slot;
  s.topLevel.pop_back();
  A::clearFlags(e, A::kTop);
  A::setContainer(e, nullptr); // after the move: `last` may be `e`
}

void Raw::container(ModelElementImpl& e, ModelElementImpl* owner, Property const* prop) {
  bool const live = !(A::flags(e) & A::kDestroyed);
  if (live && owner)
    topRemove(e);
  A::setContaining(e, prop);
  if (!(A::flags(e) & A::kTop)) // a top-level element that stays one keeps its slot
    A::setContainer(e, owner);
  if (live && !owner)
    topAdd(e);
}

// Makes a live element reachable: uuid table, extent, top level, indexes.
void Raw::attach(ModelElementImpl& e) {
  A::clearFlags(e, A::kDestroyed);
  e.retain();
  s.table.insert(&e);
  std::uint32_t cid = e.metaClass().getId();
  if (s.extents.size() <= cid)
    s.extents.resize(cid + 1);
  A::extentSlot(e) = static_cast<std::uint32_t>(s.extents[cid].size());
  s.extents[cid].push_back(&e);
  if (!e.getContainer())
    topAdd(e);
  for (Property const* p : indexedOf(e.metaClass()))
    indexAdd(*p, &e, p->getValue(e));
}

// The reverse of `attach`; the element becomes invalid. The caller keeps a count on it.
void Raw::detach(ModelElementImpl& e) {
  for (Property const* p : indexedOf(e.metaClass()))
    indexRemove(*p, &e, p->getValue(e));
  unlist(e);
  A::setFlags(e, A::kDestroyed);
  e.release();
}

// Takes `e` out of the top level, its extent and the uuid table (not out of the indexes).
void Raw::unlist(ModelElementImpl& e) {
  topRemove(e);
  auto& ext = s.extents[e.metaClass().getId()];
  std::uint32_t slot = A::extentSlot(e);
  ModelElementImpl* last = ext.back();
  ext[slot] = last;
  A::extentSlot(*last) = slot;
  ext.pop_back();
  s.table.erase(&e);
}

// Empties every reference of a dead element so that it points at nothing.
void scrub(ModelElementImpl& e) {
  for (Property const* p : e.metaClass().getAllProperties()) {
    switch (p->getKind()) {
    case PropertyKind::Attribute:
    case PropertyKind::Container: break;
    case PropertyKind::Reference: p->storeValue(e, Value(static_cast<ModelElementImpl*>(nullptr))); break;
    case PropertyKind::Containment:
      if (p->getMultiplicity() == Multiplicity::One)
        p->storeValue(e, Value(static_cast<ModelElementImpl*>(nullptr)));
      else if (p->getMultiplicity() == Multiplicity::Many)
        p->list(e)->clear();
      else
        p->map(e)->clear();
      break;
    }
  }
  A::clearFlags(e, A::kTop);
  A::setContainer(e, nullptr);
  A::setContaining(e, nullptr);
  A::disown(e);
}

void undo(ModelImpl::State& s, Change& c) {
  Raw raw{s};
  ModelElementImpl& e = *c.element.get();
  switch (c.kind) {
  case Change::Kind::Create: raw.detach(e); break;
  case Change::Kind::Destroy: raw.attach(e); break;
  case Change::Kind::Set: c.old.use([&](Value const& old) { raw.store(e, *c.property, old); }); break;
  case Change::Kind::ListInsert: {
    auto& list = *c.property->list(e);
    list.erase(list.begin() + c.position);
    break;
  }
  case Change::Kind::ListErase: {
    auto& list = *c.property->list(e);
    list.insert(list.begin() + c.position, c.other.get());
    break;
  }
  case Change::Kind::MapInsert: c.property->map(e)->erase(std::get<Uuid>(c.old.get())); break;
  case Change::Kind::MapErase: c.property->map(e)->emplace(std::get<Uuid>(c.old.get()), c.other.get()); break;
  case Change::Kind::Container:
    raw.container(e, std::get<ModelElementImpl*>(c.old.get()), c.oldContaining());
    break;
  }
}

} // namespace

// ---- recorded writes -----------------------------------------------------------------------

namespace {

/// Appends a record with `seq` (the model's next) to the log of `t`, which then holds the run
/// of records from `seq` on unless it already did.
Change& logChange(ModelImpl::State& s, TransactionState& t, Change::Kind kind, ModelElementImpl& e,
                  Property const* p, std::uint64_t seq) {
  Change& c = t.log.emplace_back(kind, ModelElement(&e), p, seq);
  if (s.runOwner != &t) {
    s.runOwner = &t;
    s.runStart = seq;
  }
  return c;
}

class Writer {
public:
  Writer(ModelImpl& m) : m_(m), s_(m.state()), raw_{s_} {}

  /// The transaction that takes this model's writes: the one a `WriteScope` made current,
  /// or else the innermost open one.
  TransactionState& tx() {
    TransactionState* t = s_.open.empty() ? nullptr : s_.open.back();
    if (s_.writeTarget && t == s_.writeTargetTop && s_.open.size() == s_.writeTargetDepth)
      t = s_.writeTarget->phase == TransactionState::Phase::Open ? s_.writeTarget : nullptr;
    if (!t)
      errors::raise(kMessages, "NoActiveTransaction");
    return *t;
  }
  void checkLive(ModelElementImpl const& e) {
    if (!e.isValid() || e.modelImpl() != &m_)
      errors::raise(kMessages, "ElementNotValid");
  }
  void checkTarget(Property const& p, ModelElementImpl const* target) {
    if (!target)
      return;
    if (!target->isValid())
      errors::raise(kMessages, "ElementNotValid");
    if (target->modelImpl() != &m_)
      errors::raise(kMessages, "CannotCreateCrossModelAssociation");
    if (p.getType() && !target->isKindOf(*p.getType()))
      errors::raise(kMessages, "CannotCastIncompatibleTypes");
  }
  /// Refuses to put `child` under `owner` when `child` is `owner` or one of its containers.
  /// The walk up from `owner` costs its nesting depth, which would make every edit deep in a
  /// model pay for the whole nesting; so a short walk up comes first, then a look through
  /// the few elements that a new or small `child` holds, and only when neither settles it
  /// the whole walk.
  void checkNoCycle(ModelElementImpl const& owner, ModelElementImpl const& child) {
    ModelElementImpl const* a = &owner;
    for (std::size_t steps = 0; a && steps < kShortWalk; a = a->getContainer(), ++steps)
      if (a == &child)
        errors::raise(kMessages, "ContainmentCycle");
    // Past the short walk, `child` can only be a container of `owner` when it holds at
    // least the kShortWalk elements of the chain from `owner` up to it.
    if (!a || !holdsAtLeast(child, kShortWalk))
      return;
    for (; a; a = a->getContainer())
      if (a == &child)
        errors::raise(kMessages, "ContainmentCycle");
  }
  static constexpr std::size_t kShortWalk = 16;
  /// Whether `root` contains at least `count` (at most kShortWalk) elements at any depth;
  /// looks at no more than that many.
  static bool holdsAtLeast(ModelElementImpl const& root, std::size_t count) {
    std::array<ModelElementImpl*, kShortWalk> found{};
    std::size_t size = 0;
    auto const take = [&](ModelElementImpl* c) {
      if (c)
        found[size++] = c;
      return size == count;
    };
    auto* e = const_cast<ModelElementImpl*>(&root);
    for (std::size_t next = 0;; e = found[next++]) {
      for (Property const* p : e->metaClass().getAllProperties()) {
        if (!p->isContainment())
          continue;
        if (p->getMultiplicity() == Multiplicity::One) {
          if (take(std::get<ModelElementImpl*>(p->getValue(*e))))
            return true;
        } else if (p->getMultiplicity() == Multiplicity::Many) {
          for (ModelElementImpl* c : *p->list(*e))
            if (take(c))
              return true;
        } else {
          for (auto const& entry : *p->map(*e))
            if (take(entry.second))
              return true;
        }
      }
      if (next == size)
        return false;
    }
  }
  /// Records a change of `e` (a change point for fault injection either way), or gives null
  /// when no roll-back needs the record: `e` was created in the run of records that the
  /// target transaction holds (`State::runOwner`), so undoing that creation discards `e`
  /// with whatever was written into it, and the report lists `e` as created, without its
  /// properties. A destruction is always recorded (its undo brings the element back), and
  /// so is a write of the key that `e`'s map holds it under (a refused key is undone by its
  /// record, see `rekey`).
  Change* record(Change::Kind kind, ModelElementImpl& e, Property const* p) {
    TransactionState& t = tx();
    testing::detail::faultPoint();
    if (kind != Change::Kind::Destroy && s_.runOwner == &t && A::sequence(e) >= s_.runStart &&
        !(kind == Change::Kind::Set && isMapKey(e, *p)))
      return nullptr;
    return &logChange(s_, t, kind, e, p, ++s_.writeSequence);
  }
  static bool isMapKey(ModelElementImpl const& e, Property const& p) {
    Property const* cp = e.getContainingProperty();
    return cp && cp->getMapKey() == &p;
  }

  void store(ModelElementImpl& e, Property const& p, Value const& v) {
    if (Change* c = record(Change::Kind::Set, e, &p))
      c->old = p.getValue(e);
    raw_.store(e, p, v);
  }
  void setContainer(ModelElementImpl& e, ModelElementImpl* owner, Property const* prop) {
    if (Change* c = record(Change::Kind::Container, e, nullptr)) {
      c->old = Value(e.getContainer());
      c->setOldContaining(e.getContainingProperty());
    }
    raw_.container(e, owner, prop);
  }
  void listInsert(ModelElementImpl& owner, Property const& p, std::size_t pos, ModelElementImpl& child) {
    if (Change* c = record(Change::Kind::ListInsert, owner, &p)) {
      c->position = static_cast<std::uint32_t>(pos);
      c->other = ModelElement(&child);
    }
    auto& list = *p.list(owner);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), &child);
  }
  void listErase(ModelElementImpl& owner, Property const& p, std::size_t pos) {
    auto& list = *p.list(owner);
    if (Change* c = record(Change::Kind::ListErase, owner, &p)) {
      c->position = static_cast<std::uint32_t>(pos);
      c->other = ModelElement(list[pos]);
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  /// Registers `child` under `key`; `hint` is the map's entry at or after `key`, so the
  /// insert does not search the map again.
  void mapInsert(ModelElementImpl& owner, Property const& p, Uuid const& key, ModelElementImpl& child,
                 UuidElementMap::const_iterator hint) {
    if (Change* c = record(Change::Kind::MapInsert, owner, &p)) {
      c->old = Value(key);
      c->other = ModelElement(&child);
    }
    p.map(owner)->emplace_hint(hint, key, &child);
  }
  void mapErase(ModelElementImpl& owner, Property const& p, Uuid const& key) {
    auto& map = *p.map(owner);
    auto it = map.find(key);
    if (Change* c = record(Change::Kind::MapErase, owner, &p)) {
      c->old = Value(key);
      c->other = ModelElement(it->second);
    }
    map.erase(it);
  }

  /// Takes `child` out of its container; it becomes a top-level element.
  void detachFromContainer(ModelElementImpl& child) {
    ModelElementImpl* owner = child.getContainer();
    if (!owner)
      return;
    Property const& cp = *child.getContainingProperty();
    switch (cp.getMultiplicity()) {
    case Multiplicity::One: store(*owner, cp, Value(static_cast<ModelElementImpl*>(nullptr))); break;
    case Multiplicity::Many: {
      auto const& list = *cp.list(*owner);
      auto it = std::find(list.begin(), list.end(), &child);
      listErase(*owner, cp, static_cast<std::size_t>(it - list.begin()));
      break;
    }
    case Multiplicity::Map: {
      auto const& map = *cp.map(*owner);
      Uuid key{};
      Value k = cp.getMapKey()->getValue(child);
      if (auto const* u = std::get_if<Uuid>(&k); u && map.count(*u) && map.at(*u) == &child)
        key = *u;
      else
        for (auto const& [mk, mv] : map)
          if (mv == &child)
            key = mk;
      mapErase(*owner, cp, key);
      break;
    }
    }
    setContainer(child, nullptr, nullptr);
  }

  // The previous occupant is not destroyed but becomes a top-level element. The cycle check
  // precedes the first write, so a refused child leaves both places unchanged.
  void setContainment(ModelElementImpl& owner, Property const& p, ModelElementImpl* child) {
    ModelElementImpl* old = std::get<ModelElementImpl*>(p.getValue(owner));
    if (old == child)
      return;
    if (child) {
      checkNoCycle(owner, *child);
      detachFromContainer(*child);
    }
    if (old) {
      store(owner, p, Value(static_cast<ModelElementImpl*>(nullptr)));
      setContainer(*old, nullptr, nullptr);
    }
    if (child) {
      store(owner, p, Value(child));
      setContainer(*child, &owner, &p);
    }
  }

  // Keeps both ends of a one-to-one pair in step. With a-b and c-d linked, pointing a at d clears
  // b's opposite, clears c's reference, points d back at a and finally sets a: four logged writes.
  // Without an opposite just the last one happens.
  void setReference(ModelElementImpl& e, Property const& p, ModelElementImpl* target) {
    ModelElementImpl* old = std::get<ModelElementImpl*>(p.getValue(e));
    if (old == target)
      return;
    if (Property const* q = p.getOpposite()) {
      if (old)
        store(*old, *q, Value(static_cast<ModelElementImpl*>(nullptr)));
      if (target) {
        ModelElementImpl* previous = std::get<ModelElementImpl*>(q->getValue(*target));
        if (previous && previous != &e)
          store(*previous, p, Value(static_cast<ModelElementImpl*>(nullptr)));
        store(*target, *q, Value(&e));
      }
    }
    store(e, p, Value(target));
  }

  void insert(ModelElementImpl& owner, Property const& p, ModelElementImpl& child, std::size_t pos) {
    auto& list = *p.list(owner);
    if (child.getContainer() == &owner && child.getContainingProperty() == &p) {
      if (!p.isOrdered())
        return;
      std::size_t cur = static_cast<std::size_t>(std::find(list.begin(), list.end(), &child) - list.begin());
      // `target` is the index after the removal: moving x in [x, y, z] to 2 leaves [y, z] and
      // inserts at 2, giving [y, z, x]. A larger position is cut to the last index. The container
      // stays the same, so no Container change is logged.
      std::size_t target = std::min(pos, list.size() - 1);
      if (target == cur)
        return;
      listErase(owner, p, cur);
      listInsert(owner, p, target, child);
      return;
    }
    checkNoCycle(owner, child);
    detachFromContainer(child);
    listInsert(owner, p, std::min(pos, list.size()), child);
    setContainer(child, &owner, &p);
  }

  void mapInsert(ModelElementImpl& owner, Property const& p, ModelElementImpl& child) {
    Value k = p.getMapKey()->getValue(child);
    Uuid const* key = std::get_if<Uuid>(&k);
    if (!key)
      errors::raise(kMessages, "InvalidValue");
    auto const& map = *p.map(owner);
    // One search serves the uniqueness check and the insert.
    auto it = map.lower_bound(*key);
    if (it != map.end() && it->first == *key) {
      if (it->second == &child)
        return;
      errors::raise(kMessages, "UniquenessConstraint");
    }
    checkNoCycle(owner, child);
    bool const movesWithinMap = child.getContainer() == &owner && child.getContainingProperty() == &p;
    detachFromContainer(child);
    if (movesWithinMap) // its old entry is gone, and it may have been the hint
      it = map.lower_bound(*key);
    mapInsert(owner, p, *key, child, it);
    setContainer(child, &owner, &p);
  }

  /// After a recorded write of attribute `p` of `e`: when `p` is the key of the map that
  /// holds `e`, moves e's entry to the new key. A key that is absent or held by another
  /// element is refused, and the write itself is undone first.
  void rekey(ModelElementImpl& e, Property const& p) {
    if (!isMapKey(e, p))
      return;
    Property const* cp = e.getContainingProperty();
    TransactionState& t = tx();
    Change& set = t.log.back();
    Uuid const oldKey = std::get<Uuid>(set.old.get());
    Value k = p.getValue(e);
    Uuid const* key = std::get_if<Uuid>(&k);
    auto const& map = *cp->map(*e.getContainer());
    char const* refusal = !key ? "InvalidValue" : map.count(*key) ? "UniquenessConstraint" : nullptr;
    if (refusal) {
      undo(s_, set);
      t.log.pop_back();
      errors::raise(kMessages, refusal);
    }
    ModelElementImpl& owner = *e.getContainer();
    mapErase(owner, *cp, oldKey);
    mapInsert(owner, *cp, *key, e, map.lower_bound(*key));
  }

  void destroy(ModelElementImpl& root) {
    tx();
    // Grows while it is being read, which gives a breadth-first walk without recursion: parents
    // come before their children.
    std::vector<ModelElementImpl*> subtree{&root};
    for (std::size_t i = 0; i < subtree.size(); ++i) {
      ModelElementImpl& e = *subtree[i];
      for (Property const* p : e.metaClass().getAllProperties()) {
        if (p->getKind() != PropertyKind::Containment)
          continue;
        if (p->getMultiplicity() == Multiplicity::One) {
          if (auto* c = std::get<ModelElementImpl*>(p->getValue(e)))
            subtree.push_back(c);
        } else if (p->getMultiplicity() == Multiplicity::Many) {
          for (ModelElementImpl* c : *p->list(e))
            subtree.push_back(c);
        } else {
          for (auto const& kv : *p->map(e))
            subtree.push_back(kv.second);
        }
      }
    }
    // References are cleared while the elements are still live, because Raw::store updates the
    // indexes for live elements alone. setReference handles both ends of a pair; for the rest,
    // plainReferences and the index supply the sources that point at e.
    for (std::size_t i = subtree.size(); i-- > 0;) {
      ModelElementImpl& e = *subtree[i];
      for (Property const* p : e.metaClass().getAllProperties())
        if (p->getKind() == PropertyKind::Reference && p->getOpposite())
          setReference(e, *p, nullptr);
      for (Property const* r : s_.plainReferences) {
        if (!r->getType() || !e.isKindOf(*r->getType()))
          continue;
        auto const* sources = m_.indexLookup(*r, Value(&e));
        if (!sources || sources->empty())
          continue;
        // Copied because each store takes its source out of the very index entry being read.
        std::vector<ModelElementImpl*> copy(*sources);
        for (ModelElementImpl* source : copy)
          store(*source, *r, Value(static_cast<ModelElementImpl*>(nullptr)));
      }
    }
    // Only the root leaves its container. The links below it stay, so a rollback restores the
    // subtree by reattaching its elements: for root r with child c the log reads Destroy r,
    // Destroy c, and undo revives c, which still has its container and stays off the top-level
    // list, and then r.
    detachFromContainer(root);
    for (ModelElementImpl* e : subtree) {
      record(Change::Kind::Destroy, *e, nullptr);
      raw_.detach(*e);
    }
  }

private:
  ModelImpl& m_;
  ModelImpl::State& s_;
  Raw raw_;
};

} // namespace

void ModelImpl::recordAttribute(ModelElementImpl& e, Property const& p, Value old) {
  Writer w(*this);
  w.checkLive(e);
  Change* c = w.record(Change::Kind::Set, e, &p);
  if (isIndexed(p))
    Raw{*state_}.indexRemove(p, &e, old);
  if (c)
    c->old = std::move(old);
}

void ModelImpl::attributeStored(ModelElementImpl& e, Property const& p) {
  if (isIndexed(p))
    Raw{*state_}.indexAdd(p, &e, p.getValue(e));
  Writer(*this).rekey(e, p);
}

ModelElementImpl* ModelImpl::createElement(meta::Class const& c, Uuid const& uuid) {
  if (c.isAbstract() || !c.factory_)
    errors::raise(kMessages, "CannotInstantiateAbstractClass");
  Writer w(*this);
  TransactionState& t = w.tx();
  Uuid id = uuid;
  bool const drawn = id.is_nil();
  if (drawn) {
    id = state_->hasNextUuid ? state_->nextUuid : State::drawUuid();
    while (state_->table.find(id))
      id = State::drawUuid();
  } else if (state_->table.find(id)) {
    errors::raise(kMessages, "DuplicateUuid");
  }
  testing::detail::faultPoint();
  ModelElement handle(state_->instantiate(c));
  std::uint64_t const seq = ++state_->writeSequence;
  A::init(*handle.get(), id, c, seq);
  Raw{*state_}.attach(*handle.get());
  logChange(*state_, t, Change::Kind::Create, *handle.get(), nullptr, seq);
  if (drawn) {
    state_->nextUuid = State::drawUuid();
    state_->hasNextUuid = true;
    state_->table.prefetch(state_->nextUuid);
  }
  return handle.get();
}

// ---- loads into a fresh model -------------------------------------------------------------

FreshLoad::FreshLoad(ModelImpl& model, std::size_t expected) : model_(model) {
  Writer(model_).tx();
  model_.state().table.reserve(expected);
  made_.reserve(expected);
}

FreshLoad::~FreshLoad() {
  if (committed_)
    return;
  ModelImpl::State& s = model_.state();
  Raw raw{s};
  // In reverse, so each element leaves its extent from the end.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    ModelElementImpl& e = **it;
    if (indexing_)
      for (Property const* p : raw.indexedOf(e.metaClass()))
        raw.indexRemove(*p, &e, p->getValue(e));
    raw.unlist(e);
  }
  for (ModelElementImpl* e : made_) {
    scrub(*e);
    A::setFlags(*e, A::kDestroyed);
  }
  for (ModelElementImpl* e : made_)
    e->release();
}

ModelElementImpl* FreshLoad::create(meta::Class const& c, Uuid const& id) {
  ModelImpl::State& s = model_.state();
  if (s.table.find(id))
    return nullptr;
  testing::detail::faultPoint();
  // Every allocation comes before the element enters the model, so a failure leaves it out.
  std::uint32_t const cid = c.getId();
  if (s.extents.size() <= cid)
    s.extents.resize(cid + 1);
  auto& ext = s.extents[cid];
  auto const roomForOne = [](std::vector<ModelElementImpl*>& v) {
    if (v.size() == v.capacity())
      v.reserve(2 * v.size() + 16);
  };
  roomForOne(ext);
  roomForOne(made_);
  ModelElement const hold(s.instantiate(c));
  ModelElementImpl* const e = hold.get();
  A::init(*e, id, c, ++s.writeSequence);
  s.table.insert(e);
  e->retain();
  made_.push_back(e);
  A::extentSlot(*e) = static_cast<std::uint32_t>(ext.size());
  ext.push_back(e);
  return e;
}

void FreshLoad::top(ModelElementImpl& e) { Raw{model_.state()}.topAdd(e); }

bool FreshLoad::attach(ModelElementImpl& owner, Property const& p, ModelElementImpl& child) {
  switch (p.getMultiplicity()) {
  case Multiplicity::One: p.storeValue(owner, Value(&child)); break;
  case Multiplicity::Many: p.list(owner)->push_back(&child); break;
  case Multiplicity::Map: {
    Value const key = p.getMapKey()->getValue(child);
    if (!p.map(owner)->emplace(std::get<Uuid>(key), &child).second)
      return false;
    break;
  }
  }
  A::setContaining(child, &p);
  A::setContainer(child, &owner);
  return true;
}

void FreshLoad::link(ModelElementImpl& e, Property const& p, ModelElementImpl* target) {
  ModelElementImpl* const old = std::get<ModelElementImpl*>(p.getValue(e));
  if (old == target)
    return;
  Value const none(static_cast<ModelElementImpl*>(nullptr));
  if (Property const* q = p.getOpposite()) {
    if (old)
      q->storeValue(*old, none);
    if (target) {
      ModelElementImpl* const previous = std::get<ModelElementImpl*>(q->getValue(*target));
      if (previous && previous != &e)
        p.storeValue(*previous, none);
      q->storeValue(*target, Value(&e));
    }
  }
  p.storeValue(e, Value(target));
}

void FreshLoad::commit() {
  ModelImpl::State& s = model_.state();
  Raw raw{s};
  indexing_ = true;
  for (ModelElementImpl* e : made_)
    for (Property const* p : raw.indexedOf(e->metaClass()))
      raw.indexAdd(*p, e, p->getValue(*e));
  TransactionState& t = Writer(model_).tx();
  std::size_t const start = t.log.size();
  TransactionState* const runOwner = s.runOwner;
  std::uint64_t const runStart = s.runStart;
  try {
    // Each element's creation record carries the number it was made with, so the records
    // stay in `seq` order and later writes into these elements see them as made in this run.
    for (ModelElementImpl* e : made_)
      logChange(s, t, Change::Kind::Create, *e, nullptr, A::sequence(*e));
  } catch (...) {
    while (t.log.size() > start)
      t.log.pop_back();
    s.runOwner = runOwner;
    s.runStart = runStart;
    throw;
  }
  committed_ = true;
}

void ModelImpl::destroyElement(ModelElementImpl& e) {
  if (!e.isValid() || e.modelImpl() != this)
    return;
  Writer(*this).destroy(e);
}

void ModelImpl::setValue(ModelElementImpl& e, Property const& p, Value const& value) {
  Writer w(*this);
  w.checkLive(e);
  checkValueType(p, value);
  switch (p.getKind()) {
  case PropertyKind::Attribute:
    if (!sameValue(p.getValue(e), value)) {
      w.store(e, p, value);
      w.rekey(e, p);
    }
    return;
  case PropertyKind::Reference: {
    auto* target = std::get<ModelElementImpl*>(value);
    w.checkTarget(p, target);
    w.setReference(e, p, target);
    return;
  }
  case PropertyKind::Containment: {
    auto* child = std::get<ModelElementImpl*>(value);
    w.checkTarget(p, child);
    if (p.getMultiplicity() != Multiplicity::One)
      errors::raise(kMessages, "CannotCastIncompatibleTypes");
    w.setContainment(e, p, child);
    return;
  }
  case PropertyKind::Container: {
    auto* owner = std::get<ModelElementImpl*>(value);
    w.checkTarget(p, owner);
    Property const& containment = *p.getOpposite();
    if (e.getContainer() == owner && e.getContainingProperty() == &containment)
      return; // already there: an ordered list keeps its order
    if (!owner) {
      if (e.getContainingProperty() == &containment)
        w.detachFromContainer(e);
      return;
    }
    switch (containment.getMultiplicity()) {
    case Multiplicity::One: w.setContainment(*owner, containment, &e); return;
    case Multiplicity::Many: w.insert(*owner, containment, e, npos); return;
    case Multiplicity::Map: w.mapInsert(*owner, containment, e); return;
    }
  }
  }
}

void ModelImpl::insert(ModelElementImpl& owner, Property const& p, ModelElementImpl& child,
                       std::size_t position) {
  Writer w(*this);
  w.checkLive(owner);
  w.checkTarget(p, &child);
  w.insert(owner, p, child, position);
}

void ModelImpl::erase(ModelElementImpl& owner, Property const& p, ModelElementImpl& child) {
  Writer w(*this);
  w.checkLive(owner);
  if (child.getContainer() == &owner && child.getContainingProperty() == &p)
    w.detachFromContainer(child);
}

void ModelImpl::mapInsert(ModelElementImpl& owner, Property const& p, ModelElementImpl& child, int) {
  Writer w(*this);
  w.checkLive(owner);
  w.checkTarget(p, &child);
  w.mapInsert(owner, p, child);
}

void ModelElementImpl::destroy() {
  if (isValid())
    modelImpl()->destroyElement(*this);
}

Model ModelElementImpl::getModel() const { return isValid() ? Model(modelImpl()) : Model(); }

ModelElementImpl::~ModelElementImpl() = default;

namespace detail {
ModelImpl& writableModel(ModelElementImpl const& e) {
  if (!e.isValid())
    errors::raise(kMessages, "ElementNotValid");
  return *e.modelImpl();
}
} // namespace detail

// ---- transactions ---------------------------------------------------------------------------
//
// The open and pending transactions of a model form a stack; each is the child of the one
// below it. Writes go into the top one, or into the one a `WriteScope` made current, so
// the records of several transactions can interleave in time; every record carries its
// `seq`. A commit hands the records to the parent (merged by `seq`) or, at the bottom,
// turns them into the report; a commit asked while children are open waits (pending) and
// completes when the last child closes. A roll-back undoes the transaction and everything
// above it on the stack; when transactions below it hold records written after its first
// one (a styler's writes while a command of the host was open), those are kept where they
// do not depend on what is undone (see `undoAbove`).

bool ModelImpl::hasOpenTransaction() const noexcept { return !state_->open.empty(); }

Transaction ModelImpl::beginTransaction(bool command) {
  auto t = std::make_shared<TransactionState>(Model(this), command);
  t->begun = state_->writeSequence;
  state_->open.push_back(t.get());
  return Transaction(std::move(t));
}

namespace txn {

using Phase = TransactionState::Phase;

/// True when undoing `c` out of turn can be skipped without harm: an attribute write on an
/// element that nothing undone created, destroyed or moved, and not a map key.
bool independent(Change const& c, std::unordered_set<ModelElementImpl const*> const& touched) {
  if (c.kind != Change::Kind::Set || c.property->getKind() != PropertyKind::Attribute)
    return false;
  ModelElementImpl const& e = *c.element.get();
  if (touched.count(&e))
    return false;
  Property const* cp = e.getContainingProperty();
  return !cp || cp->getMapKey() != c.property;
}

/// The elements whose existence, container or list place `c` changed.
void markTouched(Change const& c, std::unordered_set<ModelElementImpl const*>& touched) {
  switch (c.kind) {
  case Change::Kind::Create:
  case Change::Kind::Destroy:
  case Change::Kind::Container: touched.insert(c.element.get()); break;
  case Change::Kind::ListInsert:
  case Change::Kind::ListErase:
  case Change::Kind::MapInsert:
  case Change::Kind::MapErase: touched.insert(c.other.get()); break;
  case Change::Kind::Set: break;
  }
}

struct SetKey {
  ModelElementImpl const* element;
  Property const* property;
  bool operator==(SetKey const& o) const noexcept { return element == o.element && property == o.property; }
};
struct SetKeyHash {
  std::size_t operator()(SetKey const& k) const noexcept {
    return std::hash<void const*>()(k.element) ^ (std::hash<void const*>()(k.property) * 31);
  }
};

/// Undoes the records of the transactions at `k` and above on the stack (they stay on it).
///
/// When no transaction below holds a record later than the earliest undone one, this is
/// the plain reverse walk. Otherwise the undone records and those later records of the
/// transactions below are walked in `seq` order: a later attribute write on an element
/// that nothing undone created, destroyed or moved is kept (when it overwrote a value that
/// is undone, it takes over that write's old value, so undoing it later still gives back
/// what was there before both); every other later record depends on the structure being
/// undone and is undone with it, in one reverse walk, and leaves its transaction's log.
void undoAbove(ModelImpl::State& s, std::size_t k) {
  std::uint64_t first = UINT64_MAX;
  bool stacked = true;
  std::uint64_t last = 0;
  for (std::size_t i = k; i < s.open.size(); ++i) {
    ChangeLog const& log = s.open[i]->log;
    if (log.empty())
      continue;
    first = std::min(first, log[0].seq);
    stacked = stacked && log[0].seq > last;
    last = std::max(last, log[log.size() - 1].seq);
  }
  if (first == UINT64_MAX)
    return;
  std::vector<Change*> later;
  for (std::size_t i = 0; i < k; ++i) {
    ChangeLog& log = s.open[i]->log;
    for (std::size_t j = log.size(); j-- > 0 && log[j].seq > first;)
      later.push_back(&log[j]);
  }
  if (later.empty() && stacked) {
    for (std::size_t i = s.open.size(); i-- > k;) {
      ChangeLog& log = s.open[i]->log;
      for (std::size_t j = log.size(); j-- > 0;)
        undo(s, log[j]);
    }
    return;
  }
  std::vector<Change*> all(later);
  for (std::size_t i = k; i < s.open.size(); ++i) {
    ChangeLog& log = s.open[i]->log;
    for (std::size_t j = 0; j < log.size(); ++j)
      all.push_back(&log[j]);
  }
  std::sort(all.begin(), all.end(), [](Change const* a, Change const* b) { return a->seq < b->seq; });
  std::unordered_set<Change const*> const foreign(later.begin(), later.end());
  std::unordered_set<Change const*> kept, skipped, dependent;
  std::unordered_set<ModelElementImpl const*> touched;
  std::unordered_map<SetKey, Change*, SetKeyHash> lastUndoneSet;
  for (Change* c : all) {
    SetKey const key{c->element.get(), c->property};
    if (foreign.count(c)) {
      if (independent(*c, touched)) {
        kept.insert(c);
        auto it = lastUndoneSet.find(key);
        if (it != lastUndoneSet.end()) {
          c->old = it->second->old;
          skipped.insert(it->second);
          lastUndoneSet.erase(it);
        }
        continue;
      }
      dependent.insert(c);
    }
    markTouched(*c, touched);
    if (c->kind == Change::Kind::Set)
      lastUndoneSet[key] = c;
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (!kept.count(*it) && !skipped.count(*it))
      undo(s, **it);
  if (dependent.empty())
    return;
  for (Change const* c : dependent)
    if (c->kind == Change::Kind::Create)
      scrub(*c->element.get());
  for (std::size_t i = 0; i < k; ++i)
    s.open[i]->log.keepIf([&](Change const& c) { return !dependent.count(&c); });
}

// The report is built in the one walk that also empties the log. The elements created by the
// transaction, usually most of what a long log names, are not read at all: their creation
// records hand their handles to the report's list, and an element created since the
// transaction began (a creation `seq` past `begun`) was created in this log, so its other
// records are skipped on its number alone. The fate of every other element is marked in its
// own flags while the report is built (and cleared when it is done), so it costs no hash
// look-up either; only the elements that existed before the transaction keep a list of
// changed properties.
class ReportBuilder {
public:
  explicit ReportBuilder(std::uint64_t begun, std::size_t creations) : begun_(begun) {
    created_.reserve(creations);
  }
  ReportBuilder(ReportBuilder const&) = delete;
  ReportBuilder& operator=(ReportBuilder const&) = delete;
  /// Clears the marks through the lists that hold every marked element, also should the
  /// report fail half-built.
  ~ReportBuilder() {
    for (auto const* list : {&deleted_, &modifiedOrder_, &createdGone_})
      for (ModelElement const& e : *list)
        if (!e.isNull())
          A::clearFlags(*e.get(), kGone | kTouched);
  }

  /// Takes in the next record of the log; may take its handle.
  void add(Change& c) {
    if (c.kind == Change::Kind::Create) {
      created_.push_back(std::move(c.element));
      return;
    }
    ModelElementImpl& e = *c.element.get();
    if (c.kind == Change::Kind::Destroy) {
      (createdHere(e) ? createdGone_ : deleted_).push_back(c.element);
      A::setFlags(e, kGone);
      return;
    }
    if (createdHere(e))
      return;
    Property const* p = c.property;
    if (c.kind == Change::Kind::Container) {
      Property const* cp = e.getContainingProperty();
      p = cp && cp->getOpposite() ? cp->getOpposite()
          : c.oldContaining()     ? c.oldContaining()->getOpposite()
                                  : nullptr;
    }
    if (&e == lastElement_ && p == lastProperty_)
      return; // a run of writes to one property, such as a list that grows
    lastElement_ = &e;
    lastProperty_ = p;
    std::vector<Property const*>& props = changed_[&e];
    if (!(A::flags(e) & kTouched)) {
      modifiedOrder_.push_back(c.element);
      A::setFlags(e, kTouched);
    }
    if (p && std::find(props.begin(), props.end(), p) == props.end())
      props.push_back(p);
  }

  /// The report of every record taken in, or null when nothing is left to report.
  std::shared_ptr<ReportData const> finish(Model const& model) {
    if (!createdGone_.empty())
      created_.erase(std::remove_if(created_.begin(), created_.end(),
                                    [](ModelElement const& e) { return (A::flags(*e.get()) & kGone) != 0; }),
                     created_.end());
    // The modified elements that were not destroyed, compacted in place: the list becomes
    // the report's without a copy.
    std::vector<ModelElement> modified = std::move(modifiedOrder_);
    auto kept = modified.begin();
    for (ModelElement& e : modified) {
      if (A::flags(*e.get()) & kGone) {
        changed_.erase(e.get());
        continue;
      }
      A::clearFlags(*e.get(), kTouched);
      *kept++ = std::move(e);
    }
    modified.erase(kept, modified.end());
    for (ModelElement const& e : deleted_)
      A::clearFlags(*e.get(), kGone | kTouched);
    std::vector<ModelElement> deleted = std::move(deleted_);
    if (created_.empty() && modified.empty() && deleted.empty())
      return nullptr;
    return std::make_shared<ReportData const>(model, std::move(created_), std::move(modified),
                                              std::move(deleted), std::move(changed_));
  }

private:
  static constexpr std::uint8_t kGone = A::kReportGone;
  static constexpr std::uint8_t kTouched = A::kReportTouched;
  bool createdHere(ModelElementImpl const& e) const { return A::sequence(e) > begun_; }

  std::uint64_t begun_;
  std::vector<ModelElement> created_, deleted_, modifiedOrder_, createdGone_;
  std::unordered_map<ModelElementImpl const*, std::vector<Property const*>> changed_;
  ModelElementImpl const* lastElement_ = nullptr;
  Property const* lastProperty_ = nullptr;
};

/// Closes the top transaction `t`, whose commit was asked: its records go to the parent,
/// or, at the bottom of the stack, become the report.
void complete(TransactionState& t) {
  ModelImpl::State& s = st(*t.model);
  s.open.pop_back();
  t.phase = Phase::Committed;
  std::shared_ptr<TransactionState> const keep = std::move(t.keepAlive); // released on return
  if (s.runOwner == &t) // every record of the run goes to the parent, or leaves with the report
    s.runOwner = s.open.empty() ? nullptr : s.open.back();
  if (!s.open.empty()) {
    s.open.back()->log.merge(t.log); // a parent with no changes of its own takes the log whole
    return;
  }
  // One walk empties the log: it builds the report and keeps the destroyed elements, whose
  // fields are emptied once the listeners have read them.
  ChangeLog log;
  log.swap(t.log);
  std::optional<ReportBuilder> builder;
  if (!s.listeners.empty())
    builder.emplace(t.begun, log.creations());
  std::vector<ModelElement> destroyed;
  destroyed.reserve(log.destructions());
  log.drain([&](Change& c) {
    if (builder)
      builder->add(c);
    if (c.kind == Change::Kind::Destroy)
      destroyed.push_back(std::move(c.element));
  });
  if (std::shared_ptr<ReportData const> const report = builder ? builder->finish(t.model) : nullptr) {
    builder.reset();
    // The listeners are told from a snapshot of the list, which a listener may change; the
    // usual few are copied on the stack rather than into a vector of their own.
    std::size_t const count = s.listeners.size();
    std::array<Listener*, 4> few{};
    std::vector<Listener*> many;
    Listener* const* snapshot = few.data();
    if (count > few.size()) {
      many.reserve(count);
      snapshot = many.data();
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (count > few.size())
        many.push_back(s.listeners[i].listener());
      else
        few[i] = s.listeners[i].listener();
    }
    for (std::size_t i = 0; i < count; ++i) {
      Listener* const listener = snapshot[i];
      bool stillRegistered = std::any_of(s.listeners.begin(), s.listeners.end(),
                                         [&](ListenerHolder const& x) { return x.listener() == listener; });
      if (stillRegistered)
        ListenerHolder(listener).deliver(report);
    }
  }
  for (ModelElement const& e : destroyed)
    scrub(*e.get());
}

/// Completes the pending transactions that no longer have an open child.
void completePending(ModelImpl::State& s) {
  if (s.open.empty() || s.open.back()->phase != Phase::Pending)
    return;
  Model const hold = s.open.back()->model; // the last pending one may hold the last count
  while (!s.open.empty() && s.open.back()->phase == Phase::Pending)
    complete(*s.open.back());
}

int rollBack(TransactionState& t) {
  if (t.phase != Phase::Open)
    return 0;
  ModelImpl::State& s = st(*t.model);
  std::size_t const k =
      static_cast<std::size_t>(std::find(s.open.begin(), s.open.end(), &t) - s.open.begin());
  undoAbove(s, k);
  s.runOwner = nullptr; // the run's records may be undone, here or in the logs below
  std::vector<std::shared_ptr<TransactionState>> released;
  for (std::size_t i = k; i < s.open.size(); ++i) {
    TransactionState& u = *s.open[i];
    ChangeLog& log = u.log;
    for (std::size_t j = 0; j < log.size(); ++j)
      if (Change& c = log[j]; c.kind == Change::Kind::Create)
        scrub(*c.element.get());
    log.clear();
    u.phase = Phase::RolledBack;
    if (u.keepAlive)
      released.push_back(std::move(u.keepAlive));
  }
  s.open.resize(k);
  completePending(s);
  return 1;
}

int commit(TransactionState& t) {
  if (t.phase == Phase::RolledBack)
    return 2;
  if (t.phase != Phase::Open)
    return 1;
  ModelImpl::State& s = st(*t.model);
  if (s.open.back() != &t) {
    t.phase = Phase::Pending;
    t.keepAlive = t.shared_from_this();
    return 0;
  }
  complete(t);
  completePending(s);
  return 0;
}

} // namespace txn

TransactionState::~TransactionState() {
  if (phase == Phase::Open)
    txn::rollBack(*this);
}

Transaction::Transaction() noexcept = default;
Transaction::Transaction(std::shared_ptr<TransactionState> state) noexcept : state_(std::move(state)) {}
Transaction::~Transaction() = default;
Transaction::Transaction(Transaction const&) noexcept = default;
Transaction& Transaction::operator=(Transaction const&) noexcept = default;
Transaction::Transaction(Transaction&&) noexcept = default;
Transaction& Transaction::operator=(Transaction&&) noexcept = default;

int Transaction::commit(boost::optional<Value> const&) { return state_ ? txn::commit(*state_) : 1; }
int Transaction::rollBack() { return state_ ? txn::rollBack(*state_) : 0; }
bool Transaction::isOpen() const noexcept { return state_ && state_->phase == TransactionState::Phase::Open; }
bool Transaction::isCommand() const noexcept { return state_ && state_->command; }

WriteScope::WriteScope(Transaction const& transaction) : transaction_(transaction) {
  if (!transaction_.state_)
    return;
  ModelImpl::State& s = st(*transaction_.state_->model);
  previousTarget_ = s.writeTarget;
  previousTop_ = s.writeTargetTop;
  previousDepth_ = s.writeTargetDepth;
  s.writeTarget = transaction_.state_.get();
  s.writeTargetTop = s.open.empty() ? nullptr : s.open.back();
  s.writeTargetDepth = s.open.size();
}

WriteScope::~WriteScope() {
  if (!transaction_.state_)
    return;
  ModelImpl::State& s = st(*transaction_.state_->model);
  s.writeTarget = previousTarget_;
  s.writeTargetTop = previousTop_;
  s.writeTargetDepth = previousDepth_;
}

// ---- listeners -------------------------------------------------------------------------------

void ModelImpl::addShallowListener(Listener* listener) {
  for (ListenerHolder const& h : state_->listeners)
    if (h.listener() == listener)
      return;
  state_->listeners.emplace_back(listener);
}

void ModelImpl::removeListener(Listener* listener) {
  auto& v = state_->listeners;
  auto it =
      std::find_if(v.begin(), v.end(), [&](ListenerHolder const& h) { return h.listener() == listener; });
  if (it == v.end())
    return;
  v.erase(it);
  listener->listenerRemoved();
}

// ---- lifetime -----------------------------------------------------------------------------------

void ModelImpl::release() noexcept {
  if (--refs_ == 0)
    delete this;
}

ModelImpl::~ModelImpl() {
  std::vector<ModelElementImpl*> all;
  all.reserve(state_->table.size());
  state_->table.forEach([&](ModelElementImpl* e) { all.push_back(e); });
  for (ModelElementImpl* e : all) {
    scrub(*e);
    A::setFlags(*e, A::kDestroyed);
  }
  for (ModelElementImpl* e : all)
    e->release();
}

} // namespace qf::zero
