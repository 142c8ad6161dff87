// The checks that a loaded pair of models must pass before a diagram is made of them.
#include "main/LoadChecks.hpp"

#include "main/CommandErrors.hpp"

#include <qf/zero/Meta.hpp>
#include <qf/zero/ModelElement.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sd::core {

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using qf::zero::ModelElementImpl;

/// Values by element, as one flat table with linear probing: the checks visit every
/// element of a large model, and a node-based set would spend a heap block and a cache
/// miss on each.
template <class V> class ElementTable {
public:
  explicit ElementTable(std::size_t expected) { rehash(expected); }

  /// The value under `e`, or null.
  V const* find(ModelElementImpl const* e) const noexcept {
    for (std::size_t i = slotOf(e);; i = (i + 1) & mask_) {
      if (keys_[i] == e)
        return &values_[i];
      if (!keys_[i])
        return nullptr;
    }
  }
  bool contains(ModelElementImpl const* e) const noexcept { return find(e) != nullptr; }
  /// Puts `value` under `e` unless `e` holds one; true when it was put.
  bool insert(ModelElementImpl const* e, V value = V()) {
    if ((size_ + 1) * 2 > keys_.size())
      rehash(keys_.size());
    std::size_t i = slotOf(e);
    for (; keys_[i]; i = (i + 1) & mask_)
      if (keys_[i] == e)
        return false;
    keys_[i] = e;
    values_[i] = std::move(value);
    ++size_;
    return true;
  }
  std::size_t size() const noexcept { return size_; }
  template <class F> void forEach(F&& f) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i])
        f(keys_[i], values_[i]);
  }

private:
  std::size_t slotOf(ModelElementImpl const* e) const noexcept {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(e) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  /// Room for `count` entries at a load of at most one half.
  void rehash(std::size_t count) {
    std::size_t capacity = 16;
    unsigned bits = 4;
    while (capacity < 2 * (count + 1)) {
      capacity *= 2;
      ++bits;
    }
    std::vector<ModelElementImpl const*> keys(capacity, nullptr);
    std::vector<V> values(capacity);
    keys.swap(keys_);
    values.swap(values_);
    mask_ = capacity - 1;
    shift_ = 64 - bits;
    size_ = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i])
        insert(keys[i], std::move(values[i]));
  }
  std::vector<ModelElementImpl const*> keys_;
  std::vector<V> values_;
  std::size_t mask_ = 0;
  unsigned shift_ = 0;
  std::size_t size_ = 0;
};
using ElementSet = ElementTable<unsigned char>;

/// Calls `visit` with a handle of every element of class T or a subclass, straight from the
/// model's class extents; stops at the first false.
template <class T, class Visit> bool allOfKind(qf::zero::Model const& model, Visit&& visit) {
  for (qf::zero::meta::Class const* cls : T::metaClass().getSubclassesAndSelf())
    for (ModelElementImpl* element : model->extent(*cls))
      if (!visit(T(static_cast<typename T::Impl*>(element))))
        return false;
  return true;
}

/// True when the model holds no top-level element but its first.
bool singleTopLevel(qf::zero::Model const& model) { return model->getTopLevelElements().size() <= 1; }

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

/// Follows one operand's chain from its head along `next` until it ends, which must be at
/// its tail. `seen` is shared
/// by all operands, so a fragment in two chains, or a loop, shows up as a repeat.
bool operandChainSound(syntax::Operand const& operand, ElementSet& seen) {
  syntax::Fragment head = operand->getHeadFragment();
  syntax::Fragment tail = operand->getTailFragment();
  if (!head || !tail)
    return false;
  bool reachedTail = false;
  syntax::Fragment previous;
  for (syntax::Fragment fragment = head; fragment; previous = fragment, fragment = fragment->getNext()) {
    if (reachedTail || !seen.insert(fragment.get()))
      return false;
    if (fragment->getParent().get() != operand.get())
      return false;
    if (previous && fragment->getPrevious().get() != previous.get())
      return false;
    reachedTail = reachedTail || fragment == tail;
  }
  return reachedTail;
}

/// Walks the fragment tree down from the root fragment (operands, their chains, the
/// composite fragments on them) with an explicit stack, however deep the nesting, and
/// counts the operands it reaches.
std::size_t operandsReachedFromRoot(syntax::RootCompositeFragment const& root, std::size_t operands) {
  ElementSet reached(operands);
  std::vector<syntax::Operand> pending(root->getOperands().begin(), root->getOperands().end());
  while (!pending.empty()) {
    syntax::Operand const operand = pending.back();
    pending.pop_back();
    if (!reached.insert(operand.get()))
      continue;
    for (syntax::Fragment fragment = operand->getHeadFragment(); fragment; fragment = fragment->getNext())
      if (auto const composite = qf::zero::element_cast<syntax::CompositeFragment>(fragment))
        for (syntax::Operand const& nested : composite->getOperands())
          pending.push_back(nested);
  }
  return reached.size();
}

std::size_t countOfKind(qf::zero::Model const& model, qf::zero::meta::Class const& cls) {
  std::size_t count = 0;
  for (qf::zero::meta::Class const* kind : cls.getSubclassesAndSelf())
    count += model->extent(*kind).size();
  return count;
}

