// Models: the store of one set of elements, with its uuid index, class extents, property
// indexes, transactions and listeners.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qf::zero {

class Listener;
class Transaction;
namespace meta {
class Class;
class Property;
} // namespace meta

/// Settings of a new model; none are needed yet.
struct ModelConstellation {};
/// How a model would schedule deferred work; models here do all work on the caller's thread.
struct DefaultWorkQueueFactory {};

/// The object behind a `Model` handle. Single-threaded: a model is used from one thread at
/// a time.
///
/// Every write to an element of the model (through the generated accessors, the
/// collections or the reflective calls below) must happen while a transaction of the model
/// is open; otherwise it is refused with "qf0:messages" "NoActiveTransaction". A write that
/// leaves the value as it was records nothing; doubles count as unchanged only when they
/// are the same bit for bit (`sameValue`), so -0.0 written over +0.0 is a change.
class QF_ZERO_API ModelImpl {
public:
  ModelImpl(ModelImpl const&) = delete;
  ModelImpl& operator=(ModelImpl const&) = delete;

  Uuid const& getUuid() const noexcept;

  /// Opens a transaction; see `Transaction` for nesting and results. `command` marks a
  /// transaction that a host opened to group changes into one undoable command.
  Transaction beginTransaction(bool command = false);
  bool hasOpenTransaction() const noexcept;

  /// The valid element with that uuid, or a null handle. O(1). `behaviour` is accepted
  /// for compatibility; every value searches the loaded elements only.
  ModelElement findElement(Uuid const& uuid, int behaviour = 1) const;
  ModelElementImpl* findImpl(Uuid const& uuid) const noexcept;

  /// Elements without a container, in creation order.
  std::vector<ModelElement> getTopLevelElements() const;
  /// Number of valid elements.
  std::size_t size() const noexcept;

  /// Registers `listener` for the change reports of this model (a listener already
  /// registered is ignored). The model does not own it.
  void addShallowListener(Listener* listener);
  /// Unregisters `listener` and tells it through `Listener::listenerRemoved`.
  void removeListener(Listener* listener);

  // ---- queries -------------------------------------------------------------------------
  /// The live elements of exactly class `c`, in no meaningful order.
  std::vector<ModelElementImpl*> const& extent(meta::Class const& c) const;
  /// The live elements whose indexed property `p` equals `value`, or null when `p` carries
  /// no index or `value` is one that no index files (absent, a null reference, an empty
  /// text): the caller scans. For a reference the value is the referenced element's impl.
  /// The vector is good until the model changes or this thread looks up again.
  std::vector<ModelElementImpl*> const* indexLookup(meta::Property const& p, Value const& value) const;

  // ---- element writes --------------------------------------------------------------------
  ModelElementImpl* createElement(meta::Class const& c, Uuid const& uuid);
  void destroyElement(ModelElementImpl& e);
  /// Attributes: any value of the property's type; single references, containments and
  /// containers: a `ModelElementImpl*` (null clears). Opposites are kept in step.
  void setValue(ModelElementImpl& e, meta::Property const& p, Value const& value);
  /// Typed fast path of `setValue` for attributes.
  template <class T>
  void setAttribute(ModelElementImpl& e, meta::Property const& p, T& field, T const& value) {
    if (sameValue(field, value))
      return;
    recordAttribute(e, p, ValueTraits<T>::to(field));
    field = value;
    attributeStored(e, p);
  }
  /// The same for an attribute that the caller stores itself (a field that is not a `T&`,
  /// such as a packed optional): records `old`, the value before the write, lets `store`
  /// write the field, then keeps indexes and map keys in step. The caller has made sure
  /// that the write changes the value.
  template <class Store>
  void storeAttribute(ModelElementImpl& e, meta::Property const& p, Value old, Store&& store) {
    recordAttribute(e, p, std::move(old));
    store();
    attributeStored(e, p);
  }
  /// Lists: inserts `child` at `position` (clamped to the size; `npos` appends). An
  /// unordered list that already holds `child` is left as it is; an ordered one moves it.
  void insert(ModelElementImpl& owner, meta::Property const& p, ModelElementImpl& child,
              std::size_t position = npos);
  /// Lists and maps: takes `child` out (it becomes a top-level element). Absent: nothing.
  void erase(ModelElementImpl& owner, meta::Property const& p, ModelElementImpl& child);
  /// Maps: registers `child` under its key. A key held by another element is refused with
  /// "qf0:messages" "UniquenessConstraint"; `collisionResolution` is accepted for
  /// compatibility and must be 0.
  void mapInsert(ModelElementImpl& owner, meta::Property const& p, ModelElementImpl& child,
                 int collisionResolution = 0);

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  void retain() noexcept { ++refs_; }
  void release() noexcept;

  struct State;
  State& state() noexcept { return *state_; }

private:
  friend class Model;
  ModelImpl(Uuid const& uuid);
  ~ModelImpl();
  void recordAttribute(ModelElementImpl& e, meta::Property const& p, Value old);
  void attributeStored(ModelElementImpl& e, meta::Property const& p);
  std::uint32_t refs_ = 0;
  std::unique_ptr<State> state_;
};

/// A counted handle to a model. The model lives as long as a handle, an open transaction
/// or a listener registration keeps it.
class QF_ZERO_API Model {
public:
  using Impl = ModelImpl;

  Model() noexcept = default;
  explicit Model(ModelImpl* impl) noexcept : impl_(impl) {
    if (impl_)
      impl_->retain();
  }
  Model(Model const& o) noexcept : Model(o.impl_) {}
  Model(Model&& o) noexcept : impl_(std::exchange(o.impl_, nullptr)) {}
  Model& operator=(Model const& o) noexcept {
    Model(o).swap(*this);
    return *this;
  }
  Model& operator=(Model&& o) noexcept {
    Model(std::move(o)).swap(*this);
    return *this;
  }
  ~Model() {
    if (impl_)
      impl_->release();
  }
  void swap(Model& o) noexcept { std::swap(impl_, o.impl_); }

  /// A new empty model; a nil `uuid` draws a fresh one.
  static Model create(Uuid const& uuid = {}, ModelConstellation = {}, DefaultWorkQueueFactory = {});

  explicit operator bool() const noexcept { return impl_ != nullptr; }
  ModelImpl* get() const noexcept { return impl_; }
  ModelImpl* operator->() const noexcept { return impl_; }
  ModelImpl& operator*() const noexcept { return *impl_; }

  friend bool operator==(Model const& a, Model const& b) noexcept { return a.impl_ == b.impl_; }
  friend bool operator!=(Model const& a, Model const& b) noexcept { return a.impl_ != b.impl_; }

private:
  ModelImpl* impl_ = nullptr;
};

} // namespace qf::zero
