// Simulation commands that a caller sends through a diagram, with their fixed texts.
#pragma once

#include <sd/core/Export.hpp>

#include <string>

namespace sd::core {

/// A command for the simulation that runs a diagram.
enum SequenceDiagramSimulationCommand : int {
  START = 0,        ///< "START"
  PAUSE = 1,        ///< "PAUSE"
  CONTINUE = 2,     ///< "CONTINUE"; the backend also receives it in place of STEP_FORWARD
  STEP_FORWARD = 3, ///< "STEP_FORWARD": run to the next visited or invalid message, then pause
  STOP_SIM = 4,     ///< "STOP_SIM"
};

/// The command's text; any value outside 0 to 4 gives "INVALID SIM STATUS". The reference
/// stays valid while the library is loaded. Never throws.
SD_CORE_API std::u16string const& simulationCommandToString(SequenceDiagramSimulationCommand command) noexcept;

/// The command whose text equals `text` exactly (case-sensitive, no trimming); a text that
/// matches none gives START. Never throws.
SD_CORE_API SequenceDiagramSimulationCommand stringToSimulationCommand(std::u16string const& text) noexcept;

} // namespace sd::core
