/*
 * Gives each simulation event an empty default handler, so that a listener overrides just the
 * events it reacts to and can, for example, leave observeShouldExecute alone.
 */
#include <sd/core/SequenceDiagramExecutionListener.hpp>

namespace sd::core {

SequenceDiagramExecutionListener::~SequenceDiagramExecutionListener() = default;
void SequenceDiagramExecutionListener::observeSimStatus(SequenceDiagramSimulationStatus) {}
void SequenceDiagramExecutionListener::observeSimCommand(SequenceDiagramSimulationCommand) {}
void SequenceDiagramExecutionListener::observeShouldExecute(bool) {}
void SequenceDiagramExecutionListener::observeVisitMessage(boost::uuids::uuid const&, double) {}
void SequenceDiagramExecutionListener::observeInvalidMessage(boost::uuids::uuid const&, double) {}

} // namespace sd::core
