/*
 * Turns a step command into a run that ends at the next message, using one flag shared by the
 * handlers. The command handler sets it, a stopping or pausing status drops it, and both message
 * handlers go through pauseAfterStep, which does nothing while it is unset.
 */
#include "backend/StepForwardListener.hpp"

#include "main/SequenceDiagramImpl.hpp"

namespace sd::core {

StepForwardListener::StepForwardListener(SequenceDiagramImpl* diagram) : owner(diagram) {}

void StepForwardListener::observeSimStatus(SequenceDiagramSimulationStatus status) {
  if (status == STOPPED || status == STOPPED_COMPILED || status == PAUSED)
    stepPending = false;
}

void StepForwardListener::observeSimCommand(SequenceDiagramSimulationCommand command) {
  if (command == STEP_FORWARD)
    stepPending = true;
}

void StepForwardListener::observeVisitMessage(boost::uuids::uuid const&, double) { pauseAfterStep(); }

void StepForwardListener::observeInvalidMessage(boost::uuids::uuid const&, double) { pauseAfterStep(); }

void StepForwardListener::pauseAfterStep() {
  if (!stepPending)
    return;
  stepPending = false;
  owner->simulationCommand(PAUSE);
}

} // namespace sd::core
