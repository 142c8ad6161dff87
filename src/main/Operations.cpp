#include <sd/core/Operations.hpp>

#include "layout/SequenceDiagramLayout.hpp"
#include "main/CommandErrors.hpp"
#include "main/OperationsLookups.hpp"

#include <foundation/core/diag/terminate.hpp>
#include <qf/zero/Visitor.hpp>

#include <algorithm>
#include <utility>
#include <vector>

// Message ids of catalog "sequencediagram:Command" raised by the edit operations (the
// wording lives in the host's catalog; catalog, key and arguments are fixed):
//
//   InvalidModelElement                          a uuid names no element of the model
//       searched, or one of another class than the operation needs, or a related element
//       that the operation needs is missing (every typed lookup, getViewLifeline, the
//       Getter, FinderUtils::throwInvalidElementException, ...), or an anchor, an `after`
//       or a list of moved fragments that would break a chain (createMessage,
//       createCompositeFragment, moveFragments, moveLifelines)
//   NamedElementTypeDoesNotSupportBackendID      Getter: backend id of an unsupported class
//   NamedElementTypeDoesNotSupportCoveredLifeline  Getter: covered lifeline of a non-end
//   OperandTypeDoesNotSupportGuardCondition      guard condition of an operand info other
//                                                than alt, opt or loop
//   DirectMessageBetweenAncestorAndDescendant    createMessage
//   CompositeFragmentTypeMustHaveOneOperand      createOperand
//   InvalidLoopBoundSpecification                setLoopBounds
//   DuplicateLifelineError (one UTF-16 argument) addLifeline
//   DeleteUnsupportedElement                     deleteElements
//   RestoreConflict                              restoreDeletedElements: the chain places
//                                                of the deleted elements have changed
//
// Only DuplicateLifelineError carries an argument. The framework's own ids ("qf0:messages",
// "qf0:query") pass through unchanged; among them "ContainmentCycle" from moveLifelines and
// moveFragments, for a lifeline or a composite fragment moved into its own subtree.

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using sd::core::raiseInvalidModelElement;

/// The model's first top-level element of class T. A model without one breaks the
/// diagram's content invariant: the assertion facility hears of it, and when it lets
/// execution go on the lookup raises "InvalidModelElement" instead of handing out a
/// missing element.
template <class T> T getSingleTopLevelElement(qf::zero::Model const& model) {
  if (!FL_DIAG_CHECK(model, "main/Operations", 84))
    raiseInvalidModelElement();
  std::vector<qf::zero::ModelElement> const topLevelElements = model->getTopLevelElements();
  if (!FL_DIAG_CHECK(topLevelElements.size() > 0, "main/Operations", 91))
    raiseInvalidModelElement();
  auto const itr = std::find_if(topLevelElements.begin(), topLevelElements.end(),
                                [](qf::zero::ModelElement const& e) { return e->isKindOf(T::metaClass()); });
  if (!FL_DIAG_CHECK(itr != topLevelElements.end(), "main/Operations", 95))
    raiseInvalidModelElement();
  return qf::zero::element_cast<T>(*itr);
}

/// Gives an operand the operand info that matches the kind of its composite fragment.
class CreateOperandInfoVisitor : public qf::zero::Visitor<void> {
public:
  CreateOperandInfoVisitor(qf::zero::Model const& model, syntax::Operand const& receiver)
      : syntaxModel(model), operand(receiver) {
    registerHandler(syntax::InteractionReference::metaClass(), bind(&CreateOperandInfoVisitor::ignore));
    registerInfo<syntax::RootCompositeFragment, syntax::RootOperandInfo>();
    registerInfo<syntax::SeqCompositeFragment, syntax::SeqOperandInfo>();
    registerInfo<syntax::AltCompositeFragment, syntax::AltOperandInfo>();
    registerInfo<syntax::OptCompositeFragment, syntax::OptOperandInfo>();
    registerInfo<syntax::BreakCompositeFragment, syntax::BreakOperandInfo>();
    registerInfo<syntax::ParCompositeFragment, syntax::ParOperandInfo>();
    registerInfo<syntax::StrictCompositeFragment, syntax::StrictOperandInfo>();
    registerInfo<syntax::LoopCompositeFragment, syntax::LoopOperandInfo>();
    registerInfo<syntax::CriticalCompositeFragment, syntax::CriticalOperandInfo>();
    registerInfo<syntax::NegCompositeFragment, syntax::NegOperandInfo>();
    registerInfo<syntax::AssertCompositeFragment, syntax::AssertOperandInfo>();
    registerInfo<syntax::IgnoreCompositeFragment, syntax::IgnoreOperandInfo>();
    registerInfo<syntax::ConsiderCompositeFragment, syntax::ConsiderOperandInfo>();
    registerHandler(qf::zero::ModelElement::metaClass(), bind(&CreateOperandInfoVisitor::ignore));
  }
  ~CreateOperandInfoVisitor() override = default;

private:
  using HandlerFunction = void (*)(CreateOperandInfoVisitor&, qf::zero::ModelElement const&);

