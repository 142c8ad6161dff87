// Model elements: the impl object that a model owns, and the counted handle through which
// everything else reaches it.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Value.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qf::zero {

class Model;
class ModelImpl;
struct ElementAccess;
namespace meta {
class Class;
class Property;
namespace detail {
/// Every metaclass and every property of the process by its dense id: an element names its
/// class and its containing property by 32-bit id instead of by pointer.
QF_ZERO_API extern Class const* const* classById;
QF_ZERO_API extern Property const* const* propertyById;
} // namespace detail
} // namespace meta

namespace detail {
/// Elements live in pages of this size; each page starts with a pointer to the head of its
/// chunk, which names the model that owns the chunk's elements.
constexpr std::uintptr_t kElementPage = 4096;
struct ElementChunkHead {
  ModelImpl* model;
};

/// The count-holding pointer behind `ModelElementImpl::getCachedLink`.
class CachedLink {
public:
  CachedLink() noexcept = default;
  CachedLink(CachedLink const&) = delete;
  CachedLink& operator=(CachedLink const&) = delete;
  ~CachedLink();
  ModelElementImpl* get() const noexcept { return target_; }
  void reset(ModelElementImpl* target) noexcept;

private:
  ModelElementImpl* target_ = nullptr;
};
} // namespace detail

/// The state every element shares. Metamodel classes derive from it and add their own
/// fields; the framework reaches those fields through the property descriptions.
///
/// An impl is owned by its model while it is alive and kept by the handles and the
/// transaction records that refer to it. A destroyed element stays in memory while a
/// handle refers to it, but it is no longer valid and all its references are empty.
class QF_ZERO_API ModelElementImpl {
public:
  ModelElementImpl() noexcept : sequence_(0), flags_(0) {}
  virtual ~ModelElementImpl();
  ModelElementImpl(ModelElementImpl const&) = delete;
  ModelElementImpl& operator=(ModelElementImpl const&) = delete;

  /// Elements live in chunks of their model (see `ElementArena` in src/ModelState.hpp):
  /// a model fills its chunks in order and a chunk goes back to the heap once every element
  /// in it was freed and its model no longer fills it. An element made outside a model's
  /// `createElement` gets a chunk of its own.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  Uuid const& getUuid() const noexcept { return uuid_; }
  meta::Class const& metaClass() const noexcept { return *meta::detail::classById[classId_]; }
  /// The model; empty once the element was destroyed or its model is gone.
  Model getModel() const;
  /// The owning model, found through the element's page: the element keeps only a flag.
  ModelImpl* modelImpl() const noexcept {
    if (!(flags_ & Owned))
      return nullptr;
    auto const page = reinterpret_cast<std::uintptr_t>(this) & ~(detail::kElementPage - 1);
    return (*reinterpret_cast<detail::ElementChunkHead* const*>(page))->model;
  }
  bool isValid() const noexcept { return (flags_ & (Owned | Destroyed)) == Owned; }
  /// The element that contains this one, or null for a top-level element.
  ModelElementImpl* getContainer() const noexcept { return (flags_ & InTopLevel) ? nullptr : container_; }
  /// The containment property of the container that holds this element.
  meta::Property const* getContainingProperty() const noexcept {
    return containingId_ ? meta::detail::propertyById[containingId_ - 1] : nullptr;
  }
  bool isKindOf(meta::Class const& c) const noexcept;

  /// A link to another element (of any model) that a layer above keeps here as a cache:
  /// the layout keeps a syntax element's view twin. It is not a property: no write records
  /// it, no text holds it, a roll-back leaves it, so a reader checks the linked element
  /// before trusting it. The link holds a count: the linked element stays in memory (valid
  /// or not) until the link changes or this element is freed.
  ModelElementImpl* getCachedLink() const noexcept { return cachedLink_.get(); }
  void setCachedLink(ModelElementImpl* target) const noexcept { cachedLink_.reset(target); }

  /// Destroys this element and its containment subtree: every reference to a destroyed
  /// element is cleared (opposite ends included), the elements leave their containers and
  /// the model's indexes. A second call does nothing.
  void destroy();

