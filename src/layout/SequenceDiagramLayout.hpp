// The layout engine: computes the view model of a diagram from its syntax model.
#pragma once

#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

namespace sd::core {

class Operations;

/// One instance for the process (`getInstance`); it keeps no state between runs. A run
/// writes view elements of the root diagram inside the caller's open transactions.
class SequenceDiagramLayout {
public:
  static SequenceDiagramLayout const& getInstance();

  void layout(Operations const* operations, qf::zero::Model const& viewModel,
              sequencediagram::lang::syntax::Interaction const& interaction,
              sequencediagram::lang::view::Diagram const& diagram) const;
  /// The same work as `layout`.
  void forceFullLayout(Operations const* operations, qf::zero::Model const& viewModel,
                       sequencediagram::lang::syntax::Interaction const& interaction,
                       sequencediagram::lang::view::Diagram const& diagram) const;
  void layoutFragments(Operations const* operations, sequencediagram::lang::syntax::Interaction const& interaction,
                       sequencediagram::lang::view::Diagram const& diagram) const;
};

} // namespace sd::core
