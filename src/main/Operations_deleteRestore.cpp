// Deleting elements from both models of a diagram, with a snapshot from which the deletion
// can be undone, and restoring from that snapshot.
//
// The deletion first settles the whole set of elements to remove (the named ones, what
// cannot stay without them and the view twins of every removed syntax element), refuses the
// kinds that may never go, records where each element sits in its parent, writes the JSON
// snapshot, takes fragments and view lifelines out of their chains and only then destroys
// anything. Every refusal comes before the first change.
//
// The restore parses the snapshot back under the recorded uuids (the chains' `previous` and
// `next` links come back with the parsed elements) and puts each element that sat in a
// collection back into it. The snapshot holds the links that the elements had when they
// were deleted; before anything is parsed for good, the restore makes sure that their old
// neighbours still stand next to each other in the same place (see "the chain places of a
// restore" below), and refuses with "RestoreConflict" when they do not.
#include <sd/core/Operations.hpp>

#include "main/CommandErrors.hpp"
#include "main/OperationsLookups.hpp"
#include "main/RestoreDeletedElementsInfoImpl.hpp"

#include <foundation/core/diag/terminate.hpp>
#include <qf/zero/Query.hpp>
#include <qf/zero/Visitor.hpp>
#include <qf/zero/io/Serialization.hpp>

#include <boost/uuid/nil_generator.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sd::core {

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using qf::zero::ModelElement;
using qf::zero::ModelElementImpl;
using Uuid = boost::uuids::uuid;

/// Element handles hashed by the element they refer to (handles compare by identity).
struct ElementHash {
  std::size_t operator()(ModelElement const& element) const noexcept {
    return std::hash<ModelElementImpl const*>()(element.get());
  }
};
using ElementSet = std::unordered_set<ModelElement, ElementHash>;

// ---- lookups ------------------------------------------------------------------------------

/// The valid element with that uuid in `model`, or "InvalidModelElement".
ModelElement findElementOrThrow(qf::zero::Model const& model, Uuid const& uuid) {
  ModelElement found = model->findElement(uuid, 1);
  if (!found)
    raiseInvalidModelElement();
  return found;
}

syntax::CompositeFragment findCompositeFragmentOrThrow(Operations const& operations, Uuid const& uuid) {
  return operations.getElementOrThrow<syntax::CompositeFragment>(uuid);
}

syntax::Operand findOperandOrThrow(Operations const& operations, Uuid const& uuid) {
  return operations.getElementOrThrow<syntax::Operand>(uuid);
}

/// The message that `end` starts or ends.
syntax::Message messageOf(syntax::MessageEnd const& end) {
  return end->hasStartMessage() ? end->getStartMessage() : end->getEndMessage();
}

[[noreturn]] void throwDeleteUnsupportedElement() {
  raiseCommandError(commandKeys::DeleteUnsupportedElement);
}

/// A visitor whose handlers are member functions of `Derived`, each taking the element as a
/// handle of the class it is registered for.
template <class Derived, class R> class MemberVisitor : public qf::zero::Visitor<R> {
protected:
  template <class T> void on(R (Derived::*handler)(T const&)) {
    Derived* self = static_cast<Derived*>(this);
    this->registerHandler(T::metaClass(), [self, handler](ModelElement const& element) {
      return (self->*handler)(T(static_cast<typename T::Impl*>(element.get())));
    });
  }
};

// ---- restorers ------------------------------------------------------------------------------

/// A syntax lifeline: back into its parent lifeline's `children`, or into the interaction's
/// `ownedLifelines` when it had no parent, at the position it had there. Its parent must be
/// back first.
class SyntaxLifelineParentRestorer final : public ElementParentRestorer {
public:
  SyntaxLifelineParentRestorer(Uuid const& element, Uuid const& parentLifeline, std::size_t position)
      : ElementParentRestorer(element, parentLifeline, position), parentLifelineUuid(parentLifeline) {}

  void restore(Operations const& operations, qf::zero::Model const&, syntax::Interaction const& interaction,
               view::Diagram const&) const override {
    auto const lifeline = operations.getElementOrThrow<syntax::Lifeline>(getElementUuid());
    if (parentLifelineUuid.is_nil()) {
      interaction->getOwnedLifelinesMutable().insert(getElementPosition(), lifeline);
      return;
    }
    operations.getElementOrThrow<syntax::Lifeline>(parentLifelineUuid)
        ->getChildrenMutable()
        .insert(getElementPosition(), lifeline);
  }

private:
  Uuid parentLifelineUuid;
};

/// A view element (view lifelines included): registered again in the root diagram's
/// `viewElements` under its syntax element's uuid. The framework's map insert leaves an
/// element that holds its key already as it is and refuses a key that another element holds
/// ("UniquenessConstraint").
class ViewElementParentRestorer final : public ElementParentRestorer {
public:
  explicit ViewElementParentRestorer(Uuid const& element)
      : ElementParentRestorer(element, boost::uuids::nil_uuid()) {}

