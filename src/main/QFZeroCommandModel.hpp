// The command model over the two models of one diagram.
#pragma once

#include <sd/core/CommandModel.hpp>
#include <sd/core/CommandTransaction.hpp>

#include <qf/zero/Model.hpp>
#include <qf/zero/Transaction.hpp>

#include <memory>

namespace sd::core {

/// Folds the framework results of the syntax (s) and view (v) commits, each 0 (committed,
/// or deferred until transactions begun inside it close), 1 (already committed) or 2
/// (rolled back, nothing kept; see qf/zero/Transaction.hpp): both in {0, 1} gives 0 (kept),
/// both 2 gives 1, anything else 2.
constexpr CommandTransactionResult foldCommitResults(int s, int v) noexcept {
  bool const sDone = s == 0 || s == 1;
  bool const vDone = v == 0 || v == 1;
  if (sDone && vDone)
    return CommandTransactionDone;
  if (s == 2 && v == 2)
    return CommandTransactionFailed;
  return CommandTransactionMixed;
}

/// Folds the results of the syntax (s) and view (v) roll-backs, each 1 (undone), 0 (nothing
/// to undo: already committed or rolled back) or 2 (refused, not given by the framework):
/// both 1 gives 0 (undone), both in {0, 2} gives 1, anything else 2.
constexpr CommandTransactionResult foldRollBackResults(int s, int v) noexcept {
  if (s == 1 && v == 1)
    return CommandTransactionDone;
  bool const sOther = s == 0 || s == 2;
  bool const vOther = v == 0 || v == 2;
  if (sOther && vOther)
    return CommandTransactionFailed;
  return CommandTransactionMixed;
}

/// Begins command transactions (the command flag set) on the syntax model, then on the
/// view model.
class QFZeroCommandModel : public CommandModel {
public:
  QFZeroCommandModel(qf::zero::Model const& syntax, qf::zero::Model const& view);
  ~QFZeroCommandModel() override;
  std::unique_ptr<CommandTransaction> beginTransaction() override;

private:
  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
};

/// Holds one transaction per model; destroying it rolls both back (syntax, then view),
/// whatever happened before.
class QFZeroCommandTransaction : public CommandTransaction {
public:
  QFZeroCommandTransaction(qf::zero::Transaction const& syntax, qf::zero::Transaction const& view);
  ~QFZeroCommandTransaction() override;
  CommandTransactionResult commit() override;
  CommandTransactionResult rollBack() override;

private:
  qf::zero::Transaction syntaxTransaction;
  qf::zero::Transaction viewTransaction;
};

} // namespace sd::core
