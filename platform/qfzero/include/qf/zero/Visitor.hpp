// Visitors: a table from metaclass to handler. Dispatch tries the element's own class,
// then walks up its superclass chain to the first class with a handler; no handler, or a
// null element, gives the default result (`R{}`, nothing for void). The first
// registration for a class wins. The handler resolved for a class is cached.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/ModelElement.hpp>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace qf::zero {

template <class R> class Visitor {
public:
  using Handler = std::function<R(ModelElement const&)>;

  Visitor() = default;
  virtual ~Visitor() = default;
  Visitor(Visitor const&) = delete;
  Visitor& operator=(Visitor const&) = delete;

  /// Registers `handler` for `cls`; a class that has a handler keeps its first one.
  void registerHandler(meta::Class const& cls, Handler handler) {
    for (auto const& entry : handlers_)
      if (entry.cls == &cls)
        return;
    handlers_.push_back({&cls, std::move(handler)});
    cache_.clear();
  }

  R visit(ModelElement const& element) {
    if (element.isNull())
      return defaultResult();
    Handler const* h = resolve(element->metaClass());
    if (!h)
      return defaultResult();
    return (*h)(element);
  }

  bool hasHandlerFor(meta::Class const& cls) { return resolve(cls) != nullptr; }

private:
  static R defaultResult() {
    if constexpr (!std::is_void_v<R>)
      return R{};
  }
  static constexpr std::int32_t kUnresolved = -2;
  static constexpr std::int32_t kNone = -1;

  Handler const* resolve(meta::Class const& cls) {
    std::uint32_t id = cls.getId();
    if (cache_.size() <= id)
      cache_.resize(id + 1, kUnresolved);
    if (cache_[id] == kUnresolved)
      cache_[id] = lookup(cls);
    return cache_[id] == kNone ? nullptr : &handlers_[static_cast<std::size_t>(cache_[id])].handler;
  }
  std::int32_t lookup(meta::Class const& cls) const {
    for (meta::Class const* c = &cls; c; c = c->getSuperclass())
      for (std::size_t i = 0; i < handlers_.size(); ++i)
        if (handlers_[i].cls == c)
          return static_cast<std::int32_t>(i);
    return kNone;
  }

  struct Entry {
    meta::Class const* cls;
    Handler handler;
  };
  std::vector<Entry> handlers_;
  std::vector<std::int32_t> cache_;
};

} // namespace qf::zero