  // Intrusive count.
  void retain() noexcept { ++refs_; }
  void release() noexcept {
    if (--refs_ == 0)
      delete this;
  }
  std::uint32_t useCount() const noexcept { return refs_; }

private:
  friend class ModelImpl;
  friend struct ElementAccess;
  friend class meta::Class;
  /// The report marks live only while a change report is built.
  enum : std::uint8_t {
    Destroyed = 1,
    InTopLevel = 2,
    ReportCreated = 4,
    ReportGone = 8,
    ReportTouched = 16,
    Owned = 32 ///< made by a model that still holds it (alive, or dead but not yet emptied)
  };
  // 64 bytes with the vtable pointer and the cached link: what the model can find elsewhere
  // is not kept here (the model itself is named by the element's page).
  std::uint32_t refs_ = 0;
  std::uint32_t classId_ = 0;
  std::uint32_t extentSlot_ = 0;   ///< position in the model's extent of its class
  std::uint32_t containingId_ = 0; ///< id + 1 of the containment that holds it; 0 for none
  Uuid uuid_{};
  /// A top-level element (flag InTopLevel) has no container: the same word holds its
  /// position in the model's top-level set.
  union {
    ModelElementImpl* container_ = nullptr;
    std::uint32_t topSlot_;
  };
  std::uint64_t sequence_ : 56; ///< creation order: the `seq` of the record of its creation
  std::uint64_t flags_ : 8;
  mutable detail::CachedLink cachedLink_;
};

inline detail::CachedLink::~CachedLink() {
  if (target_)
    target_->release();
}

inline void detail::CachedLink::reset(ModelElementImpl* target) noexcept {
  if (target == target_)
    return;
  if (target)
    target->retain();
  ModelElementImpl* const previous = target_;
  target_ = target;
  if (previous)
    previous->release();
}

/// A counted handle to an element. It tests false when it is null or when the element it
/// refers to is no longer valid. Handles compare by identity.
class QF_ZERO_API ModelElement {
public:
  using Impl = ModelElementImpl;

  ModelElement() noexcept = default;
  explicit ModelElement(ModelElementImpl* impl) noexcept : impl_(impl) {
    if (impl_)
      impl_->retain();
  }
  ModelElement(ModelElement const& o) noexcept : ModelElement(o.impl_) {}
  ModelElement(ModelElement&& o) noexcept : impl_(std::exchange(o.impl_, nullptr)) {}
  ModelElement& operator=(ModelElement const& o) noexcept {
    ModelElement(o).swap(*this);
    return *this;
  }
  ModelElement& operator=(ModelElement&& o) noexcept {
    ModelElement(std::move(o)).swap(*this);
    return *this;
  }
  ~ModelElement() {
    if (impl_)
      impl_->release();
  }
  void swap(ModelElement& o) noexcept { std::swap(impl_, o.impl_); }

  explicit operator bool() const noexcept { return impl_ != nullptr && impl_->isValid(); }
  bool isNull() const noexcept { return impl_ == nullptr; }
  ModelElementImpl* get() const noexcept { return impl_; }
  ModelElementImpl* operator->() const noexcept { return impl_; }
  ModelElementImpl& operator*() const noexcept { return *impl_; }
  /// The uuid, or the nil uuid for a null handle.
  Uuid getUuid() const noexcept { return impl_ ? impl_->getUuid() : Uuid{}; }
  void reset() noexcept { ModelElement().swap(*this); }

  static meta::Class const& metaClass();

  friend bool operator==(ModelElement const& a, ModelElement const& b) noexcept { return a.impl_ == b.impl_; }
  friend bool operator!=(ModelElement const& a, ModelElement const& b) noexcept { return a.impl_ != b.impl_; }
  friend bool operator<(ModelElement const& a, ModelElement const& b) noexcept { return a.impl_ < b.impl_; }

private:
  ModelElementImpl* impl_ = nullptr;
};

/// A handle of class `T` for `element` when the element is a `T` (a subclass counts),
/// else a null handle. `T` is a generated handle class with `T::Impl` and `T::metaClass()`.
template <class T> T element_cast(ModelElement const& element) {
  if (element.isNull() || !element->isKindOf(T::metaClass()))
    return T();
  return T(static_cast<typename T::Impl*>(element.get()));
}

} // namespace qf::zero
