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
/// level. A failed commit is reported as a warning. Uuids that name nothing, syntax
/// elements without a view twin and absent style names change nothing and raise nothing.
/// A styler must not outlive its diagram.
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
  Operations const* operations;
  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  qf::zero::Transaction syntaxTransaction;
  qf::zero::Transaction viewTransaction;
};

} // namespace sd::core