  void restore(Operations const&, qf::zero::Model const& viewModel, syntax::Interaction const&,
               view::Diagram const& rootDiagram) const override {
    auto const element =
        qf::zero::element_cast<view::ViewElement>(findElementOrThrow(viewModel, getElementUuid()));
    if (!element)
      raiseInvalidModelElement();
    rootDiagram->getViewElementsMutable().insert(element, 0);
  }
};

/// An element that an operand holds in an unordered collection: back into that collection
/// of its recorded operand, at the position it had there (an element that is back in it
/// already stays where it is).
template <class Element, qf::zero::ElementList<Element> (syntax::OperandImpl::*collection)()>
class OperandMemberParentRestorer final : public ElementParentRestorer {
public:
  OperandMemberParentRestorer(Uuid const& element, Uuid const& parentOperand, std::size_t position)
      : ElementParentRestorer(element, boost::uuids::nil_uuid(), position), parentOperandUuid(parentOperand) {
  }

  void restore(Operations const& operations, qf::zero::Model const&, syntax::Interaction const&,
               view::Diagram const&) const override {
    auto const element = operations.getElementOrThrow<Element>(getElementUuid());
    (findOperandOrThrow(operations, parentOperandUuid).get()->*collection)().insert(getElementPosition(),
                                                                                    element);
  }

private:
  Uuid parentOperandUuid;
};

/// A message: back into the `messages` of the operand that held it.
using SyntaxMessageParentRestorer =
    OperandMemberParentRestorer<syntax::Message, &syntax::OperandImpl::getMessagesMutable>;
/// A composite fragment: back into its operand's `compositeFragments`.
using SyntaxCompositeFragmentParentRestorer =
    OperandMemberParentRestorer<syntax::CompositeFragment,
                                &syntax::OperandImpl::getCompositeFragmentsMutable>;

/// An operand: back into its fragment's ordered `operands`, first when it stood first, else
/// directly behind the operand that stood before it, which must be back first. The operand
/// that stood behind it must stand there still (or be one of the same restore, which checks
/// its own place in turn), else "RestoreConflict": the siblings have been changed since.
class SyntaxOperandParentRestorer final : public ElementParentRestorer {
public:
  SyntaxOperandParentRestorer(Uuid const& element, Uuid const& parentCompositeFragment,
                              Uuid const& previousOperand, Uuid const& nextOperand)
      : ElementParentRestorer(element, previousOperand), parentCompositeFragmentUuid(parentCompositeFragment),
        previousOperandUuid(previousOperand), nextOperandUuid(nextOperand) {}

  void restore(Operations const& operations, qf::zero::Model const&, syntax::Interaction const&,
               view::Diagram const&) const override {
    auto const operand = findOperandOrThrow(operations, getElementUuid());
    auto operands =
        findCompositeFragmentOrThrow(operations, parentCompositeFragmentUuid)->getOperandsMutable();
    std::size_t position = 0;
    if (!previousOperandUuid.is_nil()) {
      // A previous operand that stands in no place of this fragment gives no place to go to.
      std::size_t const previous = operands.indexOf(findOperandOrThrow(operations, previousOperandUuid));
      if (previous == operands.size())
        raiseInvalidModelElement();
      position = previous + 1;
    }
    bool const backInsideItsFragment = operands.contains(operand);
    if (!backInsideItsFragment && !nextStandsAt(operations, operands, position))
      raiseCommandError(commandKeys::RestoreConflict);
    operands.insert(position, operand);
  }

private:
  bool nextStandsAt(Operations const& operations, qf::zero::ElementList<syntax::Operand> const& operands,
                    std::size_t position) const {
    if (nextOperandUuid.is_nil())
      return position == operands.size();
    auto const next =
        qf::zero::element_cast<syntax::Operand>(operations.getSyntaxModel()->findElement(nextOperandUuid, 1));
    if (!next)
      return false;
    bool const awaitsItsOwnRestore = !next->getParent();
    return awaitsItsOwnRestore || (position < operands.size() && operands[position] == next);
  }

  Uuid parentCompositeFragmentUuid;
  Uuid previousOperandUuid;
  Uuid nextOperandUuid;
};

// ---- visitors of the deletion -----------------------------------------------------------------

