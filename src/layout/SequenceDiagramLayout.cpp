#include "layout/SequenceDiagramLayout.hpp"

#include "layout/LayoutConfig.hpp"

#include <sd/core/Operations.hpp>

#include <foundation/core/diag/terminate.hpp>
#include <qf/zero/Query.hpp>
#include <qf/zero/Visitor.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sd::core {

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

char const* const kSourceFile = "layout/SequenceDiagramLayout";

std::u16string const& messageToRightOfEventStyle() {
  static std::u16string const name = u"messageToRightOfEvent";
  return name;
}

std::u16string const& messageToLeftOfEventStyle() {
  static std::u16string const name = u"messageToLeftOfEvent";
  return name;
}

/// Element handles hash by the element they refer to (handles compare by identity).
struct ElementHash {
  std::size_t operator()(qf::zero::ModelElement const& element) const noexcept {
    return std::hash<qf::zero::ModelElementImpl const*>()(element.get());
  }
};

/// The sets of one run live in the covered-lifelines visitor's arena (see there).
using LifelineSet = std::pmr::unordered_set<syntax::Lifeline, ElementHash>;
using CoveredLifelinesMap = std::pmr::unordered_map<qf::zero::ModelElement, LifelineSet, ElementHash>;

/// A horizontal extent: x of the left and of the right edge.
struct HorizontalPosInfo {
  double left = 0;
  double right = 0;
};

/// The most steps a walk along a chain of `model` can take without repeating an element.
std::size_t walkBound(qf::zero::ModelElement const& element) {
  qf::zero::ModelImpl const* const model = element.isNull() ? nullptr : element->modelImpl();
  return model ? model->size() + 1 : 0;
}

/// The root diagram's map from syntax uuid to view twin, read into a flat hash table once
/// per run. A run looks twins up several times per element and never registers one, and
/// the map itself is a search tree whose lookups miss the cache at every level.
class ViewTwins {
public:
  explicit ViewTwins(view::Diagram const& diagram) {
    if (!diagram)
      return;
    std::map<qf::zero::Uuid, qf::zero::ModelElementImpl*> const& twins = diagram->getViewElements().items();
    std::size_t capacity = 16;
    while (capacity < twins.size() * 2)
      capacity *= 2;
    slots.resize(capacity);
    mask = capacity - 1;
    for (auto const& [key, twin] : twins) {
      std::size_t slot = hash(key) & mask;
      while (slots[slot].twin)
        slot = (slot + 1) & mask;
      slots[slot] = Slot{key, static_cast<view::ViewElementImpl*>(twin)};
    }
  }

  /// The view element registered under `syntaxElement`'s uuid, or null.
  view::ViewElement find(qf::zero::ModelElement const& syntaxElement) const {
    if (slots.empty() || syntaxElement.isNull())
      return view::ViewElement();
    qf::zero::Uuid const& key = syntaxElement.getUuid();
    for (std::size_t slot = hash(key) & mask; slots[slot].twin; slot = (slot + 1) & mask)
      if (slots[slot].key == key)
        return view::ViewElement(slots[slot].twin);
    return view::ViewElement();
  }

private:
  struct Slot {
    qf::zero::Uuid key{};
    view::ViewElementImpl* twin = nullptr;
  };

  static std::size_t hash(qf::zero::Uuid const& key) noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, key.data, sizeof high);
    std::memcpy(&low, key.data + sizeof high, sizeof low);
    std::uint64_t h = (high ^ (low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }

  std::vector<Slot> slots;
  std::size_t mask = 0;
};

/// The view twin of `element`: the view element registered under its uuid.
view::ViewElement findViewTwin(ViewTwins const& diagram, qf::zero::ModelElement const& element) {
  return diagram.find(element);
}

/// Places the twin of `element` at y `yStart` and, when the two differ, makes it
/// `yEnd - yStart` high. x and width stay. An element without a twin is skipped.
void setVerticalPosition(ViewTwins const& diagram, qf::zero::ModelElement const& element, double yStart,
                         double yEnd) {
  view::ViewElement const twin = findViewTwin(diagram, element);
  if (!twin)
    return;
  view::Position position = twin->getPosition().value_or(view::Position());
  position.y = yStart;
  twin->setPosition(position);
  double const height = yEnd - yStart;
  if (height != 0) {
    view::Size size = twin->getSize().value_or(view::Size());
    size.height = height;
    twin->setSize(size);
  }
}

