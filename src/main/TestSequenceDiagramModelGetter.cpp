/*
 * Hands tests the model handles of a diagram, reaching through its implementation object; edits
 * made through them bypass SequenceDiagram::modify.
 */
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include "main/SequenceDiagramImpl.hpp"

namespace sd::core {

qf::zero::Model TestSequenceDiagramModelGetter::getSyntaxModel(SequenceDiagram const& diagram) {
  return diagram.impl->getSyntaxModel();
}

qf::zero::Model TestSequenceDiagramModelGetter::getViewModel(SequenceDiagram const& diagram) {
  return diagram.impl->getViewModel();
}

} // namespace sd::core
