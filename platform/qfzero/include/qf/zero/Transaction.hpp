// Transactions: every change to a model happens inside one.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Value.hpp>

#include <boost/optional.hpp>

#include <memory>

namespace qf::zero {

class ModelImpl;
struct TransactionState;

/// One transaction on one model, opened by `ModelImpl::beginTransaction`. Copies of a
/// `Transaction` share the same transaction; when the last copy is destroyed while the
/// transaction is still open, it is rolled back.
///
/// Nesting: a transaction begun while another is open on the same model is its child.
/// Writes go to the innermost open transaction. A child's commit hands its changes to the
/// parent; a child's roll-back undoes only its own changes. Change reports go to the
/// listeners when the outermost transaction commits: one report per outermost commit.
///
/// Results of `commit` and `rollBack`:
///   0  done: the changes were committed, or undone;
///   1  nothing to do: the transaction was already closed (committed or rolled back);
///      a committed transaction keeps its changes;
///   2  refused: `commit` of a transaction that still has an open child; nothing changed
///      and the transaction stays open.
///
/// Closing out of order: `commit` of a transaction with an open child is refused (2).
/// `rollBack` of a transaction with open children first rolls back those children
/// (innermost first), then itself, and gives 0; the children's own handles then give 1.
class QF_ZERO_API Transaction {
public:
  Transaction() noexcept;
  ~Transaction();
  Transaction(Transaction const&) noexcept;
  Transaction& operator=(Transaction const&) noexcept;
  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) noexcept;

  int commit(boost::optional<Value> const& value = boost::none);
  int rollBack();
  bool isOpen() const noexcept;
  /// True for a transaction begun with the command flag.
  bool isCommand() const noexcept;
  explicit operator bool() const noexcept { return static_cast<bool>(state_); }

private:
  friend class ModelImpl;
  explicit Transaction(std::shared_ptr<TransactionState> state) noexcept;
  std::shared_ptr<TransactionState> state_;
};

} // namespace qf::zero
