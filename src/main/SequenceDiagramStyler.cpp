/*
 * Edits the style sets of view elements inside one transaction per model, both held open for the
 * lifetime of the styler object. The add and remove calls look up an element by uuid and change
 * its styles. Nothing is committed until the destructor runs, so a caller must let the styler die
 * before expecting the changes to be committed.
 */
#include <sd/core/SequenceDiagramStyler.hpp>

#include "main/ModelHelpers.hpp"

#include <sd/core/Operations.hpp>

#include <qf/zero/Query.hpp>
#include <sequencediagram/lang/view/View.hpp>
#include <vksv/Diagnostics.hpp>

#include <vector>

namespace sd::core {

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

} // namespace

// The transactions are begun through the member handles, so both models must be declared before
// them in the class.
SequenceDiagramStyler::SequenceDiagramStyler(Operations const* diagramOperations, qf::zero::Model const& syntax,
                                             qf::zero::Model const& view)
    : operations(diagramOperations), syntaxModel(syntax), viewModel(view),
      syntaxTransaction(syntaxModel->beginTransaction(false)), viewTransaction(viewModel->beginTransaction(false)) {}

SequenceDiagramStyler::~SequenceDiagramStyler() {
  // This step has its own try block, so if it fails the styles are still committed below. Nothing
  // may escape, since an exception leaving a destructor ends the program.
  try {
    operations->updateModelChangeLevel();
  } catch (...) {
    vksvReportAsWarning(vksvCreateDiagnosticFromCatchClause());
  }
  try {
    // If this commit throws, the view commit is skipped.
    syntaxTransaction.commit(boost::none);
    viewTransaction.commit(boost::none);
  } catch (...) {
    vksvReportAsWarning(vksvCreateDiagnosticFromCatchClause());
  }
}

void SequenceDiagramStyler::addViewStyle(boost::uuids::uuid const& viewElement, ustring const& style) {
  addStyle(findViewElement(viewModel, viewElement), style);
}

void SequenceDiagramStyler::removeViewStyle(boost::uuids::uuid const& viewElement, ustring const& style) {
  removeStyle(findViewElement(viewModel, viewElement), style);
}

void SequenceDiagramStyler::addSyntaxStyle(boost::uuids::uuid const& syntaxElement, ustring const& style) {
  // Takes a syntax element's uuid, but the style goes on its view twin; the syntax element itself
  // is not changed.
  addStyle(findViewTwin(viewModel, syntaxElement), style);
}

void SequenceDiagramStyler::removeSyntaxStyle(boost::uuids::uuid const& syntaxElement, ustring const& style) {
  removeStyle(findViewTwin(viewModel, syntaxElement), style);
}

void SequenceDiagramStyler::removeAll(ustring const& style) {
  // Collects the elements first, subclasses of ViewElement included, so the loop edits styles
  // without a running query.
  std::vector<view::ViewElement> const elements =
      qf::zero::query::Query<view::ViewElement>(viewModel, qf::zero::query::ClassMatch::WithSubclasses).all();
  for (view::ViewElement const& element : elements)
    removeStyle(element, style);
}

} // namespace sd::core