/// The same across: x = `info.left` and, when not 0, width = its extent. y and height stay.
void setHorizontalPosition(ViewTwins const& diagram, qf::zero::ModelElement const& element,
                           HorizontalPosInfo const& info) {
  view::ViewElement const twin = findViewTwin(diagram, element);
  if (!twin)
    return;
  view::Position position = twin->getPosition().value_or(view::Position());
  position.x = info.left;
  twin->setPosition(position);
  double const width = info.right - info.left;
  if (width != 0) {
    view::Size size = twin->getSize().value_or(view::Size());
    size.width = width;
    twin->setSize(size);
  }
}

/// Small direct-mapped caches of recently seen pointers sit in front of hash lookups that
/// a pass repeats for most elements with few distinct keys (the lifelines).
constexpr std::size_t kRecentSlots = 16;
inline std::size_t recentSlot(void const* key) noexcept {
  return (reinterpret_cast<std::uintptr_t>(key) >> 4) & (kRecentSlots - 1);
}

/// The stem x of syntax lifelines (x of the view lifeline plus its tail position), looked
/// up once per lifeline and run: the fragment passes run after the lifeline row and do not
/// move lifelines. Empty for a lifeline whose view lifeline is missing or not placed.
class LifelineStems {
public:
  explicit LifelineStems(ViewTwins const& rootDiagram) : diagram(rootDiagram) {}

  std::optional<double> stemX(syntax::Lifeline const& lifeline) {
    if (lifeline.isNull())
      return std::nullopt;
    Recent& recent = recentStems[recentSlot(lifeline.get())];
    if (recent.lifeline == lifeline.get())
      return recent.stem;
    auto const [entry, inserted] = stems.try_emplace(lifeline.get());
    if (inserted)
      entry->second = lookUp(lifeline);
    recent = Recent{lifeline.get(), entry->second};
    return entry->second;
  }

private:
  std::optional<double> lookUp(syntax::Lifeline const& lifeline) const {
    view::Lifeline const viewLifeline = qf::zero::element_cast<view::Lifeline>(findViewTwin(diagram, lifeline));
    if (!viewLifeline || !viewLifeline->hasPosition())
      return std::nullopt;
    return viewLifeline->getPosition()->x + viewLifeline->getTailPosition();
  }

  struct Recent {
    qf::zero::ModelElementImpl const* lifeline = nullptr;
    std::optional<double> stem;
  };

  ViewTwins const& diagram;
  std::unordered_map<qf::zero::ModelElementImpl const*, std::optional<double>> stems;
  std::array<Recent, kRecentSlots> recentStems{}; ///< in front of `stems`
};

/// Binds a member function taking a typed handle as the handler of a metaclass. Dispatch
/// only reaches it with elements of that class or a subclass.
template <class Element, class Visitor, class Result>
std::function<Result(qf::zero::ModelElement const&)> bindHandler(Visitor* visitor,
                                                                 Result (Visitor::*method)(Element const&)) {
  return [visitor, method](qf::zero::ModelElement const& element) {
    return (visitor->*method)(Element(static_cast<typename Element::Impl*>(element.get())));
  };
}

// ---- lifeline row ----------------------------------------------------------------------

/// Lays the lifeline heads out row by row, left to right in the order of the view
/// lifeline chain; the children of a lifeline form the row below it, inside it.
class LayoutLifelinesVisitor {
public:
  LayoutLifelinesVisitor(qf::zero::Model syntax, qf::zero::Model view, double startX)
      : syntaxModel(std::move(syntax)), viewModel(std::move(view)), currentX(startX) {}

  /// The head of the view lifeline chain that holds the twin of `lifeline`.
  view::Lifeline getFirstViewLifeline(syntax::Lifeline const& lifeline) const {
    view::Lifeline const startingViewLifeline =
        qf::zero::query::Query<view::Lifeline>(viewModel)
            .where(*view::ViewElementImpl::p_syntaxElement, qf::zero::Value(lifeline.getUuid()))
            .single();
    view::Lifeline firstLifeline = startingViewLifeline;
    std::size_t remaining = walkBound(startingViewLifeline);
    while (firstLifeline && firstLifeline->hasPrevious() && remaining-- > 0) {
      firstLifeline = firstLifeline->getPrevious();
      if (!FL_DIAG_CHECK(firstLifeline != startingViewLifeline, kSourceFile, 1170))
        break;
    }
    return firstLifeline;
  }

