#include <sd/core/SequenceDiagramSimulationStatus.hpp>

#include "backend/SimulationTexts.hpp"

namespace sd::core {

namespace {

/// The five status texts in value order, then the fallback; built when the library loads.
ustring const statusTexts[6] = {u"STOPPED", u"STOPPED_COMPILED", u"COMPILING", u"RUNNING", u"PAUSED",
                                u"INVALID SIM STATUS"};

} // namespace

ustring const& simulationStatusToString(SequenceDiagramSimulationStatus status) noexcept {
  return simulationText(statusTexts, status);
}

SequenceDiagramSimulationStatus stringToSimulationStatus(ustring const& text) noexcept {
  return static_cast<SequenceDiagramSimulationStatus>(simulationValue(statusTexts, text));
}

} // namespace sd::core
