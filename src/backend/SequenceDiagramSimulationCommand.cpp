#include <sd/core/SequenceDiagramSimulationCommand.hpp>

#include "backend/SimulationTexts.hpp"

namespace sd::core {

namespace {

/// The five command texts in value order, then the fallback; built when the library loads.
ustring const commandTexts[6] = {u"START", u"PAUSE", u"CONTINUE", u"STEP_FORWARD", u"STOP_SIM",
                                 u"INVALID SIM STATUS"};

} // namespace

ustring const& simulationCommandToString(SequenceDiagramSimulationCommand command) noexcept {
  return simulationText(commandTexts, command);
}

SequenceDiagramSimulationCommand stringToSimulationCommand(ustring const& text) noexcept {
  return static_cast<SequenceDiagramSimulationCommand>(simulationValue(commandTexts, text));
}

} // namespace sd::core
