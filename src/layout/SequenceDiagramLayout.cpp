#include "layout/SequenceDiagramLayout.hpp"

#include "layout/LayoutConfig.hpp"

#include <sd/core/Operations.hpp>

#include <foundation/core/diag/terminate.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Query.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sd::core {

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

char const* const kSourceFile = "layout/SequenceDiagramLayout";

/// The direction styles of message events. Plain texts: the walk compares them with every
/// event's styles, and a function-local static would be a guarded call each time.
constexpr std::u16string_view kMessageToRightOfEvent = u"messageToRightOfEvent";
constexpr std::u16string_view kMessageToLeftOfEvent = u"messageToLeftOfEvent";

/// The metaclasses that the layout tests elements against, looked up once: each lookup is
/// a call into the metamodel's library, and the walk makes several per element.
struct LayoutClasses {
  qf::zero::meta::Class const& viewElement = view::ViewElement::metaClass();
  qf::zero::meta::Class const& compositeFragment = syntax::CompositeFragment::metaClass();
  qf::zero::meta::Class const& rootCompositeFragment = syntax::RootCompositeFragment::metaClass();
  qf::zero::meta::Class const& operandHeadFragment = syntax::OperandHeadFragment::metaClass();
  qf::zero::meta::Class const& messageEnd = syntax::MessageEnd::metaClass();
  qf::zero::meta::Class const& messageEvent = syntax::MessageEvent::metaClass();
};

LayoutClasses const& layoutClasses() {
  static LayoutClasses const classes;
  return classes;
}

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

/// The view twins of syntax elements. The twin of a syntax element is the view element
/// that the root diagram holds in `viewElements` under the syntax element's uuid; the map
/// is keyed by the twin's `syntaxElement`, so it is the one element with that attribute and
/// that container, and an element that passes that check is the map's answer.
///
/// A syntax element keeps its twin as its cached link, checked at every use; where the
/// link is missing or stale, the twin is found through the view model's index of
/// `ViewElement.syntaxElement` (kept up to date by every write, roll-back and load) and
/// linked. So a run builds no table and walks no tree, and a twin costs one check of an
/// element that the layout writes anyway.
class ViewTwins {
public:
  explicit ViewTwins(view::Diagram const& rootDiagram)
      : diagram(rootDiagram.get()), viewModel(rootDiagram.isNull() ? nullptr : rootDiagram->modelImpl()) {}

  /// The view element registered under `syntaxElement`'s uuid, or null.
  view::ViewElement find(qf::zero::ModelElement const& syntaxElement) const {
    return find(syntaxElement.get());
  }
  view::ViewElement find(qf::zero::ModelElementImpl const* syntaxElement) const {
    return view::ViewElement(findImpl(syntaxElement));
  }

  /// The same without a handle: the walk reads and writes twins without counting on them,
  /// so an unchanged twin is only read.
  view::ViewElementImpl* findImpl(qf::zero::ModelElementImpl const* syntaxElement) const {
    return syntaxElement ? confirm(*syntaxElement, syntaxElement->getCachedLink()) : nullptr;
  }

  /// The twin of `syntaxElement`, where `linked` is the element's cached link as read
  /// earlier (perhaps null or stale).
  view::ViewElementImpl* confirm(qf::zero::ModelElementImpl const& syntaxElement,
                                 qf::zero::ModelElementImpl* linked) const {
    if (!viewModel)
      return nullptr;
    if (linked && isTwinOf(*linked, syntaxElement))
      return static_cast<view::ViewElementImpl*>(linked);
    std::vector<qf::zero::ModelElementImpl*> const* const named = viewModel->indexLookup(
        *view::ViewElementImpl::p_syntaxElement, qf::zero::Value(syntaxElement.getUuid()));
    if (named)
      for (qf::zero::ModelElementImpl* const element : *named)
        if (isTwinOf(*element, syntaxElement)) {
          syntaxElement.setCachedLink(element);
          return static_cast<view::ViewElementImpl*>(element);
        }
    return nullptr;
  }

private:
  bool isTwinOf(qf::zero::ModelElementImpl const& candidate,
                qf::zero::ModelElementImpl const& syntaxElement) const {
    if (!candidate.isValid() || candidate.getContainer() != diagram ||
        candidate.getContainingProperty() != view::DiagramImpl::p_viewElements ||
        !candidate.metaClass().isKindOf(classes.viewElement))
      return false;
    boost::optional<qf::zero::Uuid> const& key =
        static_cast<view::ViewElementImpl const&>(candidate).getSyntaxElement();
    return key && *key == syntaxElement.getUuid();
  }

  qf::zero::ModelElementImpl const* diagram;
  qf::zero::ModelImpl const* viewModel;
  LayoutClasses const& classes = layoutClasses();
};

/// The view twin of `element`: the view element registered under its uuid.
view::ViewElement findViewTwin(ViewTwins const& diagram, qf::zero::ModelElement const& element) {
  return diagram.find(element);
}

