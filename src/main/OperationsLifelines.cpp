// Lifeline edits: creating a lifeline with its backend element and its view twin in the
// chain of view lifelines, moving lifelines to another parent and place in the chain,
// renaming, and changing a backend element's id.
#include <sd/core/Operations.hpp>

#include "main/CommandErrors.hpp"
#include "main/OperationsLookups.hpp"

#include <foundation/core/diag/terminate.hpp>
#include <qf/zero/Query.hpp>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <cstddef>
#include <unordered_set>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

namespace {

/// The function text that addLifeline's chain assertion names. It spells the parameters
/// as declared (`ustring`); __PRETTY_FUNCTION__ would spell them "const sd::core::ustring&".
constexpr char const* kAddLifelineFunction = "boost::uuids::uuid sd::core::Operations::addLifeline(const "
                                             "ustring&, const ustring&, const boost::uuids::uuid&, "
                                             "const boost::uuids::uuid&) const";

/// The syntax lifeline that a view lifeline stands for. An empty `syntaxElement` names no
/// lifeline: "InvalidModelElement", as for a uuid that names none.
syntax::Lifeline syntaxLifelineOf(Operations const& operations, view::Lifeline const& viewLifeline) {
  return operations.getElementOrThrow<syntax::Lifeline>(syntaxElementOrThrow(viewLifeline));
}

/// Walks `previous` from `start` to the head of its chain. Returns `start` itself when the
/// walk comes back to it, or when it takes more than `limit` steps (a chain is never longer
/// than the model has elements), so a looping chain is never walked forever.
view::Lifeline walkToHead(view::Lifeline const& start, std::size_t limit) {
  view::LifelineImpl* current = start.get();
  for (std::size_t steps = 0; current->hasPrevious(); ++steps) {
    current = current->getPrevious().get();
    if (current == start.get() || steps == limit)
      return start;
  }
  return view::Lifeline(current);
}

/// The lifeline other than `except` that already stands for `backendId`, or a null handle.
/// Served from the index on the backend elements' `elementID`.
syntax::Lifeline lifelineWithBackendId(qf::zero::Model const& syntaxModel, ustring const& backendId,
                                       syntax::Lifeline const& except = syntax::Lifeline()) {
  syntax::Lifeline found;
  qf::zero::query::Query<syntax::BackendElement> query(syntaxModel);
  query.where(*syntax::BackendElementImpl::p_elementID, qf::zero::Value(backendId));
  query.reflective().run([&found, &except](qf::zero::ModelElementImpl* element) {
    found =
        qf::zero::element_cast<syntax::Lifeline>(static_cast<syntax::BackendElementImpl*>(element)->getSyntaxElement());
    if (found == except)
      found = syntax::Lifeline();
    return !found;
  });
  return found;
}

} // namespace

boost::uuids::uuid Operations::addLifeline(ustring const& name, ustring const& backendId,
                                           boost::uuids::uuid const& parent, boost::uuids::uuid const& sibling) const {
  if (syntax::Lifeline const existing = lifelineWithBackendId(syntaxModel, backendId))
    raiseCommandError(commandKeys::DuplicateLifelineError, {existing->getDerivedName()});

  auto const lifeline = syntax::Lifeline::create(syntaxModel, boost::uuids::nil_uuid());
  lifeline->setName(name);
  auto const backendElement = syntax::BackendElement::create(syntaxModel, boost::uuids::nil_uuid());
  backendElement->setElementID(backendId);
  backendElement->setSyntaxElement(lifeline);

  auto collection = parent.is_nil()
                        ? getInteraction()->getOwnedLifelinesMutable()
                        : syntaxLifelineOf(*this, getElementOrThrow<view::Lifeline>(parent))->getChildrenMutable();
  syntax::Lifeline const firstMember = collection.empty() ? syntax::Lifeline() : collection[0];
  collection.insert(lifeline);

  auto const viewLifeline = view::Lifeline::create(viewModel, boost::uuids::nil_uuid());
  if (!sibling.is_nil()) {
    auto const viewSibling = getElementOrThrow<view::Lifeline>(sibling);
    if (!collection.contains(syntaxLifelineOf(*this, viewSibling)))
      raiseInvalidModelElement();
    viewSibling->setNext(viewLifeline);
  } else if (firstMember) {
    view::Lifeline const viewLifelineSibling = getViewLifeline(getRootDiagram(), firstMember);
    view::Lifeline firstLifeline = viewLifelineSibling;
    if (viewLifelineSibling->hasPrevious()) {
      firstLifeline = walkToHead(viewLifelineSibling, viewModel->size());
      // On a looping chain the walk ends where it began; past the assertion the new
      // lifeline goes in front of that lifeline.
      if (firstLifeline == viewLifelineSibling)
        fl_diag_terminate("firstLifeline != viewLifelineSibling", "main/Operations", 800, kAddLifelineFunction);
    }
    firstLifeline->setPrevious(viewLifeline);
  }
  registerViewTwin(viewLifeline, lifeline.getUuid());
  return lifeline.getUuid();
}

