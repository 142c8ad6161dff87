// One undoable command of the host over both models of a diagram.
#pragma once

#include <sd/core/Export.hpp>

namespace sd::core {

/// The folded result of a command transaction's `commit` or `rollBack`.
enum CommandTransactionResult : int {
  /// Both model transactions did what was asked.
  CommandTransactionDone = 0,
  /// Both failed alike.
  CommandTransactionFailed = 1,
  /// The two model transactions ended differently.
  CommandTransactionMixed = 2,
};

/// A pair of model transactions, committed or rolled back as one unit. Destroying it rolls
/// back whatever is still open.
class SD_CORE_API CommandTransaction {
public:
  virtual ~CommandTransaction();
  virtual CommandTransactionResult commit() = 0;
  virtual CommandTransactionResult rollBack() = 0;

protected:
  CommandTransaction() = default;
  CommandTransaction(CommandTransaction const&) = default;
  CommandTransaction& operator=(CommandTransaction const&) = default;
};

} // namespace sd::core
