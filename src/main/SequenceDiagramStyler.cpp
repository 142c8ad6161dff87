#include <sd/core/SequenceDiagramStyler.hpp>

#include "main/ModelHelpers.hpp"
#include "main/SequenceDiagramImpl.hpp"

#include <sd/core/Operations.hpp>

#include <qf/zero/Query.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>
#include <vksv/Diagnostics.hpp>

#include <vector>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

namespace {

/// The view element with that uuid, or a null handle (also for an element of the view
/// model that is not a view element, such as the diagram).
view::ViewElement findViewElement(qf::zero::Model const& viewModel, boost::uuids::uuid const& uuid) {
  return qf::zero::element_cast<view::ViewElement>(viewModel->findElement(uuid, 1));
}

void addStyle(view::ViewElement const& element, ustring const& style) {
  // A lookup that finds nothing gives a null handle, so styling an unknown uuid does nothing.
  if (element)
    element->getStylesMutable().insert(style);
}

void removeStyle(view::ViewElement const& element, ustring const& style) {
  if (element)
    element->getStylesMutable().erase(style);
}

/// Raises the change level as `Operations::updateModelChangeLevel` does, on the styler's
/// own model handles, so that it needs nothing of the diagram: the interaction's level
/// rises by one and the view diagram takes the same value. Models without them are left.
void raiseChangeLevel(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel) {
  std::vector<qf::zero::ModelElement> const syntaxTop = syntaxModel->getTopLevelElements();
  std::vector<qf::zero::ModelElement> const viewTop = viewModel->getTopLevelElements();
  if (syntaxTop.empty() || viewTop.empty())
    return;
  syntax::Interaction const interaction = qf::zero::element_cast<syntax::Interaction>(syntaxTop.front());
  view::Diagram const diagram = qf::zero::element_cast<view::Diagram>(viewTop.front());
  if (!interaction || !diagram)
    return;
  std::uint64_t const level = interaction->getChangeLevel() + 1;
  interaction->setChangeLevel(level);
  diagram->setChangeLevel(level);
}

} // namespace

SequenceDiagramStyler::SequenceDiagramStyler(Operations const*, qf::zero::Model const& syntax,
                                             qf::zero::Model const& view)
    : syntaxModel(syntax), viewModel(view), syntaxTransaction(syntaxModel->beginTransaction(false)),
      viewTransaction(viewModel->beginTransaction(false)) {}

SequenceDiagramStyler::~SequenceDiagramStyler() {
  try {
    qf::zero::WriteScope const syntaxScope(syntaxTransaction);
    qf::zero::WriteScope const viewScope(viewTransaction);
    if (syntaxTransaction.isOpen() && viewTransaction.isOpen()) // else the commit below refuses
      raiseChangeLevel(syntaxModel, viewModel);
  } catch (...) {
    vksvReportAsWarning(vksvCreateDiagnosticFromCatchClause());
  }
  try {
    commitEdit(syntaxTransaction, viewTransaction);
  } catch (...) {
    vksvReportAsWarning(vksvCreateDiagnosticFromCatchClause());
  }
}

// Every write goes into the styler's own view transaction, whatever was begun after it.

void SequenceDiagramStyler::addViewStyle(boost::uuids::uuid const& viewElement, ustring const& style) {
  qf::zero::WriteScope const scope(viewTransaction);
  addStyle(findViewElement(viewModel, viewElement), style);
}

void SequenceDiagramStyler::removeViewStyle(boost::uuids::uuid const& viewElement, ustring const& style) {
  qf::zero::WriteScope const scope(viewTransaction);
  removeStyle(findViewElement(viewModel, viewElement), style);
}

void SequenceDiagramStyler::addSyntaxStyle(boost::uuids::uuid const& syntaxElement, ustring const& style) {
  qf::zero::WriteScope const scope(viewTransaction);
  addStyle(findViewTwin(viewModel, syntaxElement), style);
}

void SequenceDiagramStyler::removeSyntaxStyle(boost::uuids::uuid const& syntaxElement, ustring const& style) {
  qf::zero::WriteScope const scope(viewTransaction);
  removeStyle(findViewTwin(viewModel, syntaxElement), style);
}

void SequenceDiagramStyler::removeAll(ustring const& style) {
  qf::zero::WriteScope const scope(viewTransaction);
  std::vector<view::ViewElement> const elements =
      qf::zero::query::Query<view::ViewElement>(viewModel, qf::zero::query::ClassMatch::WithSubclasses).all();
  for (view::ViewElement const& element : elements)
    removeStyle(element, style);
}

} // namespace sd::core