/// Grows a set of syntax elements by everything that cannot stay without its members. Each
/// element is visited once, after it first entered the set; what it adds waits on a stack of
/// its own and is visited before the next original member (depth first), so one pass over
/// the original members yields the whole closure, with no recursion however deep the
/// nesting.
class AddDependentAndChildrenElementsVisitor final
    : public MemberVisitor<AddDependentAndChildrenElementsVisitor, void> {
public:
  AddDependentAndChildrenElementsVisitor(qf::zero::Model model, ElementSet* elementSet)
      : syntaxModel(std::move(model)), elements(elementSet) {
    on(&AddDependentAndChildrenElementsVisitor::addLifelineDependents);
    on(&AddDependentAndChildrenElementsVisitor::addMessageDependents);
    on(&AddDependentAndChildrenElementsVisitor::addDefinitionDependents);
    on(&AddDependentAndChildrenElementsVisitor::addMessageEndDependents);
    on(&AddDependentAndChildrenElementsVisitor::addCompositeFragmentDependents);
    on(&AddDependentAndChildrenElementsVisitor::addOperandDependents);
    on(&AddDependentAndChildrenElementsVisitor::addOperandInfoDependents);
    on(&AddDependentAndChildrenElementsVisitor::addHeadFragmentDependents);
    on(&AddDependentAndChildrenElementsVisitor::addTailFragmentDependents);
  }
  ~AddDependentAndChildrenElementsVisitor() override = default;

  /// Visits each of `members` and everything that the visits add.
  void closeOver(ElementSet const& members) {
    for (ModelElement const& member : members) {
      visit(member);
      while (!pending.empty()) {
        ModelElement const next = std::move(pending.back());
        pending.pop_back();
        visit(next);
      }
    }
  }

private:
  /// Inserts `element` (when it exists); one that was not in the set yet is visited later.
  void addElement(ModelElement const& element) {
    if (element && elements->insert(element).second)
      pending.push_back(element);
  }

  void addLifelineDependents(syntax::Lifeline const& lifeline) {
    for (syntax::Lifeline const& child : lifeline->getChildren())
      addElement(child);
    std::vector<syntax::MessageEvent> const events =
        qf::zero::query::Query<syntax::MessageEvent>(syntaxModel)
            .where(*syntax::MessageEventImpl::p_coveredLifeline, lifeline)
            .all();
    for (syntax::MessageEvent const& event : events)
      addElement(messageOf(event));
  }
  void addMessageDependents(syntax::Message const& message) {
    addElement(message->getStart());
    addElement(message->getEnd());
    addElement(message->getDefinition());
  }
  void addDefinitionDependents(syntax::MessageDefinition const& definition) {
    addElement(definition->getMessage());
  }
  void addMessageEndDependents(syntax::MessageEnd const& end) { addElement(messageOf(end)); }
  void addCompositeFragmentDependents(syntax::CompositeFragment const& fragment) {
    for (syntax::Operand const& operand : fragment->getOperands())
      addElement(operand);
  }
  void addOperandDependents(syntax::Operand const& operand) {
    // A chain never holds more fragments than the model has elements; the bound keeps a
    // looping chain from being walked forever.
    std::size_t steps = syntaxModel->size();
    for (syntax::Fragment fragment = operand->getHeadFragment(); fragment && steps-- > 0;
         fragment = fragment->getNext())
      addElement(fragment);
    // What the operand holds goes with it even where its chain does not reach it (a message
    // whose ends both lie in another operand's chain), so that its ends leave their chains.
    for (syntax::Message const& message : operand->getMessages())
      addElement(message);
    for (syntax::CompositeFragment const& fragment : operand->getCompositeFragments())
      addElement(fragment);
    addElement(operand->getOperandInfo());
    syntax::CompositeFragment const parent = operand->getParent();
    if (!parent)
      return;
    for (syntax::Operand const& sibling : parent->getOperands())
      if (elements->count(sibling) == 0)
        return;
    addElement(parent);
  }
  void addOperandInfoDependents(syntax::OperandInfo const& info) { addElement(info->getOperand()); }
  void addHeadFragmentDependents(syntax::OperandHeadFragment const& head) { addElement(head->getParent()); }
  void addTailFragmentDependents(syntax::OperandTailFragment const& tail) { addElement(tail->getParent()); }

  qf::zero::Model syntaxModel;
  ElementSet* elements;
  std::vector<ModelElement> pending;
};

/// Refuses the kinds of element that may never be removed.
class ElementTypeBlacklistVisitor final : public MemberVisitor<ElementTypeBlacklistVisitor, void> {
public:
  ElementTypeBlacklistVisitor() {
    on(&ElementTypeBlacklistVisitor::refuse<syntax::Interaction>);
    on(&ElementTypeBlacklistVisitor::refuse<syntax::RootCompositeFragment>);
    on(&ElementTypeBlacklistVisitor::refuse<view::Diagram>);
    on(&ElementTypeBlacklistVisitor::refuseRootOperand);
    on(&ElementTypeBlacklistVisitor::refuse<syntax::TimingConstraint>);
    on(&ElementTypeBlacklistVisitor::refuse<syntax::ActualGate>);
  }
  ~ElementTypeBlacklistVisitor() override = default;

private:
  template <class T> void refuse(T const&) { throwDeleteUnsupportedElement(); }
  void refuseRootOperand(syntax::Operand const& operand) {
    syntax::CompositeFragment const parent = operand->getParent();
    if (parent && parent->isKindOf(syntax::RootCompositeFragment::metaClass()))
      throwDeleteUnsupportedElement();
  }
};

