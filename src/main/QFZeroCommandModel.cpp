/*
 * Opens a transaction on each of the two models and hands the pair to one
 * QFZeroCommandTransaction, whose commit and rollBack act on both and reduce the two framework
 * results to a single one.
 */
#include "main/QFZeroCommandModel.hpp"

namespace sd::core {

QFZeroCommandModel::QFZeroCommandModel(qf::zero::Model const& syntax, qf::zero::Model const& view)
    : syntaxModel(syntax), viewModel(view) {}

QFZeroCommandModel::~QFZeroCommandModel() = default;

std::unique_ptr<CommandTransaction> QFZeroCommandModel::beginTransaction() {
  qf::zero::Transaction const syntaxTransaction = syntaxModel->beginTransaction(true);
  qf::zero::Transaction const viewTransaction = viewModel->beginTransaction(true);
  return std::make_unique<QFZeroCommandTransaction>(syntaxTransaction, viewTransaction);
}

QFZeroCommandTransaction::QFZeroCommandTransaction(qf::zero::Transaction const& syntax,
                                                   qf::zero::Transaction const& view)
    : syntaxTransaction(syntax), viewTransaction(view) {}

QFZeroCommandTransaction::~QFZeroCommandTransaction() {
  // A committed transaction is closed; rolling it back again leaves its changes in place.
  try {
    // An exception leaving a destructor would end the program through std::terminate, so both
    // calls sit inside the catch-all.
    syntaxTransaction.rollBack();
    viewTransaction.rollBack();
  } catch (...) {
  }
}

CommandTransactionResult QFZeroCommandTransaction::commit() {
  // The view commit is attempted whatever the syntax commit returns: s = 0 with v = 2 folds to
  // CommandTransactionMixed.
  int const s = syntaxTransaction.commit(boost::none);
  int const v = viewTransaction.commit(boost::none);
  return foldCommitResults(s, v);
}

CommandTransactionResult QFZeroCommandTransaction::rollBack() {
  // Unlike in commit, 0 does not count as done here: s = 1 with v = 0 folds to
  // CommandTransactionMixed.
  int const s = syntaxTransaction.rollBack();
  int const v = viewTransaction.rollBack();
  return foldRollBackResults(s, v);
}

} // namespace sd::core