  /// Lays out the row at `y` that holds the twins of `lifelines` (never empty).
  void visitChildren(double y, qf::zero::ElementList<syntax::Lifeline> const& lifelines) {
    if (lifelines.empty())
      return;
    view::Lifeline const firstLifeline = getFirstViewLifeline(lifelines[0]);
    view::Lifeline viewLifeline = firstLifeline;
    std::size_t remaining = walkBound(firstLifeline);
    while (viewLifeline && remaining-- > 0) {
      layOutLifeline(viewLifeline, y);
      viewLifeline = viewLifeline->getNext();
      if (!FL_DIAG_CHECK(viewLifeline != firstLifeline, kSourceFile, 1294))
        break;
    }
  }

private:
  void layOutLifeline(view::Lifeline const& viewLifeline, double y) {
    // Each lifeline is placed once per run. Rows that mix lifelines of different parents
    // (moveLifelines may chain a view lifeline into another parent's row) could otherwise
    // lead back into a row above and descend forever.
    if (!placed.insert(viewLifeline.get()).second)
      return;
    syntax::Lifeline const lifeline = qf::zero::element_cast<syntax::Lifeline>(
        syntaxModel->findElement(viewLifeline->getSyntaxElement().value_or(qf::zero::Uuid()), 1));
    if (!lifeline)
      return;
    LayoutConfig const* const config = LayoutConfig::getInstance();
    double const x0 = currentX;
    qf::zero::ElementList<syntax::Lifeline> const children = lifeline->getChildren();
    if (children.empty()) {
      viewLifeline->setPosition(view::Position{x0, y});
      viewLifeline->setSize(view::Size{config->LifelineWidth, config->LifelineHeight});
      viewLifeline->setTailPosition(config->LifelineWidth * 0.5);
      currentX = config->LifelineWidth + x0 + config->LifelineSpacingX;
      return;
    }
    currentX = config->LifelineParentEmptySpaceWidth + x0 + config->LifelineSpacingX;
    visitChildren(y + config->LifelineHeight + config->LifelineSpacingY, children);
    viewLifeline->setPosition(view::Position{x0, y});
    viewLifeline->setSize(view::Size{(currentX - config->LifelineSpacingX) - x0, config->LifelineHeight});
    viewLifeline->setTailPosition(config->LifelineParentEmptySpaceWidth * 0.5);
  }

  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  double currentX;
  std::unordered_set<qf::zero::ModelElementImpl const*> placed;
};

// ---- the walk shared by the fragment passes ----------------------------------------------

/// What a walk hands each visit's result to: `void(R)`, or `void()` for visits without one.
template <class R> struct VisitCallback {
  using type = std::function<void(R)>;
};
template <> struct VisitCallback<void> {
  using type = std::function<void()>;
};

/// A fragment-pass visitor: adds the walk over an operand's fragment chain.
template <class VisitReturnT> class ChildFragmentVisitor : public qf::zero::Visitor<VisitReturnT> {
public:
  using ProcessVisitCallback = typename VisitCallback<VisitReturnT>::type;

  ChildFragmentVisitor() = default;
  ~ChildFragmentVisitor() override = default;

  /// Visits the fragments of `operand` from its head to its tail, both included, handing
  /// each result to `callback` when it has a target. Stops when the chain comes back to
  /// the head (a broken chain, reported to the assertion facility).
  template <class Callback = ProcessVisitCallback>
  void visitChildren(syntax::Operand const& operand, Callback const& callback) {
    if (!operand)
      return;
    bool const hasTarget = callbackHasTarget(callback);
    syntax::Fragment const head = operand->getHeadFragment();
    syntax::Fragment currentFragment = head;
    std::size_t remaining = walkBound(operand);
    while (currentFragment && remaining-- > 0) {
      if constexpr (std::is_void_v<VisitReturnT>) {
        this->visit(currentFragment);
        if (hasTarget)
          callback();
      } else {
        VisitReturnT result = this->visit(currentFragment);
        if (hasTarget)
          callback(std::move(result));
      }
      currentFragment = currentFragment->getNext();
      if (!FL_DIAG_CHECK(currentFragment != head, kSourceFile, 104))
        break;
    }
  }

protected:
  using Handler = typename qf::zero::Visitor<VisitReturnT>::Handler;

  /// A handler that does nothing and gives the default result.
  static Handler nothing() {
    return [](qf::zero::ModelElement const&) {
      if constexpr (!std::is_void_v<VisitReturnT>)
        return VisitReturnT{};
    };
  }

private:
  template <class Callback> static bool callbackHasTarget(Callback const& callback) {
    if constexpr (std::is_constructible_v<bool, Callback const&>)
      return static_cast<bool>(callback);
    else
      return true;
  }
};

