// Transactions: every change to a model happens inside one.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Value.hpp>

#include <boost/optional.hpp>

#include <cstddef>
#include <memory>

namespace qf::zero {

class ModelImpl;
struct TransactionState;

/// One transaction on one model, opened by `ModelImpl::beginTransaction`. Copies of a
/// `Transaction` share the same transaction; when the last copy is destroyed while the
/// transaction is still open, it is rolled back.
///
/// Nesting. A transaction begun while others are open on the same model is the child of
/// the innermost one. A child's commit hands its changes to its parent; change reports go
/// to the listeners when the outermost transaction completes its commit: one report per
/// outermost commit.
///
/// Independent transactions on one model (two stylers, a styler and a command of the
/// host, a command begun inside `modify`) are closed in whatever order their owners end:
///   - Writes go into the innermost open transaction, unless the writer made its own
///     transaction current with a `WriteScope` (a styler does while it writes): then they
///     go into that one, however many transactions were begun after it.
///   - `commit` of a transaction that still has open children is deferred: the call gives
///     0, the transaction stops taking writes (it is pending), and its commit completes
///     when its last child closes (committed or rolled back). Its changes are kept.
///   - `rollBack` undoes the transaction's own writes and rolls back its open children
///     (and what they committed into it). Writes that a transaction below it made through
///     a `WriteScope` while it was open are kept when they only set attributes of elements
///     that the roll-back neither creates, destroys nor moves; such a write that depends
///     on the undone structure (it styles an element the roll-back takes away) is undone
///     with it.
///
/// Results of `commit`:
///   0  committed (or, with open children, deferred until they close);
///   1  nothing to do: already committed (or pending); its changes are kept;
///   2  refused: the transaction was rolled back (also by a parent's roll-back), so
///      nothing of it is kept.
/// Results of `rollBack`:
///   1  rolled back: its changes were undone;
///   0  nothing to roll back: already committed, pending, or rolled back, or a null handle;
///   2  refused; this framework does not refuse a roll-back, callers treat it as a failure.
/// So a host that folds both results of a pair (see the command model) reads 0 and 1 from
/// `commit` as kept, 1 from `rollBack` as undone.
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
  friend class WriteScope;
  explicit Transaction(std::shared_ptr<TransactionState> state) noexcept;
  std::shared_ptr<TransactionState> state_;
};

/// While it lives, the writes to the model of `transaction` go into `transaction` rather
/// than into the innermost open transaction, as long as no transaction is begun inside the
/// scope (the writes then go into that newer one, as usual). Writes are refused with
/// "NoActiveTransaction" while `transaction` is not open. Scopes nest; a null
/// `transaction` changes nothing.
class QF_ZERO_API WriteScope {
public:
  explicit WriteScope(Transaction const& transaction);
  ~WriteScope();
  WriteScope(WriteScope const&) = delete;
  WriteScope& operator=(WriteScope const&) = delete;

private:
  Transaction transaction_;
  TransactionState* previousTarget_ = nullptr;
  TransactionState* previousTop_ = nullptr;
  std::size_t previousDepth_ = 0;
};

} // namespace qf::zero
