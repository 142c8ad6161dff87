/*
 * Copies style names from the backend onto the view side of lifelines that appear in the syntax
 * model. A change report's created list is filtered down to lifelines, the backend is asked for
 * the styles of each one, and the names go into the view element found for it. The lifeline's uuid
 * is the link between the two models.
 */
#include "backend/ApplyStylesFromBackendListener.hpp"

#include "main/ModelHelpers.hpp"
#include "main/SequenceDiagramImpl.hpp"

#include <sd/core/BackendInterface.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;


ApplyStylesFromBackendListener::ApplyStylesFromBackendListener(qf::zero::Model const& syntax,
                                                               qf::zero::Model const& view,
                                                               SequenceDiagramImpl* diagram)
    : syntaxModel(syntax), viewModel(view), owner(diagram) {
  syntaxModel->addShallowListener(this);
}

ApplyStylesFromBackendListener::~ApplyStylesFromBackendListener() {
  if (syntaxModel)
    syntaxModel->removeListener(this);
}

void ApplyStylesFromBackendListener::modelChanged(qf::zero::ReportData const& report) {
  applyStylesToCreatedLifelines(report.getCreated());
}

void ApplyStylesFromBackendListener::applyStylesToCreatedLifelines(
    std::vector<qf::zero::ModelElement> const& created) const {
  for (qf::zero::ModelElement const& element : created) {
    syntax::Lifeline const lifeline = qf::zero::element_cast<syntax::Lifeline>(element);
    if (lifeline.isNull())
      continue;
    std::vector<ustring> const styles =
        owner->getBackendInterface()->getStylesForElement(owner->getBackendRootUri(), backendIdOf(lifeline));
    // The view element has to be there already when the syntax report arrives. A lifeline without
    // one is skipped and not picked up later, since modified elements are not looked at.
    view::ViewElement const twin = findViewTwin(viewModel, lifeline.getUuid());
    if (!twin)
      continue;
    // Insertion only adds names; styles already on the view element are not cleared first.
    for (ustring const& style : styles)
      twin->getStylesMutable().insert(style);
  }
}

} // namespace sd::core
