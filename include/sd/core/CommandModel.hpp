// Begins the host's undoable commands over both models of a diagram.
#pragma once

#include <sd/core/CommandTransaction.hpp>
#include <sd/core/Export.hpp>

#include <memory>

namespace sd::core {

/// Reached through `SequenceDiagram::getCommandModel`; nothing inside the library begins a
/// command transaction.
class SD_CORE_API CommandModel {
public:
  virtual ~CommandModel();
  /// A new, independent command transaction, open on both models.
  virtual std::unique_ptr<CommandTransaction> beginTransaction() = 0;

protected:
  CommandModel() = default;
  CommandModel(CommandModel const&) = default;
  CommandModel& operator=(CommandModel const&) = default;
};

} // namespace sd::core