/// The position of elements in the unordered collections that hold them. A collection asked
/// about often is indexed once, so that a deletion of many members of one large collection
/// stays linear.
class CollectionPositions {
public:
  std::size_t of(ModelElement const& element) {
    ModelElementImpl* owner = element->getContainer();
    qf::zero::meta::Property const* property = element->getContainingProperty();
    if (!owner || !property)
      return 0;
    Collection& collection = collections[{owner, property}];
    std::vector<ModelElementImpl*> const& items = *property->list(*owner);
    if (++collection.asked > kIndexAfter && collection.index.empty())
      for (std::size_t i = 0; i < items.size(); ++i)
        collection.index.emplace(items[i], i);
    if (!collection.index.empty())
      return collection.index.at(element.get());
    return static_cast<std::size_t>(std::find(items.begin(), items.end(), element.get()) - items.begin());
  }

private:
  static constexpr std::size_t kIndexAfter = 16;
  struct Collection {
    std::size_t asked = 0;
    std::unordered_map<ModelElementImpl const*, std::size_t> index;
  };
  struct KeyHash {
    std::size_t
    operator()(std::pair<ModelElementImpl const*, qf::zero::meta::Property const*> const& key) const {
      return std::hash<ModelElementImpl const*>()(key.first) * 31 +
             std::hash<qf::zero::meta::Property const*>()(key.second);
    }
  };
  std::unordered_map<std::pair<ModelElementImpl const*, qf::zero::meta::Property const*>, Collection, KeyHash>
      collections;
};

/// The operand that holds `message` in its `messages`; else the operand of its start end.
syntax::Operand messageHolder(syntax::Message const& message) {
  if (message->getContainingProperty() == syntax::OperandImpl::p_messages)
    return syntax::Operand(static_cast<syntax::OperandImpl*>(message->getContainer()));
  syntax::MessageEnd const start = message->getStart();
  return start ? start->getParent() : syntax::Operand();
}

/// Makes the restorer that records where an element sits in its parent; no restorer for the
/// classes that come back inside the snapshot of another removed element.
class GetParentRestorerVisitor final
    : public MemberVisitor<GetParentRestorerVisitor, std::unique_ptr<ElementParentRestorer>> {
public:
  GetParentRestorerVisitor() {
    on(&GetParentRestorerVisitor::lifelineRestorer);
    on(&GetParentRestorerVisitor::viewElementRestorer);
    on(&GetParentRestorerVisitor::messageRestorer);
    on(&GetParentRestorerVisitor::operandRestorer);
    on(&GetParentRestorerVisitor::compositeFragmentRestorer);
  }
  ~GetParentRestorerVisitor() override = default;

private:
  using Result = std::unique_ptr<ElementParentRestorer>;

  Result lifelineRestorer(syntax::Lifeline const& lifeline) {
    return std::make_unique<SyntaxLifelineParentRestorer>(lifeline.getUuid(), lifeline->getParent().getUuid(),
                                                          positions.of(lifeline));
  }
  Result viewElementRestorer(view::ViewElement const& element) {
    return std::make_unique<ViewElementParentRestorer>(element.getUuid());
  }
  Result messageRestorer(syntax::Message const& message) {
    return std::make_unique<SyntaxMessageParentRestorer>(message.getUuid(), messageHolder(message).getUuid(),
                                                         positions.of(message));
  }
  Result operandRestorer(syntax::Operand const& operand) {
    syntax::CompositeFragment const parent = operand->getParent();
    Uuid previous = boost::uuids::nil_uuid();
    Uuid next = boost::uuids::nil_uuid();
    if (parent) {
      qf::zero::ElementList<syntax::Operand> const operands = parent->getOperands();
      std::size_t const index = operands.indexOf(operand);
      if (index > 0 && index < operands.size())
        previous = operands[index - 1].getUuid();
      if (index + 1 < operands.size())
        next = operands[index + 1].getUuid();
    }
    return std::make_unique<SyntaxOperandParentRestorer>(operand.getUuid(), parent.getUuid(), previous, next);
  }
  Result compositeFragmentRestorer(syntax::CompositeFragment const& fragment) {
    return std::make_unique<SyntaxCompositeFragmentParentRestorer>(
        fragment.getUuid(), fragment->getParent().getUuid(), positions.of(fragment));
  }

  CollectionPositions positions;
};

/// Takes fragments out of their operand's chain and view lifelines out of their chain; an
/// operand's head and tail fragments stay where they are.
class PreDeleteVisitor final : public MemberVisitor<PreDeleteVisitor, void> {
public:
  PreDeleteVisitor() {
    on(&PreDeleteVisitor::unlinkFragment);
    on(&PreDeleteVisitor::keep<syntax::OperandHeadFragment>);
    on(&PreDeleteVisitor::keep<syntax::OperandTailFragment>);
    on(&PreDeleteVisitor::detachLifeline);
  }
  ~PreDeleteVisitor() override = default;

private:
  void unlinkFragment(syntax::Fragment const& fragment) { fragment->unlink(); }
  template <class T> void keep(T const&) {}
  void detachLifeline(view::Lifeline const& lifeline) { lifeline->detach(); }
};

// ---- the steps of the deletion --------------------------------------------------------------------

void addDependentAndChildrenElements(Operations const& operations, ElementSet& elements) {
  AddDependentAndChildrenElementsVisitor visitor(operations.getSyntaxModel(), &elements);
  ElementSet const members = elements;
  visitor.closeOver(members);
}