// ---- pass 1: vertical placement ------------------------------------------------------------

/// Gives composite fragments and operands their y and height, message ends their y, in
/// document order with one running y.
class LayoutFragmentsVertical final : public ChildFragmentVisitor<void> {
public:
  explicit LayoutFragmentsVertical(ViewTwins const& rootDiagram)
      : diagram(rootDiagram), config(LayoutConfig::getInstance()), currentY(config->FragmentInitialStartY) {
    registerHandler(syntax::CompositeFragment::metaClass(),
                    bindHandler(this, &LayoutFragmentsVertical::visitCompositeFragment));
    registerHandler(syntax::Operand::metaClass(), bindHandler(this, &LayoutFragmentsVertical::visitOperand));
    registerHandler(syntax::OperandHeadFragment::metaClass(), nothing());
    registerHandler(syntax::OperandTailFragment::metaClass(), nothing());
    registerHandler(syntax::MessageEnd::metaClass(), bindHandler(this, &LayoutFragmentsVertical::visitMessageEnd));
    registerHandler(qf::zero::ModelElement::metaClass(), nothing());
  }
  ~LayoutFragmentsVertical() override = default;

private:
  void visitCompositeFragment(syntax::CompositeFragment const& fragment) {
    double const start = currentY;
    qf::zero::ElementList<syntax::Operand> const operands = fragment->getOperands();
    if (operands.empty()) {
      currentY = config->EmptyFragmentOrOperandHeight + currentY;
    } else {
      if (!fragment->isKindOf(syntax::RootCompositeFragment::metaClass()))
        currentY = currentY + config->CompositeFragmentHeaderYSpacing;
      for (syntax::Operand const operand : operands)
        visit(operand);
    }
    setVerticalPosition(diagram, fragment, start, currentY);
    currentY = currentY + config->FragmentSpacingY;
  }

  void visitOperand(syntax::Operand const& operand) {
    double const start = currentY;
    currentY = currentY + config->OperandStartSpacingY;
    visitChildren(operand, ProcessVisitCallback());
    syntax::OperandHeadFragment const head = operand->getHeadFragment();
    syntax::Fragment const first = head ? head->getNext() : syntax::Fragment();
    if (first == operand->getTailFragment())
      currentY = config->EmptyFragmentOrOperandHeight + currentY;
    setVerticalPosition(diagram, operand, start, currentY);
  }

  void visitMessageEnd(syntax::MessageEnd const& end) {
    setVerticalPosition(diagram, end, currentY, currentY);
    syntax::MessageEnd const nextEnd = qf::zero::element_cast<syntax::MessageEnd>(end->getNext());
    bool endsOfOneMessageInARow = false;
    if (nextEnd)
      if (syntax::Message const startedHere = end->getStartMessage())
        endsOfOneMessageInARow = nextEnd->getEndMessage() == startedHere;
    if (!endsOfOneMessageInARow)
      currentY = currentY + config->FragmentSpacingY;
    else if (coveredLifeline(end) == coveredLifeline(nextEnd))
      currentY = currentY + config->NonCrossingSelfMessageSpacingY;
  }

  /// The lifeline of a message event; none for a gate.
  static qf::zero::ModelElementImpl const* coveredLifeline(syntax::MessageEnd const& end) {
    syntax::MessageEvent const event = qf::zero::element_cast<syntax::MessageEvent>(end);
    return event ? event->getCoveredLifeline().get() : nullptr;
  }

