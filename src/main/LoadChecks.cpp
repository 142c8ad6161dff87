// The checks that a loaded pair of models must pass before a diagram is made of them.
#include "main/LoadChecks.hpp"

#include "main/CommandErrors.hpp"

#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Meta.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <cstddef>
#include <unordered_map>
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

/// Every view element is registered in the root diagram's map (so a syntax element has at
/// most one twin) and names an existing syntax element; a view lifeline names a syntax
/// lifeline.
bool viewTwinsSound(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel,
                    view::Diagram const& diagram) {
  return allOfKind<view::ViewElement>(viewModel, [&](view::ViewElement const& element) {
    if (element->getContainer() != diagram.get() ||
        element->getContainingProperty() != view::DiagramImpl::p_viewElements)
      return false;
    auto const& named = element->getSyntaxElement();
    if (!named)
      return false;
    ModelElementImpl const* target = syntaxModel->findImpl(*named);
    if (!target || !target->isValid())
      return false;
    return !element->isKindOf(view::Lifeline::metaClass()) || target->isKindOf(syntax::Lifeline::metaClass());
  });
}

/// The view lifeline chains, numbered, and for each view lifeline the number of its chain.
struct LifelineChains {
  std::vector<view::Lifeline> heads;
  std::unordered_map<ModelElementImpl const*, std::size_t> chainOf;
};

/// Numbers the chains; false when `previous` and `next` disagree anywhere or a chain loops.
bool numberChains(qf::zero::Model const& viewModel, LifelineChains& chains) {
  std::size_t count = 0;
  bool const linked = allOfKind<view::Lifeline>(viewModel, [&](view::Lifeline const& lifeline) {
    ++count;
    view::Lifeline const next = lifeline->getNext();
    view::Lifeline const previous = lifeline->getPrevious();
    if (next && next->getPrevious().get() != lifeline.get())
      return false;
    if (previous && previous->getNext().get() != lifeline.get())
      return false;
    if (!previous)
      chains.heads.push_back(lifeline);
    return true;
  });
  if (!linked)
    return false;
  chains.chainOf.reserve(count);
  for (std::size_t chain = 0; chain < chains.heads.size(); ++chain)
    for (view::Lifeline lifeline = chains.heads[chain]; lifeline; lifeline = lifeline->getNext())
      if (!chains.chainOf.emplace(lifeline.get(), chain).second)
        return false;
  // With the links agreeing, a lifeline reached from no head lies on a loop.
  return chains.chainOf.size() == count;
}

bool lifelineChainsSound(qf::zero::Model const& viewModel) {
  LifelineChains chains;
  return numberChains(viewModel, chains);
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
  view::Diagram const diagram = firstTopLevel<view::Diagram>(viewModel);
  if (!diagram)
    return u"Diagram";
  if (!viewTwinsSound(syntaxModel, viewModel, diagram))
    return u"ViewTwin";
  if (!lifelineChainsSound(viewModel))
    return u"LifelineChain";
  return nullptr;
}

void LoadChecks::verify(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel) {
  if (char16_t const* failed = findViolation(syntaxModel, viewModel))
    raiseCommandError(commandKeys::InvalidDiagramContent, {failed});
}

void LoadChecks::raiseMissingViewModel() { raiseCommandError(commandKeys::MissingViewModel); }

} // namespace sd::core
