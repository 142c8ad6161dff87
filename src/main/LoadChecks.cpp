// The checks that a loaded pair of models must pass before a diagram is made of them.
#include "main/LoadChecks.hpp"

#include "main/CommandErrors.hpp"

#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Meta.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace sd::core {

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using qf::zero::ModelElementImpl;

/// Calls `visit` with a handle of every element of class T or a subclass, straight from the
/// model's class extents; stops at the first false.
template <class T, class Visit> bool allOfKind(qf::zero::Model const& model, Visit&& visit) {
  for (qf::zero::meta::Class const* cls : T::metaClass().getSubclassesAndSelf())
    for (ModelElementImpl* element : model->extent(*cls))
      if (!visit(T(static_cast<typename T::Impl*>(element))))
        return false;
  return true;
}

/// The model's first top-level element when it is a T, else a null handle.
template <class T> T firstTopLevel(qf::zero::Model const& model) {
  std::vector<qf::zero::ModelElement> top = model->getTopLevelElements();
  return top.empty() ? T() : qf::zero::element_cast<T>(top.front());
}

bool rootFragmentSound(syntax::Interaction const& interaction) {
  syntax::RootCompositeFragment root = interaction->getRootFragment();
  if (!root || !root->isKindOf(syntax::RootCompositeFragment::metaClass()))
    return false;
  // The root fragment belongs to the interaction, not to an operand's chain: were it in one,
  // the layout's walk down from it would come back to it and never end.
  return !root->getOperands().empty() && !root->hasParent() && !root->hasPrevious() && !root->hasNext();
}

/// Follows one operand's chain from its head along `next` until it ends. `seen` is shared
/// by all operands, so a fragment in two chains, or a loop, shows up as a repeat.
bool operandChainSound(syntax::Operand const& operand, std::unordered_set<ModelElementImpl const*>& seen) {
  syntax::Fragment head = operand->getHeadFragment();
  syntax::Fragment tail = operand->getTailFragment();
  if (!head || !tail)
    return false;
  bool reachedTail = false;
  syntax::Fragment previous;
  for (syntax::Fragment fragment = head; fragment; previous = fragment, fragment = fragment->getNext()) {
    if (!seen.insert(fragment.get()).second)
      return false;
    if (fragment->getParent().get() != operand.get())
      return false;
    if (previous && fragment->getPrevious().get() != previous.get())
      return false;
    reachedTail = reachedTail || fragment == tail;
  }
  return reachedTail;
}

bool fragmentChainsSound(qf::zero::Model const& syntaxModel) {
  std::unordered_set<ModelElementImpl const*> seen;
  seen.reserve(syntaxModel->size());
  return allOfKind<syntax::Operand>(
      syntaxModel, [&seen](syntax::Operand const& operand) { return operandChainSound(operand, seen); });
}

bool viewTwinsSound(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel) {
  return allOfKind<view::ViewElement>(viewModel, [&syntaxModel](view::ViewElement const& element) {
    auto const& named = element->getSyntaxElement();
    if (!named)
      return false;
    ModelElementImpl const* target = syntaxModel->findImpl(*named);
    if (!target || !target->isValid())
      return false;
    return !element->isKindOf(view::Lifeline::metaClass()) || target->isKindOf(syntax::Lifeline::metaClass());
  });
}

/// The collection that holds the syntax lifeline a view lifeline names (the interaction's
/// `ownedLifelines` or a lifeline's `children`); the view twins have been checked before.
struct SiblingGroup {
  ModelElementImpl const* owner;
  qf::zero::meta::Property const* property;
  bool operator==(SiblingGroup const& o) const { return owner == o.owner && property == o.property; }
};

SiblingGroup siblingGroupOf(qf::zero::Model const& syntaxModel, view::Lifeline const& lifeline) {
  ModelElementImpl const* syntaxLifeline = syntaxModel->findImpl(*lifeline->getSyntaxElement());
  return {syntaxLifeline->getContainer(), syntaxLifeline->getContainingProperty()};
}

/// Every view lifeline chain ends both ways and holds the twins of one collection's
/// lifelines: the layout lays a row out along a chain and descends into each member's
/// children, which ends only when a row never holds an ancestor of its own members.
bool lifelineChainsSound(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel) {
  std::size_t count = 0;
  std::vector<view::Lifeline> heads;
  bool const linked = allOfKind<view::Lifeline>(viewModel, [&](view::Lifeline const& lifeline) {
    ++count;
    view::Lifeline next = lifeline->getNext();
    view::Lifeline previous = lifeline->getPrevious();
    if (next && next->getPrevious().get() != lifeline.get())
      return false;
    if (previous && previous->getNext().get() != lifeline.get())
      return false;
    if (!previous)
      heads.push_back(lifeline);
    return true;
  });
  if (!linked)
    return false;
  std::unordered_set<ModelElementImpl const*> seen;
  seen.reserve(count);
  for (view::Lifeline const& head : heads) {
    SiblingGroup const group = siblingGroupOf(syntaxModel, head);
    for (view::Lifeline lifeline = head; lifeline; lifeline = lifeline->getNext()) {
      if (!seen.insert(lifeline.get()).second)
        return false;
      if (!(siblingGroupOf(syntaxModel, lifeline) == group))
        return false;
    }
  }
  // A lifeline reached from no head lies on a loop.
  return seen.size() == count;
}

} // namespace

char16_t const* LoadChecks::findViolation(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel) {
  syntax::Interaction interaction = firstTopLevel<syntax::Interaction>(syntaxModel);
  if (!interaction)
    return u"Interaction";
  if (!rootFragmentSound(interaction))
    return u"RootFragment";
  if (!fragmentChainsSound(syntaxModel))
    return u"FragmentChain";
  if (!firstTopLevel<view::Diagram>(viewModel))
    return u"Diagram";
  if (!viewTwinsSound(syntaxModel, viewModel))
    return u"ViewTwin";
  if (!lifelineChainsSound(syntaxModel, viewModel))
    return u"LifelineChain";
  return nullptr;
}

void LoadChecks::verify(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel) {
  if (char16_t const* failed = findViolation(syntaxModel, viewModel))
    raiseCommandError(commandKeys::InvalidDiagramContent, {failed});
}

void LoadChecks::raiseMissingViewModel() { raiseCommandError(commandKeys::MissingViewModel); }

} // namespace sd::core
