// Helpers that the generated element classes call.
#pragma once

#include <qf/zero/Collections.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <boost/optional.hpp>

#include <string>
#include <type_traits>

namespace sequencediagram::lang::detail {

/// The presence test behind every generated `hasX()`.
template <class T> bool present(T const& v) {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
    return true;
  else if constexpr (std::is_same_v<T, qf::zero::StringSet> || std::is_same_v<T, qf::zero::StringList> ||
                     std::is_same_v<T, std::u16string>)
    return !v.empty();
  else
    return static_cast<bool>(v);
}

/// The element behind a reference slot, or null when it is empty.
inline qf::zero::ModelElementImpl* slotValue(qf::zero::ModelElementImpl const& e, qf::zero::meta::Property const& p) {
  return std::get<qf::zero::ModelElementImpl*>(p.getValue(e));
}

inline void setSlot(qf::zero::ModelElementImpl& e, qf::zero::meta::Property const& p,
                    qf::zero::ModelElementImpl* target) {
  qf::zero::detail::writableModel(e).setValue(e, p, qf::zero::Value(target));
}

/// Takes `e` out of a doubly linked chain kept by the opposite references `previous` and
/// `next`, joining its neighbours. Walks nothing, so a damaged chain cannot trap it.
inline void unlinkFromChain(qf::zero::ModelElementImpl& e, qf::zero::meta::Property const& previous,
                            qf::zero::meta::Property const& next) {
  qf::zero::ModelElementImpl* before = slotValue(e, previous);
  qf::zero::ModelElementImpl* after = slotValue(e, next);
  setSlot(e, previous, nullptr);
  setSlot(e, next, nullptr);
  if (before && after)
    setSlot(*before, next, after);
}

/// Puts `e` (already out of any chain) directly after `anchor`.
inline void linkAfter(qf::zero::ModelElementImpl& anchor, qf::zero::ModelElementImpl& e,
                      qf::zero::meta::Property const& next) {
  qf::zero::ModelElementImpl* after = slotValue(anchor, next);
  setSlot(anchor, next, &e);
  if (after)
    setSlot(e, next, after);
}

template <class H> H handle(qf::zero::ModelElementImpl* impl) {
  return H(static_cast<typename H::Impl*>(impl));
}

} // namespace sequencediagram::lang::detail