  ViewTwins const& diagram;
  LayoutConfig const* config;
  double currentY;
};

// ---- pass 2: covered lifelines --------------------------------------------------------------

/// Works out the lifelines that each operand and composite fragment covers: those of the
/// message events inside it. A composite fragment that covers none takes the lifelines of
/// its nearest enclosing fragment below the root that covers any.
class GetCoveredLifelinesVisitor final : public ChildFragmentVisitor<LifelineSet const*> {
public:
  GetCoveredLifelinesVisitor() {
    registerHandler(syntax::RootCompositeFragment::metaClass(), bindHandler(this, &GetCoveredLifelinesVisitor::visitRoot));
    registerHandler(syntax::CompositeFragment::metaClass(),
                    bindHandler(this, &GetCoveredLifelinesVisitor::visitCompositeFragment));
    registerHandler(syntax::Operand::metaClass(), bindHandler(this, &GetCoveredLifelinesVisitor::visitOperand));
    registerHandler(syntax::OperandHeadFragment::metaClass(), nothing());
    registerHandler(syntax::OperandTailFragment::metaClass(), nothing());
    registerHandler(syntax::MessageEvent::metaClass(), bindHandler(this, &GetCoveredLifelinesVisitor::visitMessageEvent));
    registerHandler(syntax::FormalGate::metaClass(), nothing());
    registerHandler(qf::zero::ModelElement::metaClass(), nothing());
  }
  ~GetCoveredLifelinesVisitor() override = default;

  CoveredLifelinesMap const& getCoveredLifelines() const noexcept { return coveredLifelines; }

  /// The lifelines of `fragment`, or, when it covers none, those of its nearest enclosing
  /// composite fragment that covers any (which `fragment` then takes as its own). Null
  /// when there is none below the root; the root never lends its lifelines.
  LifelineSet const* getEnclosingCoveredLifelines(syntax::CompositeFragment const& fragment) {
    std::vector<syntax::CompositeFragment> borrowers;
    LifelineSet const* found = nullptr;
    syntax::CompositeFragment current = fragment;
    std::size_t remaining = walkBound(fragment);
    while (current && remaining-- > 0) {
      fragmentsWithoutLifelines.erase(current);
      if (&current->metaClass() == &syntax::RootCompositeFragment::metaClass())
        break;
      auto const stored = coveredLifelines.find(current);
      if (stored != coveredLifelines.end() && !stored->second.empty()) {
        found = &stored->second;
        break;
      }
      borrowers.push_back(current);
      current = enclosingFragment(current);
    }
    if (found)
      for (syntax::CompositeFragment const& borrower : borrowers)
        coveredLifelines[borrower] = *found;
    return found;
  }

private:
  static syntax::CompositeFragment enclosingFragment(syntax::CompositeFragment const& fragment) {
    syntax::Operand const operand = fragment->getParent();
    return operand ? operand->getParent() : syntax::CompositeFragment();
  }

  LifelineSet const* visitRoot(syntax::RootCompositeFragment const& root) {
    LifelineSet const* const covered = visitCompositeFragment(root);
    while (!fragmentsWithoutLifelines.empty()) {
      syntax::CompositeFragment const waiting = *fragmentsWithoutLifelines.begin();
      getEnclosingCoveredLifelines(waiting);
    }
    return covered;
  }

  LifelineSet const* visitCompositeFragment(syntax::CompositeFragment const& fragment) {
    LifelineSet& covered = coveredLifelines[fragment];
    covered.clear();
    for (syntax::Operand const operand : fragment->getOperands())
      if (LifelineSet const* const operandLifelines = visit(operand))
        covered.insert(operandLifelines->begin(), operandLifelines->end());
    if (covered.empty())
      fragmentsWithoutLifelines.insert(fragment);
    return &covered;
  }

  LifelineSet const* visitOperand(syntax::Operand const& operand) {
    LifelineSet& covered = coveredLifelines[operand];
    covered.clear();
    // The events on one lifeline hand back the same set: merge each such set once.
    std::array<LifelineSet const*, kRecentSlots> merged{};
    visitChildren(operand, [&covered, &merged](LifelineSet const* childLifelines) {
      if (!childLifelines)
        return;
      LifelineSet const*& recent = merged[recentSlot(childLifelines)];
      if (recent == childLifelines)
        return;
      recent = childLifelines;
      covered.insert(childLifelines->begin(), childLifelines->end());
    });
    return &covered;
  }