/// A small direct-mapped cache of recently seen lifelines sits in front of the hash
/// lookup that the walk repeats for every message event.
constexpr std::size_t kRecentSlots = 64;
inline std::size_t recentSlot(void const* key) noexcept {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 58);
}

/// The stem x of syntax lifelines (x of the view lifeline plus its tail position), looked
/// up once per lifeline and run: the fragment passes run after the lifeline row and do not
/// move lifelines. Empty for a lifeline whose view lifeline is missing or not placed.
class LifelineStems {
  struct Recent {
    qf::zero::ModelElementImpl const* lifeline = nullptr;
    std::optional<double> stem;
  };

public:
  explicit LifelineStems(ViewTwins const& rootDiagram) : diagram(rootDiagram) {}

  std::optional<double> stemX(syntax::Lifeline const& lifeline) { return stemX(lifeline.get()); }
  std::optional<double> stemX(qf::zero::ModelElementImpl* lifeline) {
    if (!lifeline)
      return std::nullopt;
    Recent& recent = recentStems[recentSlot(lifeline)];
    if (recent.lifeline == lifeline)
      return recent.stem;
    return remember(recent, lifeline);
  }

private:
  /// The stem of a lifeline not among the recent ones; the walk asks for few lifelines
  /// that often, so this stays out of line.
  __attribute__((noinline)) std::optional<double> remember(Recent& recent,
                                                           qf::zero::ModelElementImpl* lifeline) {
    auto const [entry, inserted] = stems.try_emplace(lifeline);
    if (inserted)
      entry->second = lookUp(lifeline);
    recent = Recent{lifeline, entry->second};
    return entry->second;
  }

  std::optional<double> lookUp(qf::zero::ModelElementImpl* lifeline) const {
    view::Lifeline const viewLifeline =
        qf::zero::element_cast<view::Lifeline>(findViewTwin(diagram, qf::zero::ModelElement(lifeline)));
    if (!viewLifeline || !viewLifeline->hasPosition())
      return std::nullopt;
    return viewLifeline->getPosition()->x + viewLifeline->getTailPosition();
  }

  ViewTwins const& diagram;
  std::unordered_map<qf::zero::ModelElementImpl const*, std::optional<double>> stems;
  std::array<Recent, kRecentSlots> recentStems{}; ///< in front of `stems`
};

// ---- lifeline row ----------------------------------------------------------------------

/// Lays the lifeline heads out row by row, left to right in the order of the view
/// lifeline chain; the children of a lifeline form the row below it, inside it. The rows
/// below the one being laid out wait on an explicit stack, so any depth of nesting fits.
class LayoutLifelinesVisitor {
public:
  LayoutLifelinesVisitor(qf::zero::Model syntax, qf::zero::Model view, double startX)
      : syntaxModel(std::move(syntax)), viewModel(std::move(view)), currentX(startX),
        config(LayoutConfig::getInstance()) {}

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

  /// Lays out the row at `y` that holds the twins of `lifelines`, and every row below it.
  void visitChildren(double y, qf::zero::ElementList<syntax::Lifeline> const& lifelines) {
    if (lifelines.empty())
      return;
    openRow(y, lifelines[0], view::Lifeline(), currentX);
    while (!rows.empty()) {
      Row& row = rows.back();
      if (!row.current || row.remaining-- == 0) {
        closeRow();
        continue;
      }
      if (!layOutLifeline(row))
        advance(rows.back());
    }
  }

private:
  /// A row being laid out: its chain, where the walk stands, and the parent whose figures
  /// wait for the row's end.
  struct Row {
    double y;
    view::Lifeline firstLifeline;
    view::Lifeline current;
    std::size_t remaining;
    view::Lifeline parent; ///< null for the top row
    double parentX0;       ///< x of the parent's left edge
  };

  void openRow(double y, syntax::Lifeline const& member, view::Lifeline const& parent, double parentX0) {
    view::Lifeline const first = getFirstViewLifeline(member);
    rows.push_back(Row{y, first, first, walkBound(first), parent, parentX0});
  }

  /// Ends the row on top: places its parent around it and moves on in the row above.
  void closeRow() {
    Row const row = std::move(rows.back());
    rows.pop_back();
    if (!row.parent)
      return;
    double const x0 = row.parentX0;
    view::Lifeline const& viewLifeline = row.parent;
    double const parentY = rows.back().y;
    viewLifeline->setPosition(view::Position{x0, parentY});
    viewLifeline->setSize(view::Size{(currentX - config->LifelineSpacingX) - x0, config->LifelineHeight});
    viewLifeline->setTailPosition(config->LifelineParentEmptySpaceWidth * 0.5);
    advance(rows.back());
  }

  void advance(Row& row) {
    view::Lifeline const& firstLifeline = row.firstLifeline;
    view::Lifeline viewLifeline = row.current->getNext();
    if (!FL_DIAG_CHECK(viewLifeline != firstLifeline, kSourceFile, 1294))
      viewLifeline = view::Lifeline();
    row.current = std::move(viewLifeline);
  }

