// The checks that a loaded pair of models must pass before a diagram is made of them.
#pragma once

#include <sd/core/Export.hpp>

#include <qf/zero/Model.hpp>

namespace sd::core {

/// A saved diagram is text from anywhere; the edit operations and the layout rely on
/// invariants of the models (the top-level elements, chains that end, twins that name
/// their syntax elements) that a damaged or crafted text can break. These checks run on
/// the freshly parsed models, inside the load constructor's transactions and before its
/// commits, and refuse what would later reach an assertion or a walk that never ends.
///
/// Each check has a one-word name, the argument of "sequencediagram:Command"
/// "InvalidDiagramContent"; SerializedSequenceDiagram.hpp lists them. Every chain is walked
/// once, with a visited set, and the trees of fragments and lifelines with explicit stacks,
/// so the whole run is O(elements) and takes any depth of nesting.
class SD_CORE_API LoadChecks {
public:
  /// The name of the first check that the models fail, in the order Interaction,
  /// RootFragment, FragmentChain, FragmentHolder, Diagram, ViewTwin, ViewGeometry,
  /// LifelineChain; null when they pass.
  static char16_t const* findViolation(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel);

  /// Raises "InvalidDiagramContent" with the name of the first failed check.
  static void verify(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel);

  /// Raises "MissingViewModel": a record without any view text.
  [[noreturn]] static void raiseMissingViewModel();
};

} // namespace sd::core