  /// The set holding the event's lifeline alone. Events on one lifeline share one set:
  /// only the sets of operands and composite fragments are read afterwards.
  LifelineSet const* visitMessageEvent(syntax::MessageEvent const& event) {
    syntax::Lifeline const lifeline = event->getCoveredLifeline();
    if (!lifeline)
      return nullptr;
    auto const [entry, inserted] = singleLifelineSets.try_emplace(lifeline.get());
    if (inserted)
      entry->second.insert(lifeline);
    return &entry->second;
  }

  /// Every operand and fragment holds the union of what it contains, so a run makes
  /// entries in proportion to fragments times lifelines; they are all dropped together
  /// when the run ends, so they come from one arena instead of one allocation each.
  std::pmr::monotonic_buffer_resource arena;
  CoveredLifelinesMap coveredLifelines{&arena};
  std::unordered_set<syntax::CompositeFragment, ElementHash> fragmentsWithoutLifelines;
  std::pmr::unordered_map<qf::zero::ModelElementImpl const*, LifelineSet> singleLifelineSets{&arena};
};

// ---- pass 3: horizontal placement ------------------------------------------------------------

std::optional<HorizontalPosInfo> merge(std::optional<HorizontalPosInfo> accumulated,
                                       std::optional<HorizontalPosInfo> const& incoming) {
  if (!accumulated)
    return incoming;
  if (!incoming)
    return accumulated;
  accumulated->left = std::min(accumulated->left, incoming->left);
  accumulated->right = std::max(accumulated->right, incoming->right);
  return accumulated;
}

/// Makes every composite fragment as wide as the stems of the lifelines it covers plus a
/// margin, and wide enough to enclose the fragments nested in it; its operands take its x
/// and width, message ends x 0.
class LayoutFragmentsHorizontal final : public ChildFragmentVisitor<std::optional<HorizontalPosInfo>> {
public:
  LayoutFragmentsHorizontal(qf::zero::Model syntax, ViewTwins const& rootDiagram,
                            CoveredLifelinesMap const& covered, LifelineStems& lifelineStems)
      : syntaxModel(std::move(syntax)), diagram(rootDiagram), coveredLifelines(&covered), stems(lifelineStems),
        config(LayoutConfig::getInstance()) {
    registerHandler(syntax::CompositeFragment::metaClass(),
                    bindHandler(this, &LayoutFragmentsHorizontal::visitCompositeFragment));
    registerHandler(syntax::Operand::metaClass(), bindHandler(this, &LayoutFragmentsHorizontal::visitOperand));
    registerHandler(syntax::MessageEnd::metaClass(), bindHandler(this, &LayoutFragmentsHorizontal::visitMessageEnd));
  }
  ~LayoutFragmentsHorizontal() override = default;

private:
  std::optional<HorizontalPosInfo> visitMessageEnd(syntax::MessageEnd const& end) {
    setHorizontalPosition(diagram, end, HorizontalPosInfo{0, 0});
    return std::nullopt;
  }

  std::optional<HorizontalPosInfo> visitOperand(syntax::Operand const& operand) {
    std::optional<HorizontalPosInfo> extent;
    visitChildren(operand, [&extent](std::optional<HorizontalPosInfo> const& child) { extent = merge(extent, child); });
    return extent;
  }

  std::optional<HorizontalPosInfo> visitCompositeFragment(syntax::CompositeFragment const& fragment) {
    qf::zero::ElementList<syntax::Operand> const operands = fragment->getOperands();
    std::optional<HorizontalPosInfo> child;
    for (syntax::Operand const operand : operands)
      child = merge(child, visit(operand));
    if (child) {
      child->left = child->left - config->ChildFragmentXSpacing;
      child->right = child->right + config->ChildFragmentXSpacing;
    }
    HorizontalPosInfo extent = coveredExtent(fragment);
    if (child) {
      extent.left = std::min(extent.left, child->left);
      extent.right = std::max(extent.right, child->right);
    }
    setHorizontalPosition(diagram, fragment, extent);
    for (syntax::Operand const operand : operands)
      setHorizontalPosition(diagram, operand, extent);
    return extent;
  }

