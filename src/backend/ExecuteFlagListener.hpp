// Keeps a diagram's execute flag in step with the simulation: set when START goes out,
// cleared when the simulation reports STOPPED.
#pragma once

#include <sd/core/SequenceDiagramExecutionListener.hpp>

namespace sd::core {

class SequenceDiagramImpl;

/// Installed in every diagram. `owner` is not owned: the listener must not be told anything
/// after its diagram is destroyed. STOPPED_COMPILED leaves the flag as it is, and so does
/// every command but START.
class ExecuteFlagListener : public SequenceDiagramExecutionListener {
public:
  explicit ExecuteFlagListener(SequenceDiagramImpl* owner);

  void observeSimStatus(SequenceDiagramSimulationStatus status) override;
  void observeSimCommand(SequenceDiagramSimulationCommand command) override;

private:
  SequenceDiagramImpl* owner;
};

} // namespace sd::core
