// Adds and removes named styles on the view elements of one diagram, in a styling pass of
// its own.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/Types.hpp>

#include <qf/zero/Model.hpp>
#include <qf/zero/Transaction.hpp>

#include <boost/uuid/uuid.hpp>

namespace sd::core {

class Operations;

/// Holds its own pair of transactions (syntax, then view), begun when it is made; its
/// changes are committed when it is destroyed, which also raises the diagram's change
/// level. Uuids that name nothing, syntax elements without a view twin and absent style
/// names change nothing and raise nothing.
///
/// Every write of a styler goes into its own transactions, also while transactions begun
/// after it are open (a command of the host, a `modify`, another styler): a roll-back of
/// those leaves the styler's changes standing, and destroying the styler while they are
/// open defers its commit until they close, so stylers may be destroyed in any order. A
/// styler made inside a transaction commits into it, so its changes go with it. A commit
/// that cannot be made (the transactions were rolled back by one begun before the styler)
/// or that fails is reported as a warning ("sequencediagram:Command"
/// "TransactionCommitRefused" for the first); the destructor lets nothing out.
///
/// The styler keeps its own handles of both models and uses the `Operations` object only
/// while it is being made, so it may be destroyed after its diagram.
class SD_CORE_API SequenceDiagramStyler {
public:
  SequenceDiagramStyler(Operations const* operations, qf::zero::Model const& syntaxModel,
                        qf::zero::Model const& viewModel);
  ~SequenceDiagramStyler();
  SequenceDiagramStyler(SequenceDiagramStyler const&) = delete;
  SequenceDiagramStyler& operator=(SequenceDiagramStyler const&) = delete;

  /// On the view element with that uuid.
  void addViewStyle(boost::uuids::uuid const& viewElement, ustring const& style);
  void removeViewStyle(boost::uuids::uuid const& viewElement, ustring const& style);
  /// On the view twin of the syntax element with that uuid.
  void addSyntaxStyle(boost::uuids::uuid const& syntaxElement, ustring const& style);
  void removeSyntaxStyle(boost::uuids::uuid const& syntaxElement, ustring const& style);
  /// From every view element of the view model.
  void removeAll(ustring const& style);

private:
  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  qf::zero::Transaction syntaxTransaction;
  qf::zero::Transaction viewTransaction;
};

} // namespace sd::core