/// Adds every view element whose `syntaxElement` names a member of `syntaxElements`, served
/// from the index on that property.
void addViewTwins(qf::zero::Model const& viewModel, ElementSet const& syntaxElements,
                  ElementSet& viewElements) {
  for (ModelElement const& element : syntaxElements)
    qf::zero::query::Query<view::ViewElement>(viewModel, qf::zero::query::ClassMatch::WithSubclasses)
        .where(*view::ViewElementImpl::p_syntaxElement, qf::zero::Value(element.getUuid()))
        .forEach([&viewElements](view::ViewElement const& twin) { viewElements.insert(twin); });
}

void checkDeletableElementTypes(ElementSet const& syntaxElements, ElementSet const& viewElements) {
  {
    ElementTypeBlacklistVisitor visitor;
    for (ModelElement const& element : syntaxElements)
      visitor.visit(element);
  }
  ElementTypeBlacklistVisitor visitor;
  for (ModelElement const& element : viewElements)
    visitor.visit(element);
}

/// An element without a restorer of its own comes back only inside the snapshot of a
/// removed container. A contained element whose containers all stay (a backend element, a
/// condition trigger, constraint or element named on its own) would come back detached
/// from its owner, so its removal is refused ("DeleteUnsupportedElement").
void checkElementsComeBack(ElementSet const& syntaxElements) {
  GetParentRestorerVisitor restorers;
  for (ModelElement const& element : syntaxElements) {
    ModelElementImpl* container = element->getContainer();
    if (!container || restorers.hasHandlerFor(element->metaClass()))
      continue;
    while (container && syntaxElements.count(ModelElement(container)) == 0)
      container = container->getContainer();
    if (!container)
      throwDeleteUnsupportedElement();
  }
}

ElementParentRestorers createParentRestorers(ElementSet const& elements) {
  GetParentRestorerVisitor visitor;
  ElementParentRestorers restorers;
  restorers.reserve(elements.size());
  for (ModelElement const& element : elements)
    if (std::unique_ptr<ElementParentRestorer> restorer = visitor.visit(element))
      restorers.push_back(std::move(restorer));
  return restorers;
}

ustring serializeElements(ElementSet const& elements) {
  std::vector<ModelElement> const list(elements.begin(), elements.end());
  ustring text;
  qf::zero::io::JSONSerializer serializer;
  serializer.serialize(list, qf::zero::io::SerializationOutput::forUTF16String(text));
  return text;
}

void preDelete(ElementSet const& elements) {
  PreDeleteVisitor visitor;
  for (ModelElement const& element : elements)
    visitor.visit(element);
}

void destroyElements(ElementSet const& elements) {
  for (ModelElement const& element : elements)
    element->destroy();
}

// ---- the steps of the restore ---------------------------------------------------------------------

ElementSet parseElements(qf::zero::Model const& model, ustring const& text) {
  qf::zero::io::JSONParser parser(model);
  parser.setShouldRemapUuids(false);
  parser.parseString(text);
  std::vector<ModelElement> const& parsedList = parser.getParsedElements();
  ElementSet parsed(parsedList.begin(), parsedList.end());
  return parsed;
}

/// The length of the chain of required elements that starts at `uuid`. The links that a
/// deletion records form no cycle; a chain that comes back to its start breaks that
/// invariant, and past the assertion the count stops there. A chain longer than the map
/// can only repeat itself, so the walk ends in any case.
std::size_t getElementOrder(Uuid const& startUuid, Uuid const& uuid, std::map<Uuid, Uuid> const& links) {
  std::size_t order = 0;
  Uuid current = uuid;
  for (auto link = links.find(current); link != links.end() && order <= links.size();
       link = links.find(current)) {
    Uuid const& requiredElementUuid = link->second;
    if (!FL_DIAG_CHECK(requiredElementUuid != startUuid, "main/Operations_deleteRestore", 679))
      break;
    current = requiredElementUuid;
    ++order;
  }
  return order;
}

/// `getElementOrder` of many elements whose chains of required elements share their ends (a
/// lifeline nested deep below the other deleted ones): each element's order is worked out
/// once and reused by the elements that require it, so the whole is linear in the links.
class ElementOrders {
public:
  explicit ElementOrders(std::map<Uuid, Uuid> const& requiredLinks) : links(requiredLinks) {}

  std::size_t of(Uuid const& uuid) {
    std::vector<Uuid> path;
    std::size_t base = 0;
    Uuid current = uuid;
    for (;;) {
      if (auto const known = orders.find(current); known != orders.end()) {
        base = known->second;
        break;
      }
      auto const link = links.find(current);
      if (link == links.end())
        break;
      if (path.size() >= links.size() || (!path.empty() && current == uuid))
        return getElementOrder(uuid, uuid, links);
      path.push_back(current);
      current = link->second;
    }
    for (std::size_t i = path.size(); i-- > 0;)
      orders[path[i]] = base + (path.size() - i);
    return path.empty() ? base : orders[uuid];
  }

private:
  std::map<Uuid, Uuid> const& links;
  std::map<Uuid, std::size_t> orders;
};

