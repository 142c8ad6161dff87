// The layout engine: computes the view model of a diagram from its syntax model.
#pragma once

#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

namespace sd::core {

class Operations;

/// One instance for the process (`getInstance`); it keeps no state between runs. A run
/// writes view elements of the root diagram inside the caller's open transactions and
/// opens none of its own; a value that comes out as it was is not written again, so
/// laying out an unchanged diagram changes nothing.
///
/// A run places the lifeline heads in rows (view-chain order, children one row below
/// their parent), then runs five fragment passes over the interaction's root fragment:
/// vertical placement, covered lifelines, horizontal placement, z-order, and the
/// direction styles of message events. Every pass is linear in the size of the diagram.
class SequenceDiagramLayout {
public:
  static SequenceDiagramLayout const& getInstance();

  /// Lays everything out. `operations` gives the syntax model.
  void layout(Operations const* operations, qf::zero::Model const& viewModel,
              sequencediagram::lang::syntax::Interaction const& interaction,
              sequencediagram::lang::view::Diagram const& diagram) const;
  /// The same work as `layout`.
  void forceFullLayout(Operations const* operations, qf::zero::Model const& viewModel,
                       sequencediagram::lang::syntax::Interaction const& interaction,
                       sequencediagram::lang::view::Diagram const& diagram) const;
  /// The five fragment passes, in order, each to its end before the next.
  void layoutFragments(Operations const* operations, sequencediagram::lang::syntax::Interaction const& interaction,
                       sequencediagram::lang::view::Diagram const& diagram) const;
};

} // namespace sd::core
