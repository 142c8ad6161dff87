// Test access to the two models of a diagram.
#pragma once

#include <sd/core/Export.hpp>

#include <qf/zero/Model.hpp>

namespace sd::core {

class SequenceDiagram;

/// For tests only: copies of a diagram's model handles.
class SD_CORE_API TestSequenceDiagramModelGetter {
public:
  static qf::zero::Model getSyntaxModel(SequenceDiagram const& diagram);
  static qf::zero::Model getViewModel(SequenceDiagram const& diagram);
};

} // namespace sd::core