/// Runs the restorers so that a required element is back before the elements that need it.
void restoreElementParents(Operations const& operations, qf::zero::Model const& viewModel,
                           syntax::Interaction const& interaction, view::Diagram const& rootDiagram,
                           ElementParentRestorers const& restorers) {
  std::map<Uuid, Uuid> links;
  for (std::unique_ptr<ElementParentRestorer> const& restorer : restorers)
    if (!restorer->getRequiredElementUuid().is_nil())
      links.emplace(restorer->getElementUuid(), restorer->getRequiredElementUuid());

  // Each restorer beside its order, so that sorting looks nothing up.
  std::vector<std::pair<std::size_t, ElementParentRestorer const*>> sorted;
  sorted.reserve(restorers.size());
  ElementOrders orders(links);
  for (std::unique_ptr<ElementParentRestorer> const& restorer : restorers)
    sorted.emplace_back(orders.of(restorer->getElementUuid()), restorer.get());
  // Restorers of one order go back by their old position, so that members of one unordered
  // collection each return to the place they had.
  std::sort(sorted.begin(), sorted.end(), [](auto const& a, auto const& b) {
    return a.first != b.first ? a.first < b.first
                              : a.second->getElementPosition() < b.second->getElementPosition();
  });

  for (auto const& entry : sorted)
    entry.second->restore(operations, viewModel, interaction, rootDiagram);
}

void collectElementUuids(ElementSet const& elements, std::set<Uuid>& uuids) {
  for (ModelElement const& element : elements)
    uuids.insert(element.getUuid());
}

// ---- the chain places of a restore ------------------------------------------------------------

// The snapshot holds the `previous` and `next` links that the deleted fragments and view
// lifelines had; parsing it sets them again, and the framework keeps the opposite ends in
// step. That puts a run of restored members back between its old neighbours, and it is
// sound only while those neighbours still stand next to each other where the run was: were
// another element between them by now, setting the links would cut it out of its chain.
// So the deletion records the runs with their neighbours while they stand in place (they are
// what a parse of the snapshot would give), and the restore checks their places against the
// model as it stands before it parses. A parse refuses a text of elements that are back
// already, or links to neighbours that are gone; those refusals come first, so the restore
// raises "RestoreConflict" only once the parse has gone through (the caller's bracket then
// discards it).

Uuid holderOf(syntax::Fragment const& fragment) { return fragment->getParent().getUuid(); }
Uuid holderOf(view::Lifeline const&) { return boost::uuids::nil_uuid(); }

/// The runs of chain members of class Member among `parsed`, elements that stand in place.
template <class Member> std::vector<ChainGap> chainGapsOf(ElementSet const& parsed) {
  std::vector<ChainGap> gaps;
  for (ModelElement const& element : parsed) {
    Member const first = qf::zero::element_cast<Member>(element);
    if (!first || (first->hasPrevious() && parsed.count(first->getPrevious()) != 0))
      continue;
    Member last = first;
    std::size_t length = 1;
    while (length < parsed.size() && last->hasNext() && parsed.count(last->getNext()) != 0) {
      last = last->getNext();
      ++length;
    }
    gaps.push_back({first->getPrevious().getUuid(), last->getNext().getUuid(), first.getUuid(), length,
                    holderOf(first)});
  }
  return gaps;
}

/// True when a neighbour of a fragment run still lies in the operand that held the run;
/// view lifelines are checked against their collection once the lifelines are back.
bool heldAsBefore(syntax::Fragment const& neighbour, ChainGap const& gap) {
  return !neighbour || holderOf(neighbour) == gap.holder;
}
bool heldAsBefore(view::Lifeline const&, ChainGap const&) { return true; }

/// True when a run can go back into its gap: its two neighbours stand next to each other
/// (a run that began its chain needs the chain's head there, one that ended it the end).
/// A neighbour that is gone is left to the parse, which refuses a link to it.
template <class Member> bool gapStillOpen(qf::zero::Model const& model, ChainGap const& gap) {
  Member const before = qf::zero::element_cast<Member>(model->findElement(gap.before, 1));
  Member const after = qf::zero::element_cast<Member>(model->findElement(gap.after, 1));
  if ((!gap.before.is_nil() && !before) || (!gap.after.is_nil() && !after))
    return true;
  if ((before && before->getNext() != after) || (after && after->getPrevious() != before))
    return false;
  return heldAsBefore(before, gap) && heldAsBefore(after, gap);
}

template <class Member> bool gapsStillOpen(qf::zero::Model const& model, std::vector<ChainGap> const& gaps) {
  return std::all_of(gaps.begin(), gaps.end(),
                     [&model](ChainGap const& gap) { return gapStillOpen<Member>(model, gap); });
}

/// The collection that holds the syntax lifeline a view lifeline stands for: its owner and
/// the owner's containment (the interaction's `ownedLifelines` or a lifeline's `children`).
struct LifelineCollection {
  ModelElementImpl* owner = nullptr;
  qf::zero::meta::Property const* property = nullptr;
  bool operator==(LifelineCollection const& other) const {
    return owner == other.owner && property == other.property;
  }
  std::size_t size() const { return owner && property ? property->list(*owner)->size() : 0; }
};