/// Every operand chain runs from its head to its tail; every fragment but the root lies on
/// one of them; and every operand is reached from the root, so that no composite fragment
/// lies on a chain of one of its own operands and no subtree is cut off.
bool fragmentChainsSound(qf::zero::Model const& syntaxModel, syntax::Interaction const& interaction) {
  ElementSet seen(countOfKind(syntaxModel, syntax::Fragment::metaClass()));
  if (!allOfKind<syntax::Operand>(
          syntaxModel, [&seen](syntax::Operand const& operand) { return operandChainSound(operand, seen); }))
    return false;
  bool const everyFragmentChained =
      allOfKind<syntax::Fragment>(syntaxModel, [&](syntax::Fragment const& fragment) {
        return seen.contains(fragment.get()) || fragment == interaction->getRootFragment();
      });
  std::size_t const operands = countOfKind(syntaxModel, syntax::Operand::metaClass());
  return everyFragmentChained &&
         operandsReachedFromRoot(interaction->getRootFragment(), operands) == operands;
}

/// The operand that holds `element` in its collection `property`, or null.
ModelElementImpl const* holdingOperand(ModelElementImpl const& element,
                                       qf::zero::meta::Property const* property) {
  return element.getContainingProperty() == property ? element.getContainer() : nullptr;
}

/// A message is held by an operand whose chain holds one of its ends (moving one end alone
/// takes the message along, so the other may lie elsewhere); a composite fragment other
/// than the root is held by the operand whose chain it lies on.
bool holdersSound(qf::zero::Model const& syntaxModel, syntax::Interaction const& interaction) {
  bool const messagesHeld = allOfKind<syntax::Message>(syntaxModel, [](syntax::Message const& message) {
    ModelElementImpl const* holder = holdingOperand(*message.get(), syntax::OperandImpl::p_messages);
    syntax::MessageEnd const start = message->getStart();
    syntax::MessageEnd const end = message->getEnd();
    return holder &&
           ((start && start->getParent().get() == holder) || (end && end->getParent().get() == holder));
  });
  return messagesHeld &&
         allOfKind<syntax::CompositeFragment>(
             syntaxModel, [&interaction](syntax::CompositeFragment const& fragment) {
               return fragment == interaction->getRootFragment() ||
                      holdingOperand(*fragment.get(), syntax::OperandImpl::p_compositeFragments) ==
                          fragment->getParent().get();
             });
}

/// The kinds of syntax element that are shown, each by one twin: lifelines, messages and
/// their ends, composite fragments other than the root, and operands. Nothing else (the
/// interaction, the root fragment, head and tail fragments, definitions, operand infos,
/// conditions, backend elements) ever has one.
bool mayHaveATwin(ModelElementImpl const& element) {
  return element.isKindOf(syntax::Lifeline::metaClass()) || element.isKindOf(syntax::Message::metaClass()) ||
         element.isKindOf(syntax::MessageEnd::metaClass()) ||
         element.isKindOf(syntax::Operand::metaClass()) ||
         (element.isKindOf(syntax::CompositeFragment::metaClass()) &&
          !element.isKindOf(syntax::RootCompositeFragment::metaClass()));
}

/// Every view element is registered in the root diagram's map (so a syntax element has at
/// most one twin) and names an existing syntax element; a view lifeline names a syntax
/// lifeline.
bool viewTwinsSound(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel,
                    view::Diagram const& diagram) {
  return allOfKind<view::ViewElement>(viewModel,
                                      [&](view::ViewElement const& element) {
                                        if (element->getContainer() != diagram.get() ||
                                            element->getContainingProperty() !=
                                                view::DiagramImpl::p_viewElements)
                                          return false;
                                        auto const& named = element->getSyntaxElement();
                                        if (!named)
                                          return false;
                                        ModelElementImpl const* target = syntaxModel->findImpl(*named);
                                        if (!target || !target->isValid() || !mayHaveATwin(*target))
                                          return false;
                                        // A syntax lifeline's twin is a view lifeline, and a view lifeline's
                                        // a syntax lifeline.
                                        return element->isKindOf(view::Lifeline::metaClass()) ==
                                               target->isKindOf(syntax::Lifeline::metaClass());
                                      }) &&
         allOfKind<syntax::Lifeline>(syntaxModel, [&diagram](syntax::Lifeline const& lifeline) {
           // A lifeline that belongs to the interaction's tree has its twin.
           return !lifeline->getContainer() || diagram->getViewElements().find(lifeline.getUuid());
         });
}

/// No two lifelines have a backend element with the same id: one lifeline per backend
/// element, as addLifeline and changeUri keep it.
bool backendIdsSound(qf::zero::Model const& syntaxModel) {
  // Keyed by views of the ids, which the elements hold while the checks run.
  std::unordered_map<std::u16string_view, ModelElementImpl const*> lifelineOf;
  return allOfKind<syntax::BackendElement>(syntaxModel, [&lifelineOf](syntax::BackendElement const& backend) {
    ModelElementImpl const* owner = backend->getContainer();
    if (!owner || !owner->isKindOf(syntax::Lifeline::metaClass()))
      return true;
    auto const [at, fresh] = lifelineOf.emplace(backend->getElementID(), owner);
    return fresh || at->second == owner;
  });
}