  Handler bind(HandlerFunction function) {
    return [this, function](qf::zero::ModelElement const& element) { function(*this, element); };
  }
  template <class Fragment, class Info> void registerInfo() {
    registerHandler(Fragment::metaClass(), bind(&CreateOperandInfoVisitor::createInfo<Info>));
  }

  static void ignore(CreateOperandInfoVisitor&, qf::zero::ModelElement const&) {}
  template <class Info> static void createInfo(CreateOperandInfoVisitor& visitor, qf::zero::ModelElement const&) {
    visitor.operand->setOperandInfo(Info::create(visitor.syntaxModel, boost::uuids::uuid()));
  }

  qf::zero::Model syntaxModel;
  syntax::Operand operand;
};

} // namespace

namespace sd::core {

Operations::Operations(qf::zero::Model syntax, qf::zero::Model view)
    : syntaxModel(std::move(syntax)), viewModel(std::move(view)) {}

Operations::~Operations() = default;

syntax::Interaction const& Operations::getInteraction() const {
  if (!interaction)
    interaction = getSingleTopLevelElement<syntax::Interaction>(syntaxModel);
  return interaction;
}

view::Diagram const& Operations::getRootDiagram() const {
  if (!rootDiagram)
    rootDiagram = getSingleTopLevelElement<view::Diagram>(viewModel);
  return rootDiagram;
}

void Operations::keepViewInSync(bool on) {
  if (on == viewInSync)
    return;
  viewInSync = on;
  syncView();
}

void Operations::syncView() const {
  if (!viewInSync)
    return;
  view::Diagram const diagram = getRootDiagram();
  syntax::Interaction const root = getInteraction();
  SequenceDiagramLayout::getInstance().layout(this, viewModel, root, diagram);
}

void Operations::forceFullLayout() const {
  view::Diagram const diagram = getRootDiagram();
  syntax::Interaction const root = getInteraction();
  SequenceDiagramLayout::getInstance().forceFullLayout(this, viewModel, root, diagram);
}

void Operations::updateModelChangeLevel() const {
  std::uint64_t const level = getInteraction()->getChangeLevel() + 1;
  getInteraction()->setChangeLevel(level);
  getRootDiagram()->setChangeLevel(level);
}

view::Lifeline Operations::getViewLifeline(view::Diagram const& diagram,
                                           qf::zero::ModelElement const& syntaxLifeline) const {
  if (!diagram || syntaxLifeline.isNull())
    raiseInvalidModelElement();
  view::Lifeline const twin =
      qf::zero::element_cast<view::Lifeline>(diagram->getViewElements().find(syntaxLifeline.getUuid()));
  if (!twin)
    raiseInvalidModelElement();
  return twin;
}

void Operations::createOperandInfo(syntax::Operand const& operand) const {
  // An operand keeps the info it has, with its guard: replacing it would either leave the
  // old one loose in the model or destroy a condition the caller did not name.
  if (operand->hasOperandInfo())
    return;
  CreateOperandInfoVisitor visitor(syntaxModel, operand);
  syntax::CompositeFragment const parent = operand->getParent();
  if (!parent)
    return;
  visitor.visit(parent);
}

} // namespace sd::core
