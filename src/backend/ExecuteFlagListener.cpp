/*
 * Forwards simulation events to the owning diagram as `setExecuteFlag` calls; a command can only
 * switch the flag on, a status only off.
 */
#include "backend/ExecuteFlagListener.hpp"

#include "main/SequenceDiagramImpl.hpp"

namespace sd::core {

ExecuteFlagListener::ExecuteFlagListener(SequenceDiagramImpl* diagram) : owner(diagram) {}

void ExecuteFlagListener::observeSimStatus(SequenceDiagramSimulationStatus status) {
  if (status == STOPPED)
    owner->setExecuteFlag(false);
}

void ExecuteFlagListener::observeSimCommand(SequenceDiagramSimulationCommand command) {
  if (command == START)
    owner->setExecuteFlag(true);
}

} // namespace sd::core