  /// The extent of the lifelines `fragment` covers; all lifelines when it covers none.
  HorizontalPosInfo coveredExtent(syntax::CompositeFragment const& fragment) {
    auto const covered = coveredLifelines->find(fragment);
    if (covered != coveredLifelines->end() && !covered->second.empty())
      if (std::optional<HorizontalPosInfo> const extent = getLifelinesHorizontalPosInfo(covered->second))
        return *extent;
    return getAllLifelinesPosInfo();
  }

  /// The extent of every lifeline of the syntax model, nested ones included; computed once
  /// per run, on first need.
  HorizontalPosInfo getAllLifelinesPosInfo() {
    if (!allLifelinesPosInfo) {
      std::vector<syntax::Lifeline> const lifelines = qf::zero::query::Query<syntax::Lifeline>(syntaxModel).all();
      allLifelinesPosInfo = getLifelinesHorizontalPosInfo(lifelines);
      if (!allLifelinesPosInfo)
        allLifelinesPosInfo = HorizontalPosInfo{config->FragmentXPosNoLifelines,
                                                config->FragmentWidthNoLifelines + config->FragmentXPosNoLifelines};
    }
    return *allLifelinesPosInfo;
  }

  /// From the leftmost to the rightmost stem of `lifelines`, widened by the margin on
  /// each side; empty when none of them is placed.
  template <class Lifelines> std::optional<HorizontalPosInfo> getLifelinesHorizontalPosInfo(Lifelines const& lifelines) {
    std::optional<double> smallest;
    std::optional<double> largest;
    for (syntax::Lifeline const& lifeline : lifelines) {
      std::optional<double> const x = stems.stemX(lifeline);
      if (!x)
        continue;
      smallest = smallest ? std::min(*smallest, *x) : *x;
      largest = largest ? std::max(*largest, *x) : *x;
    }
    if (!smallest)
      return std::nullopt;
    return HorizontalPosInfo{*smallest - config->FragmentLifelineXSpacing, *largest + config->FragmentLifelineXSpacing};
  }

  qf::zero::Model syntaxModel;
  ViewTwins const& diagram;
  CoveredLifelinesMap const* coveredLifelines;
  LifelineStems& stems;
  LayoutConfig const* config;
  std::optional<HorizontalPosInfo> allLifelinesPosInfo;
};

// ---- pass 4: z-order -----------------------------------------------------------------------

/// Gives every operand and composite fragment a z-order below everything it contains.
class ComputeFragmentZOrder final : public ChildFragmentVisitor<long> {
public:
  explicit ComputeFragmentZOrder(ViewTwins const& rootDiagram) : diagram(rootDiagram) {
    registerHandler(syntax::CompositeFragment::metaClass(),
                    bindHandler(this, &ComputeFragmentZOrder::visitCompositeFragment));
    registerHandler(syntax::Operand::metaClass(), bindHandler(this, &ComputeFragmentZOrder::visitOperand));
    registerHandler(qf::zero::ModelElement::metaClass(),
                    [](qf::zero::ModelElement const&) -> long { return -1; });
  }
  ~ComputeFragmentZOrder() override = default;

private:
  long visitOperand(syntax::Operand const& operand) {
    long z = -1;
    visitChildren(operand, [&z](long content) { z = std::min(z, content - 1); });
    setZOrder(operand, z);
    return z;
  }

  long visitCompositeFragment(syntax::CompositeFragment const& fragment) {
    long z = -1;
    for (syntax::Operand const operand : fragment->getOperands())
      z = std::min(z, visit(operand) - 1);
    setZOrder(fragment, z);
    return z;
  }

  void setZOrder(qf::zero::ModelElement const& element, long z) const {
    if (view::ViewElement const twin = findViewTwin(diagram, element))
      twin->setZOrder(static_cast<double>(z));
  }

  ViewTwins const& diagram;
};

// ---- pass 5: message direction styles ---------------------------------------------------------