  /// Places the lifeline the row stands on. True when that opened the row of its
  /// children (the row moves on once that row is done).
  bool layOutLifeline(Row& row) {
    view::Lifeline const viewLifeline = row.current;
    double const y = row.y;
    // Each lifeline is placed once per run. Rows that mix lifelines of different parents
    // (moveLifelines may chain a view lifeline into another parent's row) could otherwise
    // lead back into a row above and descend forever.
    if (!placed.insert(viewLifeline.get()).second)
      return false;
    syntax::Lifeline const lifeline = qf::zero::element_cast<syntax::Lifeline>(
        syntaxModel->findElement(viewLifeline->getSyntaxElement().value_or(qf::zero::Uuid()), 1));
    if (!lifeline)
      return false;
    double const x0 = currentX;
    qf::zero::ElementList<syntax::Lifeline> const children = lifeline->getChildren();
    if (children.empty()) {
      viewLifeline->setPosition(view::Position{x0, y});
      viewLifeline->setSize(view::Size{config->LifelineWidth, config->LifelineHeight});
      viewLifeline->setTailPosition(config->LifelineWidth * 0.5);
      currentX = config->LifelineWidth + x0 + config->LifelineSpacingX;
      return false;
    }
    currentX = config->LifelineParentEmptySpaceWidth + x0 + config->LifelineSpacingX;
    openRow(y + config->LifelineHeight + config->LifelineSpacingY, children[0], viewLifeline, x0);
    return true;
  }

  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  double currentX;
  LayoutConfig const* config;
  std::vector<Row> rows; ///< the row being laid out on top, the rows above it below
  std::unordered_set<qf::zero::ModelElementImpl const*> placed;
};

// ---- message direction styles -----------------------------------------------------------------

