// One undoable command of the host over both models of a diagram.
#pragma once

#include <sd/core/Export.hpp>

namespace sd::core {

/// The folded result of a command transaction's `commit` or `rollBack`.
enum CommandTransactionResult : int {
  /// Both model transactions did what was asked: a commit whose changes are kept (also a
  /// repeated one, or one that completes when transactions begun inside it close), a
  /// roll-back that undid the changes.
  CommandTransactionDone = 0,
  /// Both failed alike: a commit after a roll-back (also one that took the command along,
  /// such as a parent command's), whose changes are gone; a roll-back with nothing to undo
  /// (after a commit or a roll-back).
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
