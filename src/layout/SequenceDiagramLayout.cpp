#include "layout/SequenceDiagramLayout.hpp"

namespace sd::core {

SequenceDiagramLayout const& SequenceDiagramLayout::getInstance() {
  static SequenceDiagramLayout const instance;
  return instance;
}

// The passes are not written yet: a run changes nothing.
void SequenceDiagramLayout::layout(Operations const* operations, qf::zero::Model const&,
                                   sequencediagram::lang::syntax::Interaction const& interaction,
                                   sequencediagram::lang::view::Diagram const& diagram) const {
  layoutFragments(operations, interaction, diagram);
}

void SequenceDiagramLayout::forceFullLayout(Operations const* operations, qf::zero::Model const& viewModel,
                                            sequencediagram::lang::syntax::Interaction const& interaction,
                                            sequencediagram::lang::view::Diagram const& diagram) const {
  layout(operations, viewModel, interaction, diagram);
}

void SequenceDiagramLayout::layoutFragments(Operations const*, sequencediagram::lang::syntax::Interaction const&,
                                            sequencediagram::lang::view::Diagram const&) const {}

} // namespace sd::core