LifelineCollection collectionOf(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel,
                                Uuid const& viewLifeline) {
  auto const lifeline = qf::zero::element_cast<view::Lifeline>(viewModel->findElement(viewLifeline, 1));
  if (!lifeline || !lifeline->getSyntaxElement())
    return {};
  ModelElementImpl* const named = syntaxModel->findImpl(*lifeline->getSyntaxElement());
  if (!named || !named->isValid() || !named->isKindOf(syntax::Lifeline::metaClass()))
    return {};
  return {named->getContainer(), named->getContainingProperty()};
}

/// With the lifelines in their collections: the neighbours of each run of view lifelines
/// stand for lifelines of the run's own collection, and a run that stands alone holds that
/// whole collection, so that each collection keeps exactly one chain.
bool lifelineGapsFitCollections(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel,
                                std::vector<ChainGap> const& gaps) {
  for (ChainGap const& gap : gaps) {
    LifelineCollection const collection = collectionOf(syntaxModel, viewModel, gap.first);
    bool const fits =
        (gap.before.is_nil() || collectionOf(syntaxModel, viewModel, gap.before) == collection) &&
        (gap.after.is_nil() || collectionOf(syntaxModel, viewModel, gap.after) == collection) &&
        (!gap.before.is_nil() || !gap.after.is_nil() || collection.size() == gap.length);
    if (!fits)
      return false;
  }
  return true;
}

/// Once the lifelines are back: "RestoreConflict" when a run no longer fits its collection.
void checkLifelineGapCollections(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel,
                                 std::vector<ChainGap> const& gaps) {
  if (!lifelineGapsFitCollections(syntaxModel, viewModel, gaps))
    raiseCommandError(commandKeys::RestoreConflict);
}

// ---- what a restore could not give back ----------------------------------------------------------

/// A deletion is refused ("DeleteUnsupportedElement") before any change when its restore,
/// run at once, could not give back what it removes:
/// - a view element that is not the one registered for its syntax element (or names none):
///   the restore registers every view element it brings back;
/// - a syntax lifeline whose registered twin is no view lifeline, or a run of view
///   lifelines that does not fit the collection of its lifelines: the restore puts the view
///   chain back beside the lifelines' collections and refuses a run that does not fit;
/// - a composite fragment held by an operand other than the one whose chain holds it: the
///   restore would put it into the operand of its chain.
void checkRestorable(Operations const& operations, ElementSet const& syntaxElements,
                     ElementSet const& viewElements, std::vector<ChainGap> const& lifelineGaps) {
  view::Diagram const& rootDiagram = operations.getRootDiagram();
  for (ModelElement const& element : viewElements) {
    auto const twin = qf::zero::element_cast<view::ViewElement>(element);
    if (twin &&
        (!twin->getSyntaxElement() || rootDiagram->getViewElements().find(*twin->getSyntaxElement()) != twin))
      throwDeleteUnsupportedElement();
  }
  for (ModelElement const& element : syntaxElements) {
    if (auto const lifeline = qf::zero::element_cast<syntax::Lifeline>(element)) {
      if (!qf::zero::element_cast<view::Lifeline>(rootDiagram->getViewElements().find(lifeline.getUuid())))
        throwDeleteUnsupportedElement();
    } else if (auto const fragment = qf::zero::element_cast<syntax::CompositeFragment>(element)) {
      if (fragment->getContainingProperty() != syntax::OperandImpl::p_compositeFragments ||
          fragment->getContainer() != fragment->getParent().get())
        throwDeleteUnsupportedElement();
    }
  }
  if (!lifelineGapsFitCollections(operations.getSyntaxModel(), operations.getViewModel(), lifelineGaps))
    throwDeleteUnsupportedElement();
}

/// The backend ids of the lifelines among `elements`.
std::vector<LifelineBackendId> lifelineBackendIds(ElementSet const& elements) {
  std::vector<LifelineBackendId> ids;
  for (ModelElement const& element : elements)
    if (auto const lifeline = qf::zero::element_cast<syntax::Lifeline>(element))
      for (syntax::BackendElement const& backendElement : lifeline->getBackendElements())
        ids.push_back({lifeline.getUuid(), backendElement->getElementID()});
  return ids;
}

/// "DuplicateLifelineError" with the derived name of another lifeline that has taken one of
/// the backend ids of the lifelines to restore: one backend id stands for one lifeline. (A
/// lifeline that is back already under its own uuid is left to the parse, which refuses it.)
void checkBackendIdsFree(qf::zero::Model const& syntaxModel,
                         std::vector<LifelineBackendId> const& backendIds) {
  for (LifelineBackendId const& id : backendIds) {
    qf::zero::query::Query<syntax::BackendElement> query(syntaxModel);
    query.where(*syntax::BackendElementImpl::p_elementID, qf::zero::Value(id.backendId));
    syntax::Lifeline holder;
    query.reflective().run([&holder, &id](ModelElementImpl* element) {
      holder = qf::zero::element_cast<syntax::Lifeline>(
          static_cast<syntax::BackendElementImpl*>(element)->getSyntaxElement());
      if (holder && holder.getUuid() == id.lifeline)
        holder = syntax::Lifeline();
      return !holder;
    });
    if (holder)
      raiseCommandError(commandKeys::DuplicateLifelineError, {holder->getDerivedName()});
  }
}

} // namespace

