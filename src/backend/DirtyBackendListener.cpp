/*
 * Filters the change reports of two models and turns each relevant one into a `setDirty` call on
 * the backend. Both models deliver to the same `modelChanged`, which does not tell them apart. The
 * root URI passed along is the one stored in the listener, so `setBackendRootUri` has to be called
 * when it changes, or later calls carry the old one.
 */
#include "backend/DirtyBackendListener.hpp"

#include <sd/core/BackendInterface.hpp>

#include <qf/zero/Meta.hpp>

namespace sd::core {

namespace {

bool containsModelElement(std::vector<qf::zero::ModelElement> const& elements) {
  for (qf::zero::ModelElement const& element : elements)
    if (!element.isNull() && element->isKindOf(qf::zero::ModelElement::metaClass()))
      return true;
  return false;
}

} // namespace

DirtyBackendListener::DirtyBackendListener(ustring const& rootUri, BackendInterface const* backendInterface,
                                           qf::zero::Model const& syntax, qf::zero::Model const& view)
    : backend(backendInterface), syntaxModel(syntax), viewModel(view), backendRootUri(rootUri) {
  syntaxModel->addShallowListener(this);
  viewModel->addShallowListener(this);
}

DirtyBackendListener::~DirtyBackendListener() {
  if (syntaxModel)
    syntaxModel->removeListener(this);
  if (viewModel)
    viewModel->removeListener(this);
}

void DirtyBackendListener::setBackendRootUri(ustring const& uri) { backendRootUri = uri; }

void DirtyBackendListener::modelChanged(qf::zero::ReportData const& report) {
  if (hasRelevantChanges(report))
    notifyBackend();
}

bool DirtyBackendListener::hasRelevantChanges(qf::zero::ReportData const& report) {
  if (containsModelElement(report.getCreated()) || containsModelElement(report.getDeleted()))
    return true;
  // Reached only when nothing was created or deleted. One clear flag settles it: changed
  // properties flagged true, true, false give true, while true, true give false.
  for (qf::zero::ModelElement const& element : report.getModified()) {
    if (element.isNull() || !element->isKindOf(qf::zero::ModelElement::metaClass()))
      continue;
    for (qf::zero::meta::Property const* property : report.getChangedProperties(element))
      if (!property->getFlag())
        return true;
  }
  return false;
}

void DirtyBackendListener::notifyBackend() const { backend->setDirty(backendRootUri); }

} // namespace sd::core
