/*
 * Three listeners that hook themselves to a model and run a check on each change report. Two of
 * them go through the report's created and modified lists, picking out the classes they care about
 * by cast, while the third ignores the report and asks the model for its top-level elements. Each
 * listener keeps its own handle to the model, which serves both the checks and the removal in its
 * destructor. The factory at the end builds the set for one diagram.
 */
#include "backend/AssertionListeners.hpp"

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;

namespace {

/// The backend elements among `elements`, in list order.
template <class Visit> void forEachBackendElement(std::vector<qf::zero::ModelElement> const& elements, Visit visit) {
  // The cast yields a null handle for an element of another class, so the condition both filters
  // and converts.
  for (qf::zero::ModelElement const& element : elements)
    if (syntax::BackendElement const backendElement = qf::zero::element_cast<syntax::BackendElement>(element))
      visit(backendElement);
}

void unregister(qf::zero::Model const& model, qf::zero::Listener* listener) {
  // Called from the destructor bodies, where the listener's `model` member is still alive; members
  // are destroyed only after the body ends. Without the removal the model would keep a pointer to
  // a destroyed listener.
  if (model)
    model->removeListener(listener);
}

} // namespace

// ---- BackendElementParentAssertionListener ------------------------------------------------

BackendElementParentAssertionListener::BackendElementParentAssertionListener(qf::zero::Model const& observed)
    : model(observed) {
  model->addShallowListener(this);
}

BackendElementParentAssertionListener::~BackendElementParentAssertionListener() { unregister(model, this); }

void BackendElementParentAssertionListener::modelChanged(qf::zero::ReportData const& report) {
  // The lambda discards the bool, so one failing element does not stop the walk over the rest.
  auto const check = [](syntax::BackendElement const& backendElement) { checkBackendElement(backendElement); };
  forEachBackendElement(report.getModified(), check);
  forEachBackendElement(report.getCreated(), check);
}

bool BackendElementParentAssertionListener::checkBackendElement(syntax::BackendElement const& backendElement) {
  // A backend element that belongs to nothing fails the check at once, before its class is tested.
  syntax::NamedElement const parent = backendElement->getSyntaxElement();
  if (!parent)
    return false;
  // `isKindOf` is asked once per permitted class and the first match ends the loop. A parent that
  // is a message fails the first two tests and passes on the third.
  for (qf::zero::meta::Class const* allowed : {&syntax::ConditionElement::metaClass(), &syntax::Lifeline::metaClass(),
                                               &syntax::Message::metaClass(), &syntax::MessageEnd::metaClass()})
    if (parent->isKindOf(*allowed))
      return true;
  return false;
}

// ---- DuplicateLifelineAssertionListener ---------------------------------------------------

DuplicateLifelineAssertionListener::DuplicateLifelineAssertionListener(qf::zero::Model const& observed)
    : model(observed) {
  model->addShallowListener(this);
}

DuplicateLifelineAssertionListener::~DuplicateLifelineAssertionListener() { unregister(model, this); }

void DuplicateLifelineAssertionListener::modelChanged(qf::zero::ReportData const& report) {
  checkLifelines(report.getCreated());
  checkLifelines(report.getModified());
  checkBackendElements(report.getCreated());
  checkBackendElements(report.getModified());
}

std::size_t DuplicateLifelineAssertionListener::checkLifelines(std::vector<qf::zero::ModelElement> const& elements) {
  std::size_t lifelines = 0;
  // Elements of other classes are passed over: a list of two lifelines and one message gives 2.
  for (qf::zero::ModelElement const& element : elements)
    if (qf::zero::element_cast<syntax::Lifeline>(element))
      ++lifelines;
  return lifelines;
}

void DuplicateLifelineAssertionListener::checkBackendElements(
    std::vector<qf::zero::ModelElement> const& elements) const {
  forEachBackendElement(elements,
                        [this](syntax::BackendElement const& backendElement) { checkBackendElement(backendElement); });
}

qf::zero::query::Query<syntax::BackendElement>
DuplicateLifelineAssertionListener::checkBackendElement(syntax::BackendElement const& backendElement) const {
  qf::zero::query::Query<syntax::BackendElement> sameElementId(model);
  // The ID is read from the element now and becomes the condition's value. The element carries
  // that ID itself, so a match on its own is no sign of a duplicate; a second one would be.
  sameElementId.where(*syntax::BackendElementImpl::p_elementID, qf::zero::Value(backendElement->getElementID()));
  return sameElementId;
}

// ---- DanglingModelElementAssertionListener ------------------------------------------------

DanglingModelElementAssertionListener::DanglingModelElementAssertionListener(qf::zero::Model const& observed)
    : model(observed) {
  model->addShallowListener(this);
}

DanglingModelElementAssertionListener::~DanglingModelElementAssertionListener() { unregister(model, this); }

// The whole model is looked at whatever changed, so the cost follows the model's top-level
// elements, not the size of the report.
void DanglingModelElementAssertionListener::modelChanged(qf::zero::ReportData const&) { checkTopLevelElements(); }

std::vector<qf::zero::ModelElement> DanglingModelElementAssertionListener::checkTopLevelElements() const {
  return model->getTopLevelElements();
}

// ---- createAssertionListeners -------------------------------------------------------------

std::vector<std::unique_ptr<qf::zero::Listener>> createAssertionListeners(qf::zero::Model const& syntaxModel,
                                                                          qf::zero::Model const& viewModel) {
  std::vector<std::unique_ptr<qf::zero::Listener>> listeners;
  // Matches the four additions below. Each listener lives on the heap behind its pointer, so the
  // address it registered stays valid even when the vector is moved.
  listeners.reserve(4);
  listeners.push_back(std::make_unique<BackendElementParentAssertionListener>(syntaxModel));
  listeners.push_back(std::make_unique<DuplicateLifelineAssertionListener>(syntaxModel));
  listeners.push_back(std::make_unique<DanglingModelElementAssertionListener>(syntaxModel));
  listeners.push_back(std::make_unique<DanglingModelElementAssertionListener>(viewModel));
  return listeners;
}

} // namespace sd::core
