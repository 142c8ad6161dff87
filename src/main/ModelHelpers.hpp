// Small reads that several parts of the library share: the view twin of a syntax element
// and the backend id of a named element.
#pragma once

#include <sd/core/Types.hpp>

#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/uuid/uuid.hpp>

#include <vector>

namespace sd::core {

/// The view twin of a syntax element: the entry under its uuid in the `viewElements` map
/// of the view model's first top-level element (the root diagram). A null handle when the
/// view model holds no diagram or the map no such entry.
inline sequencediagram::lang::view::ViewElement findViewTwin(qf::zero::Model const& viewModel,
                                                             boost::uuids::uuid const& syntaxElement) {
  namespace view = sequencediagram::lang::view;
  std::vector<qf::zero::ModelElement> const topLevelElements = viewModel->getTopLevelElements();
  if (topLevelElements.empty())
    return view::ViewElement();
  view::Diagram const diagram = qf::zero::element_cast<view::Diagram>(topLevelElements.front());
  if (!diagram)
    return view::ViewElement();
  return diagram->getViewElements().find(syntaxElement);
}

/// The empty text that text results refer to when an element has none.
inline ustring const emptyText;

/// The backend id of a named element: the element ID of its first backend element, or the
/// empty text when it has none.
inline ustring const& backendIdOf(sequencediagram::lang::syntax::NamedElement const& element) {
  qf::zero::ElementList<sequencediagram::lang::syntax::BackendElement> const backendElements =
      element->getBackendElements();
  if (backendElements.empty())
    return emptyText;
  return backendElements[0]->getElementID();
}

} // namespace sd::core