void Operations::moveLifelines(std::vector<boost::uuids::uuid> const& lifelines, boost::uuids::uuid const& after,
                               boost::uuids::uuid const& parent) const {
  if (lifelines.empty())
    return;
  std::vector<view::Lifeline> movedViews;
  std::vector<syntax::Lifeline> movedLifelines;
  movedViews.reserve(lifelines.size());
  movedLifelines.reserve(lifelines.size());
  for (boost::uuids::uuid const& uuid : lifelines) {
    movedViews.push_back(getElementOrThrow<view::Lifeline>(uuid));
    movedLifelines.push_back(syntaxLifelineOf(*this, movedViews.back()));
  }
  view::Lifeline const anchor = after.is_nil() ? view::Lifeline() : getElementOrThrow<view::Lifeline>(after);
  syntax::Lifeline const parentLifeline =
      parent.is_nil() ? syntax::Lifeline() : syntaxLifelineOf(*this, getElementOrThrow<view::Lifeline>(parent));
  auto collection =
      parentLifeline ? parentLifeline->getChildrenMutable() : getInteraction()->getOwnedLifelinesMutable();
  std::unordered_set<qf::zero::Uuid> const moved(lifelines.begin(), lifelines.end());
  // The moved lifelines join the chain of the target collection behind `after`, so `after`
  // must be a lifeline of that collection that stays, as for addLifeline's sibling.
  if (anchor && (moved.count(after) != 0 || !collection.contains(syntaxLifelineOf(*this, anchor))))
    raiseInvalidModelElement();

  view::Lifeline appendBeforeViewLifeline;
  if (anchor.isNull() && !collection.empty()) {
    view::Lifeline const startingViewLifeline = getViewLifeline(getRootDiagram(), collection[0]);
    appendBeforeViewLifeline = startingViewLifeline;
    if (startingViewLifeline->hasPrevious()) {
      appendBeforeViewLifeline = walkToHead(startingViewLifeline, viewModel->size());
      FL_DIAG_CHECK(appendBeforeViewLifeline != startingViewLifeline, "main/Operations", 1146);
    }
    // The moved lifelines leave their places, so the insertion point is the first lifeline
    // of the chain that stays. At most one step per moved lifeline: more means the chain
    // loops through moved lifelines only, and then nothing stays to insert before.
    for (std::size_t steps = 0; appendBeforeViewLifeline && moved.count(appendBeforeViewLifeline.getUuid()) != 0;
         ++steps)
      appendBeforeViewLifeline = steps < moved.size() ? appendBeforeViewLifeline->getNext() : view::Lifeline();
  }

  for (syntax::Lifeline const& lifeline : movedLifelines) {
    lifeline->setParent(syntax::Lifeline());
    collection.insert(lifeline);
  }
  for (view::Lifeline const& viewLifeline : movedViews)
    viewLifeline->detach();

  if (!anchor.isNull()) {
    view::Lifeline current = anchor;
    for (view::Lifeline const& viewLifeline : movedViews) {
      current->setNext(viewLifeline);
      current = viewLifeline;
    }
  } else if (appendBeforeViewLifeline) {
    view::Lifeline current = appendBeforeViewLifeline;
    for (auto it = movedViews.rbegin(); it != movedViews.rend(); ++it) {
      current->setPrevious(*it);
      current = *it;
    }
  } else {
    for (std::size_t i = 1; i < movedViews.size(); ++i)
      movedViews[i - 1]->setNext(movedViews[i]);
  }
}

void Operations::renameLifeline(boost::uuids::uuid const& element, ustring const& name) const {
  auto const found = getElementOrThrow<qf::zero::ModelElement>(element);
  if (auto const lifeline = qf::zero::element_cast<syntax::Lifeline>(found))
    lifeline->setName(name);
}

void Operations::namedElementNameChangedFromBackend(boost::uuids::uuid const& element, ustring const& name) const {
  auto const named = getElementOrThrow<syntax::NamedElement>(element);
  if (named->isKindOf(syntax::Lifeline::metaClass()) || named->isKindOf(syntax::MessageEnd::metaClass()))
    named->setName(name);
}

void Operations::changeUri(boost::uuids::uuid const& backendElement, ustring const& backendId) const {
  auto const element = getElementOrThrow<syntax::BackendElement>(backendElement);
  // One lifeline per backend id, as addLifeline keeps it.
  if (auto const lifeline = qf::zero::element_cast<syntax::Lifeline>(element->getSyntaxElement()))
    if (syntax::Lifeline const existing = lifelineWithBackendId(syntaxModel, backendId, lifeline))
      raiseCommandError(commandKeys::DuplicateLifelineError, {existing->getDerivedName()});
  element->setElementID(backendId);
}

} // namespace sd::core
