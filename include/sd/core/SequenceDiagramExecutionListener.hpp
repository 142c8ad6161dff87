// Observer of a running simulation: status changes, commands, the execute flag and the
// messages the simulation visits or finds invalid.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/SequenceDiagramSimulationCommand.hpp>
#include <sd/core/SequenceDiagramSimulationStatus.hpp>

#include <boost/uuid/uuid.hpp>

namespace sd::core {

/// Every operation does nothing here, so a subclass overrides only what it needs. A diagram
/// holds its listeners by `std::shared_ptr` and tells them of commands and of its execute
/// flag; the application tells them of statuses and of visited and invalid messages.
class SD_CORE_API SequenceDiagramExecutionListener {
public:
  SequenceDiagramExecutionListener() = default;
  virtual ~SequenceDiagramExecutionListener();

  virtual void observeSimStatus(SequenceDiagramSimulationStatus status);
  virtual void observeSimCommand(SequenceDiagramSimulationCommand command);
  virtual void observeShouldExecute(bool shouldExecute);
  /// `element` is the syntax element concerned (a message), `time` the simulation time.
  virtual void observeVisitMessage(boost::uuids::uuid const& element, double time);
  virtual void observeInvalidMessage(boost::uuids::uuid const& element, double time);
};

} // namespace sd::core
