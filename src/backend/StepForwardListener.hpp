// Makes a STEP_FORWARD run the simulation only to the next reported message: the diagram
// sends PAUSE as soon as a visited or invalid message is reported after the step.
#pragma once

#include <sd/core/SequenceDiagramExecutionListener.hpp>

namespace sd::core {

class SequenceDiagramImpl;

/// Idle or armed. STEP_FORWARD arms it (a second one before the next message changes
/// nothing, so one PAUSE follows); a visited or invalid message disarms it and sends PAUSE
/// through the diagram; STOPPED, STOPPED_COMPILED and PAUSED disarm it without a command.
/// `owner` is not owned: the listener must not be told anything after its diagram is
/// destroyed.
class StepForwardListener : public SequenceDiagramExecutionListener {
public:
  explicit StepForwardListener(SequenceDiagramImpl* owner);

  void observeSimStatus(SequenceDiagramSimulationStatus status) override;
  void observeSimCommand(SequenceDiagramSimulationCommand command) override;
  /// Both message reports end a pending step; the element and the time are not used.
  void observeVisitMessage(boost::uuids::uuid const& element, double time) override;
  void observeInvalidMessage(boost::uuids::uuid const& element, double time) override;

private:
  /// Disarms before PAUSE goes out, so a backend that throws on PAUSE leaves the listener
  /// idle; the exception reaches whoever reported the message.
  void pauseAfterStep();

  SequenceDiagramImpl* owner;
  bool stepPending = false;
};

} // namespace sd::core
