// The view metamodel: the diagram, its view elements with position, size, z-order and
// styles, and the chain of view lifelines. Generated from View.def; the lifeline chain
// operations are written by hand.
#pragma once

#include <sequencediagram/lang/Export.hpp>
#include <sequencediagram/lang/detail/Support.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sequencediagram::lang::view {

struct Position {
  double x = 0;
  double y = 0;
  friend bool operator==(Position const& a, Position const& b) { return a.x == b.x && a.y == b.y; }
  friend bool operator!=(Position const& a, Position const& b) { return !(a == b); }
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(Size const& a, Size const& b) { return a.width == b.width && a.height == b.height; }
  friend bool operator!=(Size const& a, Size const& b) { return !(a == b); }
};

} // namespace sequencediagram::lang::view

namespace qf::zero {
template <> struct ValueTraits<sequencediagram::lang::view::Position> {
  static constexpr bool optional = false;
  static constexpr ValueType type = ValueType::Pair;
  static Value to(sequencediagram::lang::view::Position const& p) { return Value(DoublePair{p.x, p.y}); }
  static sequencediagram::lang::view::Position from(Value const& v) {
    auto const& d = std::get<DoublePair>(v);
    return {d[0], d[1]};
  }
};
template <> struct ValueTraits<sequencediagram::lang::view::Size> {
  static constexpr bool optional = false;
  static constexpr ValueType type = ValueType::Pair;
  static Value to(sequencediagram::lang::view::Size const& s) { return Value(DoublePair{s.width, s.height}); }
  static sequencediagram::lang::view::Size from(Value const& v) {
    auto const& d = std::get<DoublePair>(v);
    return {d[0], d[1]};
  }
};
} // namespace qf::zero

namespace sequencediagram::lang::view {

struct PackageBuilder;

// The generation passes: the include order matters, so the formatter leaves it alone.
// clang-format off
#define QF_PASS 1
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/view/View.def>
#include <sequencediagram/lang/detail/EndPass.hpp>

#define QF_PASS 2
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/view/View.def>
#include <sequencediagram/lang/detail/EndPass.hpp>

#define QF_PASS 3
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/view/View.def>
#include <sequencediagram/lang/detail/EndPass.hpp>

#define QF_PASS 4
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/view/View.def>
#include <sequencediagram/lang/detail/EndPass.hpp>
// clang-format on

// The lifeline chain: `setNext(l)` puts l directly after this lifeline and `setPrevious(l)`
// directly before it; l leaves the chain it was in first. `detach()` takes the lifeline out
// of its chain and joins its neighbours. None of them walks the chain.

} // namespace sequencediagram::lang::view
