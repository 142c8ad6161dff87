// Simulation statuses that the application reports, with their fixed texts.
#pragma once

#include <sd/core/Export.hpp>

#include <string>

namespace sd::core {

/// The state of the simulation that runs a diagram.
enum SequenceDiagramSimulationStatus : int {
  STOPPED = 0,          ///< "STOPPED"
  STOPPED_COMPILED = 1, ///< "STOPPED_COMPILED"
  COMPILING = 2,        ///< "COMPILING"
  RUNNING = 3,          ///< "RUNNING"
  PAUSED = 4,           ///< "PAUSED"
};

/// The status's text; any value outside 0 to 4 gives "INVALID SIM STATUS". The reference
/// stays valid while the library is loaded. Never throws.
SD_CORE_API std::u16string const& simulationStatusToString(SequenceDiagramSimulationStatus status) noexcept;

/// The status whose text equals `text` exactly; a text that matches none gives STOPPED.
/// Never throws.
SD_CORE_API SequenceDiagramSimulationStatus stringToSimulationStatus(std::u16string const& text) noexcept;

} // namespace sd::core