/// Whether `styles` holds `wanted` and not `unwanted`. Style sets are small and the two
/// names differ in length, so one pass of length and byte compares beats two tree searches
/// of character-by-character compares.
bool carriesOnly(qf::zero::StringSet const& styles, std::u16string const& wanted, std::u16string const& unwanted) {
  auto const same = [](std::u16string const& a, std::u16string const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
  };
  bool hasWanted = false;
  for (std::u16string const& style : styles) {
    if (same(style, unwanted))
      return false;
    hasWanted = hasWanted || same(style, wanted);
  }
  return hasWanted;
}

/// Marks the twin of every message event with the side on which its message leaves it.
void updateMessageDirectionStyles(qf::zero::Model const& syntaxModel, ViewTwins const& diagram,
                                  LifelineStems& stems) {
  qf::zero::query::Query<syntax::MessageEvent>(syntaxModel).forEach([&](syntax::MessageEvent const& event) {
    std::optional<double> const own = stems.stemX(event->getCoveredLifeline());
    view::ViewElement const twin = findViewTwin(diagram, event);
    if (!own || !twin)
      return;
    syntax::MessageEnd otherEnd;
    if (event->hasStartMessage())
      otherEnd = event->getStartMessage()->getEnd();
    else if (syntax::Message const message = event->getEndMessage())
      otherEnd = message->getStart();
    double other = -std::numeric_limits<double>::infinity();
    if (otherEnd && &otherEnd->metaClass() == &syntax::MessageEvent::metaClass()) {
      auto const otherEvent = qf::zero::element_cast<syntax::MessageEvent>(otherEnd);
      other = stems.stemX(otherEvent->getCoveredLifeline()).value_or(std::numeric_limits<double>::quiet_NaN());
    }
    bool const toTheRight = other >= *own;
    if (carriesOnly(twin->getStyles(), toTheRight ? messageToRightOfEventStyle() : messageToLeftOfEventStyle(),
                    toTheRight ? messageToLeftOfEventStyle() : messageToRightOfEventStyle()))
      return; // already marked: nothing to write
    qf::zero::StringSetRef styles = twin->getStylesMutable();
    if (toTheRight) {
      styles.insert(messageToRightOfEventStyle());
      styles.erase(messageToLeftOfEventStyle());
    } else {
      styles.erase(messageToRightOfEventStyle());
      styles.insert(messageToLeftOfEventStyle());
    }
  });
}

} // namespace

SequenceDiagramLayout const& SequenceDiagramLayout::getInstance() {
  static SequenceDiagramLayout const instance;
  return instance;
}

void SequenceDiagramLayout::layout(Operations const* operations, qf::zero::Model const& viewModel,
                                   syntax::Interaction const& interaction, view::Diagram const& diagram) const {
  LayoutConfig const* const config = LayoutConfig::getInstance();
  LayoutLifelinesVisitor lifelines(operations->getSyntaxModel(), viewModel, config->LifelineStartX);
  double const startY = config->LifelineStartY;
  qf::zero::ElementList<syntax::Lifeline> const ownedLifelines = interaction->getOwnedLifelines();
  if (!ownedLifelines.empty())
    lifelines.visitChildren(startY, ownedLifelines);
  layoutFragments(operations, interaction, diagram);
}

void SequenceDiagramLayout::forceFullLayout(Operations const* operations, qf::zero::Model const& viewModel,
                                            syntax::Interaction const& interaction,
                                            view::Diagram const& diagram) const {
  layout(operations, viewModel, interaction, diagram);
}

void SequenceDiagramLayout::layoutFragments(Operations const* operations, syntax::Interaction const& interaction,
                                            view::Diagram const& diagram) const {
  syntax::RootCompositeFragment const root = interaction->getRootFragment();
  qf::zero::Model const& syntaxModel = operations->getSyntaxModel();
  ViewTwins const twins(diagram);
  LifelineStems stems(twins);
  {
    LayoutFragmentsVertical vertical(twins);
    vertical.visit(root);
  }
  GetCoveredLifelinesVisitor covered;
  covered.visit(root);
  {
    LayoutFragmentsHorizontal horizontal(syntaxModel, twins, covered.getCoveredLifelines(), stems);
    horizontal.visit(root);
  }
  {
    ComputeFragmentZOrder zOrder(twins);
    zOrder.visit(root);
  }
  updateMessageDirectionStyles(syntaxModel, twins, stems);
}

} // namespace sd::core