// ---- RestoreDeletedElementsInfo --------------------------------------------------------------------

RestoreDeletedElementsInfo::RestoreDeletedElementsInfo() noexcept = default;

RestoreDeletedElementsInfo::RestoreDeletedElementsInfo(
    std::unique_ptr<RestoreDeletedElementsInfoImpl>&& record) noexcept
    : impl(std::move(record)) {}

RestoreDeletedElementsInfo::~RestoreDeletedElementsInfo() = default;

RestoreDeletedElementsInfo::RestoreDeletedElementsInfo(RestoreDeletedElementsInfo&& other) noexcept = default;

RestoreDeletedElementsInfo&
RestoreDeletedElementsInfo::operator=(RestoreDeletedElementsInfo&& other) noexcept {
  if (this != &other) {
    std::unique_ptr<RestoreDeletedElementsInfoImpl> const previous = std::move(impl);
    impl = std::move(other.impl);
  }
  return *this;
}

void RestoreDeletedElementsInfo::reset() noexcept { impl.reset(); }

// ---- Operations --------------------------------------------------------------------------------

RestoreDeletedElementsInfo Operations::deleteElements(std::set<boost::uuids::uuid> const& syntaxUuids,
                                                      std::set<boost::uuids::uuid> const& viewUuids) const {
  ElementSet syntaxElements;
  ElementSet viewElements;
  for (Uuid const& uuid : syntaxUuids)
    syntaxElements.insert(findElementOrThrow(syntaxModel, uuid));
  for (Uuid const& uuid : viewUuids)
    viewElements.insert(findElementOrThrow(viewModel, uuid));
  for (ModelElement const& element : viewElements) {
    auto const viewElement = qf::zero::element_cast<view::ViewElement>(element);
    if (viewElement && viewElement->getSyntaxElement())
      syntaxElements.insert(findElementOrThrow(syntaxModel, *viewElement->getSyntaxElement()));
  }
  addDependentAndChildrenElements(*this, syntaxElements);
  addViewTwins(viewModel, syntaxElements, viewElements);

  checkDeletableElementTypes(syntaxElements, viewElements);
  checkElementsComeBack(syntaxElements);
  RestoreChecks checks{
      {}, chainGapsOf<syntax::Fragment>(syntaxElements), chainGapsOf<view::Lifeline>(viewElements)};
  checkRestorable(*this, syntaxElements, viewElements, checks.lifelineGaps);

  ElementParentRestorers syntaxRestorers = createParentRestorers(syntaxElements);
  ElementParentRestorers viewRestorers = createParentRestorers(viewElements);
  ustring syntaxJson = serializeElements(syntaxElements);
  ustring viewJson = serializeElements(viewElements);
  checks.lifelineBackendIds = lifelineBackendIds(syntaxElements);

  preDelete(syntaxElements);
  preDelete(viewElements);
  destroyElements(syntaxElements);
  destroyElements(viewElements);

  return RestoreDeletedElementsInfo(std::make_unique<RestoreDeletedElementsInfoImpl>(
      std::move(syntaxJson), std::move(syntaxRestorers), std::move(viewJson), std::move(viewRestorers),
      std::move(checks)));
}

RestoredElementsInfo Operations::restoreDeletedElements(RestoreDeletedElementsInfo const& info) const {
  RestoreDeletedElementsInfoImpl const* const snapshot = info.getImpl();
  if (!snapshot)
    return RestoredElementsInfo();
  RestoreChecks const& checks = snapshot->getRestoreChecks();
  checkBackendIdsFree(syntaxModel, checks.lifelineBackendIds);
  bool const placesOpen = gapsStillOpen<syntax::Fragment>(syntaxModel, checks.fragmentGaps) &&
                          gapsStillOpen<view::Lifeline>(viewModel, checks.lifelineGaps);

  ElementSet syntaxElements = parseElements(syntaxModel, snapshot->getSyntaxElementsJson());
  ElementSet const viewElements = parseElements(viewModel, snapshot->getViewElementsJson());
  if (!placesOpen)
    raiseCommandError(commandKeys::RestoreConflict);
  restoreElementParents(*this, viewModel, getInteraction(), getRootDiagram(),
                        snapshot->getSyntaxParentRestorers());
  restoreElementParents(*this, viewModel, getInteraction(), getRootDiagram(),
                        snapshot->getViewParentRestorers());
  checkLifelineGapCollections(syntaxModel, viewModel, checks.lifelineGaps);

  addDependentAndChildrenElements(*this, syntaxElements);
  std::set<Uuid> syntaxUuids;
  std::set<Uuid> viewUuids;
  collectElementUuids(syntaxElements, syntaxUuids);
  collectElementUuids(viewElements, viewUuids);
  return RestoredElementsInfo(std::move(syntaxUuids), std::move(viewUuids));
}

} // namespace sd::core