/// Whether `styles` holds `wanted` and not `unwanted`. Style sets are small and the two
/// names differ in length, so one pass of length and byte compares beats two tree searches
/// of character-by-character compares.
bool carriesOnly(qf::zero::StringSet const& styles, std::u16string_view wanted,
                 std::u16string_view unwanted) {
  auto const same = [](std::u16string const& a, std::u16string_view b) {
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

/// The links that the walk follows, read in place. The framework's reflective read of a
/// link (`slotValue`) boxes it into a `Value` through a virtual call; the walk reads
/// several per element. Each reader derives from its element class only to name the
/// class's protected field, and is given only elements of that class.
struct FragmentLinks : syntax::FragmentImpl {
  static qf::zero::ModelElementImpl* next(qf::zero::ModelElementImpl const& fragment) {
    return static_cast<syntax::FragmentImpl const&>(fragment).*(&FragmentLinks::next_);
  }
};
struct MessageEventLinks : syntax::MessageEventImpl {
  static qf::zero::ModelElementImpl* coveredLifeline(qf::zero::ModelElementImpl const& event) {
    return static_cast<syntax::MessageEventImpl const&>(event).*(&MessageEventLinks::coveredLifeline_);
  }
};
struct MessageLinks : syntax::MessageImpl {
  static qf::zero::ModelElementImpl* start(qf::zero::ModelElementImpl const& message) {
    return static_cast<syntax::MessageImpl const&>(message).*(&MessageLinks::start_);
  }
  static qf::zero::ModelElementImpl* end(qf::zero::ModelElementImpl const& message) {
    return static_cast<syntax::MessageImpl const&>(message).*(&MessageLinks::end_);
  }
};

/// The lifeline a message end covers: a message event's `coveredLifeline`; none for a gate.
qf::zero::ModelElementImpl* coveredLifelineOf(qf::zero::ModelElementImpl const* end,
                                              LayoutClasses const& classes = layoutClasses()) {
  if (!end || &end->metaClass() != &classes.messageEvent)
    return nullptr;
  return MessageEventLinks::coveredLifeline(*end);
}

/// The other end of the message that `end` starts or ends; null when it is in no message.
/// `before` and `after` may name message ends near `end` (or be null): the other end is
/// most often one of them, and taking it from there saves loading the message.
qf::zero::ModelElementImpl const* otherEndOf(qf::zero::ModelElementImpl const& end,
                                             qf::zero::ModelElementImpl const* before,
                                             qf::zero::ModelElementImpl const* after) {
  qf::zero::ModelElementImpl* const message = end.getContainer();
  if (!message)
    return nullptr;
  auto const holds = [message](qf::zero::ModelElementImpl const* candidate,
                               qf::zero::meta::Property const* role) {
    return candidate && candidate->getContainer() == message && candidate->getContainingProperty() == role;
  };
  qf::zero::meta::Property const* const role = end.getContainingProperty();
  if (role == syntax::MessageImpl::p_start)
    return holds(after, syntax::MessageImpl::p_end) ? after : MessageLinks::end(*message);
  if (role == syntax::MessageImpl::p_end)
    return holds(before, syntax::MessageImpl::p_start) ? before : MessageLinks::start(*message);
  return nullptr;
}

/// Whether a message leaves an event whose stem x is `own` to the right: its other end's
/// stem is not to the left of it. A gate at the other end counts as leftmost; an event
/// whose lifeline has no stem cannot be compared and counts as left.
bool leavesToTheRight(double own, qf::zero::ModelElementImpl const* otherEnd, LifelineStems& stems,
                      LayoutClasses const& classes = layoutClasses()) {
  double other = -std::numeric_limits<double>::infinity();
  if (otherEnd && otherEnd->isValid() && &otherEnd->metaClass() == &classes.messageEvent)
    other = stems.stemX(MessageEventLinks::coveredLifeline(*otherEnd))
                .value_or(std::numeric_limits<double>::quiet_NaN());
  return other >= own;
}

/// Marks `twin` with the side on which its event's message leaves it, and only that side.
void markDirection(view::ViewElementImpl& twin, bool toTheRight) {
  std::u16string_view const wanted = toTheRight ? kMessageToRightOfEvent : kMessageToLeftOfEvent;
  std::u16string_view const unwanted = toTheRight ? kMessageToLeftOfEvent : kMessageToRightOfEvent;
  if (carriesOnly(twin.getStyles(), wanted, unwanted))
    return; // already marked: nothing to write
  qf::zero::StringSetRef styles = twin.getStylesMutable();
  std::u16string const right(kMessageToRightOfEvent);
  std::u16string const left(kMessageToLeftOfEvent);
  if (toTheRight) {
    styles.insert(right);
    styles.erase(left);
  } else {
    styles.erase(right);
    styles.insert(left);
  }
}

/// Marks `twin`, the twin of `event`, with the side on which the event's message leaves it.
void styleMessageEvent(syntax::MessageEvent const& event, view::ViewElementImpl* twin, LifelineStems& stems) {
  std::optional<double> const own = stems.stemX(coveredLifelineOf(event.get()));
  if (own && twin)
    markDirection(*twin, leavesToTheRight(*own, otherEndOf(*event, nullptr, nullptr), stems));
}

/// Marks the twin of every message event of the syntax model.
void updateMessageDirectionStyles(qf::zero::Model const& syntaxModel, ViewTwins const& diagram,
                                  LifelineStems& stems) {
  qf::zero::query::Query<syntax::MessageEvent>(syntaxModel).forEach([&](syntax::MessageEvent const& event) {
    styleMessageEvent(event, diagram.findImpl(event.get()), stems);
  });
}

// ---- message end twins ------------------------------------------------------------------------

/// Writes the figures of message ends to their twins, in the order the walk hands the ends
/// over. A twin, the first node of its style set and that node's text each lie elsewhere
/// in memory and each is found through the one before, so writing an end as the walk
/// reaches it waits on three loads in a row. The writer holds the last ends in a ring and
/// starts each load some ends ahead of its use: the loads of several ends overlap each
/// other and the walk.
class MessageEndWriter {
public:
  enum Style : std::uint8_t { kNoStyle, kToTheLeft, kToTheRight };

  explicit MessageEndWriter(ViewTwins const& rootDiagram) : diagram(rootDiagram) {}

  /// Places `end` at (0, `y`) and, unless `style` is kNoStyle, marks it with that
  /// direction style; written some ends later, or by `flush`.
  void add(qf::zero::ModelElementImpl const& end, double y, Style style) {
    Entry& entry = ring[added % kRing];
    entry = Entry{&end, end.getCachedLink(), y, style};
    prefetchTwin(entry.twin);
    ++added;
    advance(added - 1);
  }

  /// Writes the ends still held.
  void flush() {
    for (std::size_t newest = added; newest < added + kWriteLag; ++newest)
      advance(newest);
    added = 0;
  }

private:
  struct Entry {
    qf::zero::ModelElementImpl const* end;
    qf::zero::ModelElementImpl* twin; ///< the cached link until checked, then the twin or null
    double y;
    Style style;
  };
  /// How many ends after its own an end's twin is checked and its first style's node
  /// loaded, that node's text loaded, and the end written.
  static constexpr std::size_t kCheckLag = 3;
  static constexpr std::size_t kTextLag = 5;
  static constexpr std::size_t kWriteLag = 7;
  static constexpr std::size_t kRing = 8; ///< more than kWriteLag; a power of two
  static_assert(kCheckLag < kTextLag && kTextLag < kWriteLag && kWriteLag < kRing);

  /// The stages due when the end numbered `newest` has been added (or, past the last one
  /// added, when it would have been).
  void advance(std::size_t newest) {
    if (Entry* const entry = lagging(newest, kCheckLag))
      check(*entry);
    if (Entry* const entry = lagging(newest, kTextLag))
      loadText(*entry);
    if (Entry* const entry = lagging(newest, kWriteLag))
      write(*entry);
  }

  Entry* lagging(std::size_t newest, std::size_t lag) {
    if (newest < lag || newest - lag >= added)
      return nullptr;
    return &ring[(newest - lag) % kRing];
  }

  /// Starts loading the parts of a twin that the check and the write read: the element's
  /// own fields (its syntax element's uuid and its position among them) and its style set.
  static void prefetchTwin(qf::zero::ModelElementImpl const* twin) {
    if (!twin)
      return;
    auto const* const viewElement = static_cast<view::ViewElementImpl const*>(twin);
    auto const* const bytes = reinterpret_cast<char const*>(twin);
    for (std::size_t line = 0; line < sizeof(view::ViewElementImpl); line += 64)
      __builtin_prefetch(bytes + line);
    __builtin_prefetch(&viewElement->getStyles());
  }

  void check(Entry& entry) const {
    view::ViewElementImpl* const twin = diagram.confirm(*entry.end, entry.twin);
    entry.twin = twin;
    if (twin && entry.style != kNoStyle && !twin->getStyles().empty())
      __builtin_prefetch(&*twin->getStyles().begin());
  }

  static void loadText(Entry const& entry) {
    if (!entry.twin || entry.style == kNoStyle)
      return;
    qf::zero::StringSet const& styles = static_cast<view::ViewElementImpl const*>(entry.twin)->getStyles();
    if (!styles.empty())
      __builtin_prefetch(styles.begin()->data());
  }

  static void write(Entry const& entry) {
    if (!entry.twin)
      return;
    auto& twin = static_cast<view::ViewElementImpl&>(*entry.twin);
    boost::optional<view::Position> const& position = twin.getPosition();
    // The setter's own test of an unchanged value goes through the value's boxed form.
    if (!position || !qf::zero::sameValue(position->x, 0.0) || !qf::zero::sameValue(position->y, entry.y))
      twin.setPosition(view::Position{0, entry.y});
    if (entry.style != kNoStyle)
      markDirection(twin, entry.style == kToTheRight);
  }

  ViewTwins const& diagram;
  std::array<Entry, kRing> ring{};
  std::size_t added = 0; ///< ends added since the last flush
};

// ---- the fragment tree -----------------------------------------------------------------------

/// Merges `incoming` into `accumulated`, where `incoming` comes before what `accumulated`
/// holds in document order: on a tie the earlier value is kept, as a merge in document
/// order keeps it.
void mergeEarlier(std::optional<HorizontalPosInfo>& accumulated, HorizontalPosInfo const& incoming) {
  if (!accumulated) {
    accumulated = incoming;
    return;
  }
  accumulated->left = incoming.left <= accumulated->left ? incoming.left : accumulated->left;
  accumulated->right = incoming.right >= accumulated->right ? incoming.right : accumulated->right;
}

/// Lays out the fragment tree of the interaction: y and height of every composite
/// fragment and operand and y of every message end in document order with one running y;
/// the lifelines each composite fragment covers; x and width from their stems; and the
/// z-order that puts each fragment and operand below what it holds.
///
/// One walk over the tree, with an explicit stack instead of recursion, computes the
/// vertical figures, the covered lifelines (as the extent of their stems) and the z-order
/// into one record per fragment and operand, in walk order (an element before what it
/// holds). Two passes over the records then settle what depends on the enclosing
/// fragments (the lifelines a fragment that covers none takes from them) and on the
/// nested ones (the extent that encloses them). Message ends know their figures when the
/// walk reaches them and are written there; fragments and operands are written at the end.
/// Every figure is written once, and a value that comes out as it was records nothing.
class FragmentLayout {
public:
  FragmentLayout(qf::zero::Model syntax, ViewTwins const& rootDiagram, LifelineStems& lifelineStems)
      : syntaxModel(std::move(syntax)), diagram(rootDiagram), stems(lifelineStems),
        config(LayoutConfig::getInstance()), currentY(config->FragmentInitialStartY) {}

  void run(syntax::RootCompositeFragment const& root) {
    if (!root)
      return;
    walk(root);
    ends.flush();
    settleCoveredLifelines();
    settleExtents();
    writeBack();
  }

  /// Whether the walk styled each of the `events` message events of the model, each once.
  /// The walk reaches every event once when the chains are whole (chains that run into
  /// each other are seen at a head out of place or a fragment reached twice); an event in
  /// no chain leaves the count short.
  bool styledEachOf(std::size_t events) const { return !chainsBroken && styledEvents == events; }

private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  /// A composite fragment or an operand.
  struct Node {
    qf::zero::ModelElementImpl* element = nullptr;
    /// A fragment: the record of the fragment whose operand holds it (kNone for the root);
    /// an operand: the record of its fragment.
    std::uint32_t owner = kNone;
    bool operand = false;
    bool root = false;   ///< a fragment of class RootCompositeFragment: lends no lifelines
    bool covers = false; ///< a fragment: covers a lifeline (a message event inside it has one)
    bool placed = false; ///< a fragment: one of those lifelines has a stem x
    double minStem = 0;  ///< a fragment: the smallest and largest stem x of those lifelines
    double maxStem = 0;
    double yStart = 0;
    double yEnd = 0;
    long z = -1;
    std::optional<HorizontalPosInfo> nested; ///< a fragment: the merged extents of those it holds
    HorizontalPosInfo extent;                ///< a fragment: its own extent
  };

  /// A fragment or operand whose content the walk is in.
  struct Open {
    explicit Open(std::uint32_t record) : node(record) {}
    std::uint32_t node;
    std::size_t nextOperand = 0; ///< a fragment: the next operand to walk
    /// An operand: its head fragment and the next fragment of its chain. Plain pointers:
    /// the walk changes nothing, and the next fragment is only loaded when it is visited.
    qf::zero::ModelElementImpl const* head = nullptr;
    qf::zero::ModelElementImpl* cursor = nullptr;
    std::size_t remaining = 0; ///< an operand: steps left before the chain counts as broken
  };

  void walk(syntax::RootCompositeFragment const& root) {
    entered.insert(root.get());
    enterFragment(root, kNone);
    while (!open.empty()) {
      Open& top = open.back();
      if (!nodes[top.node].operand) {
        qf::zero::ElementList<syntax::Operand> const operands =
            static_cast<syntax::CompositeFragmentImpl*>(nodes[top.node].element)->getOperands();
        if (top.nextOperand < operands.size())
          enterOperand(operands[top.nextOperand++], top.node);
        else
          exitFragment();
        continue;
      }
      if (qf::zero::ModelElementImpl* const fragment = visitChildren(top))
        visitFragment(fragment, nodes[top.node].owner);
      else
        exitOperand();
    }
  }

  /// The next fragment of the operand on top of the walk, head and tail included; null
  /// at the chain's end or when the chain comes back to the head (a broken chain,
  /// reported to the assertion facility).
  qf::zero::ModelElementImpl* visitChildren(Open& top) {
    qf::zero::ModelElementImpl* const fragment = top.cursor;
    if (!fragment || !fragment->isValid())
      return nullptr;
    if (top.remaining-- == 0) {
      chainsBroken = true;
      return nullptr;
    }
    // The next fragment is read without loading it (a handle would count on it at once),
    // so that its load overlaps the visit of this one.
    qf::zero::ModelElementImpl* const currentFragment = FragmentLinks::next(*fragment);
    __builtin_prefetch(currentFragment);
    qf::zero::ModelElementImpl const* const head = top.head;
    if (FL_DIAG_CHECK(currentFragment != head, kSourceFile, 104)) {
      top.cursor = currentFragment;
    } else {
      top.cursor = nullptr;
      chainsBroken = true;
    }
    // Only the head of the chain's own operand may stand at its start.
    if (fragment != head && &fragment->metaClass() == &classes.operandHeadFragment)
      chainsBroken = true;
    return fragment;
  }

  /// A fragment of an operand's chain; `fragmentNode` is the record of the operand's
  /// composite fragment.
  void visitFragment(qf::zero::ModelElementImpl* fragment, std::uint32_t fragmentNode) {
    qf::zero::meta::Class const& kind = fragment->metaClass();
    if (kind.isKindOf(classes.compositeFragment)) {
      // A composite fragment is laid out once per run. A chain that leads to a fragment
      // already laid out, or to one that holds the chain itself, is broken.
      bool const firstVisit = entered.insert(fragment).second;
      chainsBroken = chainsBroken || !firstVisit;
      if (FL_DIAG_CHECK(firstVisit, kSourceFile, __LINE__)) {
        enterFragment(syntax::CompositeFragment(static_cast<syntax::CompositeFragmentImpl*>(fragment)),
                      fragmentNode);
        return; // its z-order reaches the operand when it is done
      }
    } else if (kind.isKindOf(classes.messageEnd)) {
      visitMessageEnd(fragment, fragmentNode);
    }
    // A message end, an operand's head or tail and anything else count -1.
    Node& operand = nodes[open.back().node];
    operand.z = std::min(operand.z, -2L);
  }

  void enterFragment(syntax::CompositeFragment const& fragment, std::uint32_t owner) {
    Node node;
    node.element = fragment.get();
    node.owner = owner;
    node.root = &fragment->metaClass() == &classes.rootCompositeFragment;
    node.yStart = currentY;
    if (fragment->getOperands().empty()) {
      currentY = config->EmptyFragmentOrOperandHeight + currentY;
    } else if (!fragment->metaClass().isKindOf(classes.rootCompositeFragment)) {
      currentY = currentY + config->CompositeFragmentHeaderYSpacing;
    }
    open.emplace_back(static_cast<std::uint32_t>(nodes.size()));
    nodes.push_back(std::move(node));
  }

  void exitFragment() {
    std::uint32_t const index = open.back().node;
    open.pop_back();
    Node& fragment = nodes[index];
    fragment.yEnd = currentY;
    currentY = currentY + config->FragmentSpacingY;
    if (fragment.owner != kNone) {
      Node& enclosing = nodes[fragment.owner];
      if (fragment.covers)
        enclosing.covers = true;
      if (fragment.placed)
        coverStem(enclosing, fragment.minStem, fragment.maxStem);
    }
    if (!open.empty()) {
      Node& operand = nodes[open.back().node];
      operand.z = std::min(operand.z, fragment.z - 1);
    }
  }

  void enterOperand(syntax::Operand const& operand, std::uint32_t fragmentNode) {
    Node node;
    node.element = operand.get();
    node.owner = fragmentNode;
    node.operand = true;
    node.yStart = currentY;
    currentY = currentY + config->OperandStartSpacingY;
    Open frame(static_cast<std::uint32_t>(nodes.size()));
    if (operand) {
      frame.head = frame.cursor = operand->getHeadFragment().get();
      frame.remaining = walkBound(operand);
    }
    open.push_back(std::move(frame));
    nodes.push_back(std::move(node));
  }

  void exitOperand() {
    std::uint32_t const index = open.back().node;
    open.pop_back();
    Node& node = nodes[index];
    auto* const operand = static_cast<syntax::OperandImpl*>(node.element);
    syntax::OperandHeadFragment const head = operand->getHeadFragment();
    syntax::Fragment const first = head ? head->getNext() : syntax::Fragment();
    if (first == operand->getTailFragment())
      currentY = config->EmptyFragmentOrOperandHeight + currentY;
    node.yEnd = currentY;
    Node& fragment = nodes[node.owner];
    fragment.z = std::min(fragment.z, node.z - 1);
  }

  /// A message end: its y from the running y, which then moves on by what follows it; x 0.
  /// A message event covers its lifeline for the fragment that holds it, and its message
  /// leaves it to one side. The walk reads the syntax elements and the twins without
  /// counting on them, so an element that keeps its figures is only read.
  void visitMessageEnd(qf::zero::ModelElementImpl* end, std::uint32_t fragmentNode) {
    // The walk does not read the message, but a model made in order holds it just past its
    // ends, on the way to the ends that come next: loading it starts that memory early.
    __builtin_prefetch(end->getContainer());
    double const y = currentY;
    qf::zero::ModelElementImpl* const next = FragmentLinks::next(*end);
    qf::zero::ModelElementImpl* const nextEnd =
        next && next->isValid() && next->metaClass().isKindOf(classes.messageEnd) ? next : nullptr;
    qf::zero::ModelElementImpl* const message = end->getContainer();
    bool const endsOfOneMessageInARow =
        nextEnd && message && end->getContainingProperty() == syntax::MessageImpl::p_start &&
        nextEnd->getContainingProperty() == syntax::MessageImpl::p_end && nextEnd->getContainer() == message;
    if (!endsOfOneMessageInARow)
      currentY = currentY + config->FragmentSpacingY;
    else if (coveredLifelineOf(end, classes) == coveredLifelineOf(nextEnd, classes))
      currentY = currentY + config->NonCrossingSelfMessageSpacingY;

    MessageEndWriter::Style style = MessageEndWriter::kNoStyle;
    if (&end->metaClass() == &classes.messageEvent) {
      ++styledEvents;
      if (qf::zero::ModelElementImpl* const lifeline = MessageEventLinks::coveredLifeline(*end)) {
        Node& fragment = nodes[fragmentNode];
        fragment.covers = true;
        if (std::optional<double> const stem = stems.stemX(lifeline)) {
          coverStem(fragment, *stem, *stem);
          style = leavesToTheRight(*stem, otherEndOf(*end, lastEnd, nextEnd), stems, classes)
                      ? MessageEndWriter::kToTheRight
                      : MessageEndWriter::kToTheLeft;
        }
      }
    }
    ends.add(*end, y, style);
    lastEnd = end;
  }

  static void coverStem(Node& fragment, double smallest, double largest) {
    if (!fragment.placed) {
      fragment.placed = true;
      fragment.minStem = smallest;
      fragment.maxStem = largest;
      return;
    }
    fragment.minStem = std::min(fragment.minStem, smallest);
    fragment.maxStem = std::max(fragment.maxStem, largest);
  }

  /// A composite fragment that covers no lifeline takes the lifelines of its nearest
  /// enclosing fragment below the root that covers any. The records run from the outside
  /// in, so the enclosing fragment has settled its own before.
  void settleCoveredLifelines() {
    for (Node& node : nodes) {
      if (node.operand || node.covers || node.root || node.owner == kNone)
        continue;
      Node const& enclosing = nodes[node.owner];
      if (enclosing.root || !enclosing.covers)
        continue;
      node.covers = true;
      node.placed = enclosing.placed;
      node.minStem = enclosing.minStem;
      node.maxStem = enclosing.maxStem;
    }
  }

  /// The extent of each composite fragment: that of its lifelines (all lifelines when it
  /// covers none), widened to enclose the fragments it holds plus a margin. The records
  /// run from the inside out backwards, so what a fragment holds is settled before it.
  void settleExtents() {
    for (std::size_t i = nodes.size(); i-- > 0;) {
      Node& node = nodes[i];
      if (node.operand)
        continue;
      std::optional<HorizontalPosInfo> child = node.nested;
      if (child) {
        child->left = child->left - config->ChildFragmentXSpacing;
        child->right = child->right + config->ChildFragmentXSpacing;
      }
      HorizontalPosInfo extent = coveredExtent(node);
      if (child) {
        extent.left = std::min(extent.left, child->left);
        extent.right = std::max(extent.right, child->right);
      }
      node.extent = extent;
      if (node.owner != kNone)
        mergeEarlier(nodes[node.owner].nested, extent);
    }
  }

  /// The extent of the lifelines `fragment` covers; all lifelines when it covers none or
  /// none of them is placed.
  HorizontalPosInfo coveredExtent(Node const& fragment) {
    if (fragment.covers && fragment.placed)
      return HorizontalPosInfo{fragment.minStem - config->FragmentLifelineXSpacing,
                               fragment.maxStem + config->FragmentLifelineXSpacing};
    return getAllLifelinesPosInfo();
  }

  /// The extent of every lifeline of the syntax model, nested ones included; computed once
  /// per run, on first need.
  HorizontalPosInfo getAllLifelinesPosInfo() {
    if (!allLifelinesPosInfo) {
      std::optional<double> smallest;
      std::optional<double> largest;
      qf::zero::query::Query<syntax::Lifeline>(syntaxModel).forEach([&](syntax::Lifeline const& lifeline) {
        std::optional<double> const x = stems.stemX(lifeline);
        if (!x)
          return;
        smallest = smallest ? std::min(*smallest, *x) : *x;
        largest = largest ? std::max(*largest, *x) : *x;
      });
      if (smallest)
        allLifelinesPosInfo = HorizontalPosInfo{*smallest - config->FragmentLifelineXSpacing,
                                                *largest + config->FragmentLifelineXSpacing};
      else
        allLifelinesPosInfo =
            HorizontalPosInfo{config->FragmentXPosNoLifelines,
                              config->FragmentWidthNoLifelines + config->FragmentXPosNoLifelines};
    }
    return *allLifelinesPosInfo;
  }

  /// Writes every fragment's and operand's figures to its twin; an operand takes its
  /// fragment's x and width.
  void writeBack() const {
    for (Node const& node : nodes) {
      view::ViewElement const twin = diagram.find(node.element);
      if (!twin)
        continue;
      HorizontalPosInfo const& extent = node.operand ? nodes[node.owner].extent : node.extent;
      writePosition(twin, view::Position{extent.left, node.yStart});
      double const height = node.yEnd - node.yStart;
      double const width = extent.right - extent.left;
      if (height != 0 || width != 0) {
        view::Size size = twin->getSize().value_or(view::Size());
        if (height != 0)
          size.height = height;
        if (width != 0)
          size.width = width;
        twin->setSize(size);
      }
      twin->setZOrder(static_cast<double>(node.z));
    }
  }

  static void writePosition(view::ViewElement const& twin, view::Position const& position) {
    if (twin)
      twin->setPosition(position);
  }

  qf::zero::Model syntaxModel;
  ViewTwins const& diagram;
  LifelineStems& stems;
  LayoutConfig const* config;
  LayoutClasses const& classes = layoutClasses();
  double currentY;
  std::vector<Node> nodes;
  std::vector<Open> open;
  std::unordered_set<qf::zero::ModelElementImpl const*> entered; ///< composite fragments laid out
  std::optional<HorizontalPosInfo> allLifelinesPosInfo;
  MessageEndWriter ends{diagram};                      ///< writes the message ends the walk reaches
  qf::zero::ModelElementImpl const* lastEnd = nullptr; ///< the message end visited last
  std::size_t styledEvents = 0;                        ///< message events the walk styled
  bool chainsBroken = false;                           ///< the walk met a chain that is not whole
};

} // namespace

SequenceDiagramLayout const& SequenceDiagramLayout::getInstance() {
  static SequenceDiagramLayout const instance;
  return instance;
}

void SequenceDiagramLayout::layout(Operations const* operations, qf::zero::Model const& viewModel,
                                   syntax::Interaction const& interaction,
                                   view::Diagram const& diagram) const {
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

void SequenceDiagramLayout::layoutFragments(Operations const* operations,
                                            syntax::Interaction const& interaction,
                                            view::Diagram const& diagram) const {
  qf::zero::Model const& syntaxModel = operations->getSyntaxModel();
  ViewTwins const twins(diagram);
  LifelineStems stems(twins);
  FragmentLayout fragments(syntaxModel, twins, stems);
  fragments.run(interaction->getRootFragment());
  // The walk styles the events it reaches; a model with events off the chains has them
  // all styled again (an event that carries its style already is not written).
  if (!fragments.styledEachOf(syntaxModel->extent(syntax::MessageEvent::metaClass()).size()))
    updateMessageDirectionStyles(syntaxModel, twins, stems);
}

} // namespace sd::core