bool finite(boost::optional<view::Position> const& position) {
  return !position || (std::isfinite(position->x) && std::isfinite(position->y));
}
bool finite(boost::optional<view::Size> const& size) {
  return !size || (std::isfinite(size->width) && std::isfinite(size->height));
}
bool finite(boost::optional<double> const& value) { return !value || std::isfinite(*value); }

/// Every figure of the view is a finite number.
bool viewGeometrySound(qf::zero::Model const& viewModel) {
  return allOfKind<view::ViewElement>(viewModel, [](view::ViewElement const& element) {
    if (!finite(element->getPosition()) || !finite(element->getSize()) || !finite(element->getZOrder()))
      return false;
    auto const lifeline = qf::zero::element_cast<view::Lifeline>(element);
    return !lifeline || std::isfinite(lifeline->getTailPosition());
  });
}

/// The view lifeline chains, numbered, and for each view lifeline the number of its chain.
struct LifelineChains {
  std::vector<view::Lifeline> heads;
  ElementTable<std::size_t> chainOf{0};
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
  chains.chainOf = ElementTable<std::size_t>(count);
  for (std::size_t chain = 0; chain < chains.heads.size(); ++chain)
    for (view::Lifeline lifeline = chains.heads[chain]; lifeline; lifeline = lifeline->getNext())
      if (!chains.chainOf.insert(lifeline.get(), chain))
        return false;
  // With the links agreeing, a lifeline reached from no head lies on a loop.
  return chains.chainOf.size() == count;
}

/// No chain holds a lifeline together with one of the lifelines nested in it: a depth-first
/// walk of the syntax lifelines (an explicit stack) counts, per chain, the lifelines of the
/// current path that lie on it.
bool chainsKeepToTheirRows(qf::zero::Model const& syntaxModel, syntax::Interaction const& interaction,
                           LifelineChains const& chains) {
  ElementTable<std::size_t> chainOfSyntax(chains.chainOf.size());
  chains.chainOf.forEach([&](ModelElementImpl const* viewLifeline, std::size_t chain) {
    auto const& named = static_cast<view::LifelineImpl const*>(viewLifeline)->getSyntaxElement();
    if (ModelElementImpl const* lifeline = named ? syntaxModel->findImpl(*named) : nullptr)
      chainOfSyntax.insert(lifeline, chain);
  });
  std::vector<std::size_t> onPath(chains.heads.size(), 0);
  struct Step {
    syntax::Lifeline lifeline;
    bool leaving;
  };
  std::vector<Step> steps;
  for (syntax::Lifeline const& top : interaction->getOwnedLifelines())
    steps.push_back({top, false});
  while (!steps.empty()) {
    Step const step = steps.back();
    steps.pop_back();
    std::size_t const* chain = chainOfSyntax.find(step.lifeline.get());
    if (step.leaving) {
      if (chain)
        --onPath[*chain];
      continue;
    }
    if (chain && onPath[*chain]++ > 0)
      return false;
    steps.push_back({step.lifeline, true});
    for (syntax::Lifeline const& child : step.lifeline->getChildren())
      steps.push_back({child, false});
  }
  return true;
}

bool lifelineChainsSound(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel,
                         syntax::Interaction const& interaction) {
  LifelineChains chains;
  return numberChains(viewModel, chains) && chainsKeepToTheirRows(syntaxModel, interaction, chains);
}

} // namespace

char16_t const* LoadChecks::findViolation(qf::zero::Model const& syntaxModel,
                                          qf::zero::Model const& viewModel) {
  syntax::Interaction interaction = firstTopLevel<syntax::Interaction>(syntaxModel);
  if (!interaction)
    return u"Interaction";
  if (!rootFragmentSound(interaction))
    return u"RootFragment";
  if (!fragmentChainsSound(syntaxModel, interaction))
    return u"FragmentChain";
  if (!holdersSound(syntaxModel, interaction))
    return u"FragmentHolder";
  view::Diagram const diagram = firstTopLevel<view::Diagram>(viewModel);
  if (!diagram)
    return u"Diagram";
  if (!viewTwinsSound(syntaxModel, viewModel, diagram))
    return u"ViewTwin";
  if (!viewGeometrySound(viewModel))
    return u"ViewGeometry";
  if (!lifelineChainsSound(syntaxModel, viewModel, interaction))
    return u"LifelineChain";
  if (!singleTopLevel(syntaxModel) || !singleTopLevel(viewModel))
    return u"TopLevel";
  if (!backendIdsSound(syntaxModel))
    return u"BackendId";
  return nullptr;
}

void LoadChecks::verify(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel) {
  if (char16_t const* failed = findViolation(syntaxModel, viewModel))
    raiseCommandError(commandKeys::InvalidDiagramContent, {failed});
}

void LoadChecks::raiseMissingViewModel() { raiseCommandError(commandKeys::MissingViewModel); }

} // namespace sd::core
