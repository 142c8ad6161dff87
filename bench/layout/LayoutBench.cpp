// One full layout of generated diagrams, against a flat-array layout of the same shape.
//
// Diagrams: `lifelines` leaf lifelines, every fifth of them a child of a top-level
// parent; `messages` messages between leaves, grouped `perFragment` to a composite
// fragment that cycles through alt, loop and par and nests three deep before starting
// again in the root operand. Every run lays out an already laid-out diagram, so the
// layout writes nothing (values that come out equal are not recorded) and the figure is
// the cost of computing the view; "Changed" moves every element on every run and pays
// for the recorded writes too.
//
// The floor: the same diagram read once into flat arrays (the fragment tree as a list of
// open, end and close records in document order, lifelines by index), laid out with the
// same rules into flat arrays of figures that it compares with the last ones and stores
// where they differ. It is what the layout costs without the model.
#include <ostream> // before the recording backend, which prints with it

#include "support/RecordingBackend.hpp"

#include <sd/core/ModuleEntryPoints.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>
#include <zorb/Host.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using boost::uuids::uuid;
using Clock = std::chrono::steady_clock;

// Builds a synthetic sequence diagram and measures how long a forced full layout of it takes, side
// by side with a hand-written layout of the same content. GeneratedDiagram creates the model
// through Operations and lays it out once; FlatLayout then copies lifelines and fragments into
// index-addressed arrays and needs the model no more. In timeLayout both run in turn inside a
// single modify call, and their separately summed times become counters. The copy is taken once,
// so the diagram's structure must stay as it is while the loop runs; between runs just the start
// coordinates may move.
struct Shape {
  int lifelines;
  int messages;
  // Must be above zero, since build divides by it; at 2 or more, both operands of a two-operand
  // fragment get messages.
  int perFragment;
};

/// A diagram of the given shape and the number of elements a layout places.
struct GeneratedDiagram {
  // Two steps in order: the elements are created first, then laid out once, so that later forced
  // layouts meet a diagram that already has its figures.
  explicit GeneratedDiagram(Shape const& shape) : diagram(u"bench", u"backend://root", &backend) {
    diagram.modify([&](sd::core::Operations* o) { build(*o, shape); });
    diagram.modify([](sd::core::Operations* o) { o->forceFullLayout(); });
  }

  // Declared before the diagram, which is given its address: members are constructed in this order
  // and destroyed in reverse, so the backend outlives the diagram.
  sd::test::RecordingBackend backend;
  sd::core::SequenceDiagram diagram;
  std::size_t elements = 0;

private:
  // Goes from a syntax element's id to the id of its view. build also passes the nil id, for a
  // lifeline with no left neighbour, so the lookup has to cope with an id that belongs to no
  // element.
  uuid viewOf(sd::core::Operations const& o, uuid const& syntaxElement) const {
    return o.getRootDiagram()->getViewElements().find(syntaxElement).getUuid();
  }

  // Messages pick their lifelines by index modulo the number of leaves, so a shape with messages
  // needs at least two lifelines: the first one becomes a parent and is no leaf. For 20 lifelines,
  // 1000 messages and 50 per fragment, elements comes to 20 + 2 + 53 + 2000 = 2075, where 53 is 7
  // alts and 6 pars of three elements and 7 loops of two.
  void build(sd::core::Operations& o, Shape const& shape) {
    std::vector<uuid> leaves;
    uuid previousTop{};
    uuid parent{};
    uuid lastChild{};
    for (int i = 0; i < shape.lifelines; ++i) {
      std::string const digits = std::to_string(i);
      std::u16string const id = u"L" + std::u16string(digits.begin(), digits.end());
      // Indices 4, 9, 14, 19 and so on become children. L4 and L9 go under L0, L14 and L19 under
      // L10, chained through lastChild.
      if (i % 5 == 4 && parent != uuid{}) {
        lastChild = o.addLifeline(id, id, viewOf(o, parent), viewOf(o, lastChild));
        leaves.push_back(lastChild);
        ++elements;
        continue;
      }
      // The left neighbour is the previous top-level lifeline, not the previous index: L5 follows
      // L3, because L4 went under L0.
      uuid const top = o.addLifeline(id, id, {}, viewOf(o, previousTop));
      ++elements;
      previousTop = top;
      // Parents stay out of leaves, so no message touches them; 20 lifelines give 18 leaves.
      // Clearing lastChild makes the next child the first of its row.
      if (i % 10 == 0) { // a parent: its children come at every fifth lifeline
        parent = top;
        lastChild = uuid{};
      } else {
        leaves.push_back(top);
      }
    }

    syntax::Operand const rootOperand = o.getInteraction()->getRootFragment()->getOperands()[0];
    ++elements; // the root fragment; its operand below
    ++elements;
    // The two stacks run in parallel: an open operand, and the last fragment placed in it, nil
    // while it is empty. Entry 0 is the root operand and is never popped.
    std::vector<uuid> operandStack{rootOperand.getUuid()};
    std::vector<uuid> lastInOperand{uuid{}};
    std::vector<uuid> fragmentOperands;
    std::size_t nextOperand = 0;
    qf::zero::meta::Class const* const kinds[] = {&syntax::AltCompositeFragment::metaClass(),
                                                  &syntax::LoopCompositeFragment::metaClass(),
                                                  &syntax::ParCompositeFragment::metaClass()};
    for (int m = 0; m < shape.messages; ++m) {
      if (m % shape.perFragment == 0) {
        int const group = m / shape.perFragment;
        // With 50 per fragment, messages 0, 150, 300 and so on start a new alt in the root
        // operand. The loop after it goes into that alt's second operand, and the par into the
        // loop's operand.
        if (group % 3 == 0) { // back to the root operand
          operandStack.resize(1);
          lastInOperand.resize(1);
        }
        qf::zero::meta::Class const& kind = *kinds[group % 3];
        uuid const fragment =
            o.createCompositeFragment(u"f", kind, lastInOperand.back(), operandStack.back());
        // Recorded before the stacks grow, so that the next fragment in this operand is placed
        // after this one.
        lastInOperand.back() = fragment;
        ++elements;
        int const operands = &kind == &syntax::LoopCompositeFragment::metaClass() ? 1 : 2;
        fragmentOperands.clear();
        uuid preceding{};
        for (int k = 0; k < operands; ++k) {
          preceding = o.createOperand(preceding, fragment);
          fragmentOperands.push_back(preceding);
          ++elements;
        }
        operandStack.push_back(fragmentOperands[0]);
        lastInOperand.push_back(uuid{});
        nextOperand = 0;
      }
      // Spread the group's messages over the fragment's operands.
      if (fragmentOperands.size() > 1 && m % shape.perFragment == shape.perFragment / 2) {
        nextOperand = 1;
        operandStack.back() = fragmentOperands[nextOperand];
        lastInOperand.back() = uuid{};
      }
      uuid const from = leaves[static_cast<std::size_t>(m) % leaves.size()];
      // The two indices differ by 6m + 3, which is odd, so with an even number of leaves no
      // message returns to its own lifeline. The registered shapes have 18, 90 and 450 leaves.
      uuid const to = leaves[(static_cast<std::size_t>(m) * 7 + 3) % leaves.size()];
      uuid const message = o.createMessage(u"m", u"m", u"s", u"s", from, u"e", u"e", to, lastInOperand.back(),
                                           operandStack.back());
      // createMessage returns the message's id, but the next insertion has to follow the message's
      // end, so the message is looked up to get at that.
      syntax::Message const created =
          qf::zero::element_cast<syntax::Message>(o.getSyntaxModel()->findElement(message, 1));
      lastInOperand.back() = created->getEnd().getUuid();
      elements += 2;
    }
  }
};

// ---- the floor ------------------------------------------------------------------------------

/// The diagram's shape in flat arrays, and one layout of it into flat arrays of figures.
class FlatLayout {
public:
  // Lifelines come first because reading the fragments resolves each message end to a lifeline
  // index. Afterwards figures gets one slot per record, zeroed like next.
  FlatLayout(syntax::Interaction const& interaction, view::Diagram const& diagram) {
    readLifelines(interaction, diagram);
    readFragments(interaction->getRootFragment());
    figures.assign(records.size(), Figures{});
  }

  std::size_t elements() const { return lifelineParent.size() + records.size(); }

  /// Lays the whole diagram out; returns how many figures changed.
  std::size_t run(double startX, double startY) {
    // This must precede the fragments: it fills lifelineX, from which fragment widths are derived.
    std::size_t changed = layOutLifelines(startX, startY);
    layOutFragments();
    for (std::size_t i = 0; i < records.size(); ++i) {
      Figures const f = next[i];
      // Close records never get figures in next, so they stay zero on both sides and add nothing
      // to the count.
      if (!(f == figures[i])) {
        figures[i] = f;
        ++changed;
      }
    }
    return changed;
  }

private:
  enum Kind : std::uint8_t { OpenFragment, OpenOperand, End, CloseOperand, CloseFragment };
  struct Record {
    Kind kind;
    bool root;                  ///< a fragment: the root
    bool emptyOperand;          ///< an operand: nothing between head and tail
    bool noOperands;            ///< a fragment: no operands
    bool followedByOwnEnd;      ///< an end: the next fragment is its message's other end
    std::uint32_t lifeline;     ///< an end: index of its lifeline, kNone for a gate
    std::uint32_t nextLifeline; ///< an end followed by its own other end: that end's lifeline
  };
  // For a fragment or operand, z is its depth in the stacking; for a lifeline it is the distance
  // from its left edge to its stem, which store relies on.
  struct Figures {
    double x = 0, y = 0, width = 0, height = 0, z = 0;
    bool operator==(Figures const& o) const {
      return x == o.x && y == o.y && width == o.width && height == o.height && z == o.z;
    }
  };
  // Stands for no lifeline index: a top-level lifeline's parent, or a message end for which no
  // lifeline was found.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Numbers the lifelines breadth first, the top-level ones before any child. A parent is thus
  // always numbered before its children, and its entry in lifelineChildren exists when they are
  // added.
  void readLifelines(syntax::Interaction const& interaction, view::Diagram const& diagram) {
    std::vector<std::pair<syntax::Lifeline, std::uint32_t>> pending;
    for (syntax::Lifeline const l : interaction->getOwnedLifelines())
      pending.emplace_back(l, kNone);
    // Rows in chain order: the generated diagrams chain lifelines in collection order.
    for (std::size_t i = 0; i < pending.size(); ++i) {
      // Copies the pair rather than binding to it, because appending children below can reallocate
      // pending.
      auto const [lifeline, parent] = pending[i];
      auto const index = static_cast<std::uint32_t>(lifelineParent.size());
      lifelineIndex[lifeline.get()] = index;
      lifelineParent.push_back(parent);
      lifelineChildren.emplace_back();
      if (parent != kNone)
        lifelineChildren[parent].push_back(index);
      else
        topRow.push_back(index);
      for (syntax::Lifeline const child : lifeline->getChildren())
        pending.emplace_back(child, index);
    }
    (void)diagram;
    lifelineX.assign(lifelineParent.size(), 0);
    lifelineFigures.assign(lifelineParent.size(), Figures{});
  }

  // Keyed by the element's address and called just while the constructor reads the fragments;
  // layout runs work with the stored indices.
  std::uint32_t indexOf(syntax::Lifeline const& lifeline) const {
    auto const found = lifelineIndex.find(lifeline.get());
    return found == lifelineIndex.end() ? kNone : found->second;
  }

  std::uint32_t lifelineOf(syntax::Fragment const& f) const {
    syntax::MessageEvent const event = qf::zero::element_cast<syntax::MessageEvent>(f);
    return event ? indexOf(event->getCoveredLifeline()) : kNone;
  }

  // Walks the tree with an explicit stack and writes it out flat. An alt with one message in each
  // operand becomes OpenFragment, OpenOperand, End, End, CloseOperand, OpenOperand, End, End,
  // CloseOperand, CloseFragment. A fragment that is neither composite nor a message end leaves no
  // record.
  void readFragments(syntax::CompositeFragment const& root) {
    struct Frame {
      syntax::CompositeFragment fragment;
      // Index of the next operand to open, so above zero once one has been opened.
      std::size_t operand;
      // The next fragment to visit in the open operand; null before the first operand and after
      // the end of each.
      syntax::Fragment cursor;
    };
    std::vector<Frame> stack;
    records.push_back(Record{OpenFragment, true, false, root->getOperands().empty(), false, kNone, kNone});
    stack.push_back(Frame{root, 0, syntax::Fragment()});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.cursor) {
        syntax::Fragment const f = top.cursor;
        // Advanced before any nested fragment is pushed: the push can invalidate top, and the walk
        // must resume at the sibling once the nested fragment is done.
        top.cursor = f->getNext();
        if (syntax::CompositeFragment const nested = qf::zero::element_cast<syntax::CompositeFragment>(f)) {
          records.push_back(
              Record{OpenFragment, false, false, nested->getOperands().empty(), false, kNone, kNone});
          stack.push_back(Frame{nested, 0, syntax::Fragment()});
        } else if (syntax::MessageEnd const end = qf::zero::element_cast<syntax::MessageEnd>(f)) {
          // True for a message's starting end directly followed by its finishing end. The check
          // for a start message is needed because two ends that both lack one would otherwise
          // compare equal.
          syntax::MessageEnd const following = qf::zero::element_cast<syntax::MessageEnd>(end->getNext());
          bool const own =
              following && end->getStartMessage() && following->getEndMessage() == end->getStartMessage();
          records.push_back(
              Record{End, false, false, false, own, lifelineOf(end), own ? lifelineOf(following) : kNone});
        }
        continue;
      }
      // A null cursor with an operand already opened means that operand is exhausted. After the
      // last operand, control falls through both tests and closes the fragment too.
      if (top.operand > 0) // the operand walked last is done
        records.push_back(Record{CloseOperand, false, false, false, false, kNone, kNone});
      if (top.operand < top.fragment->getOperands().size()) {
        syntax::Operand const operand = top.fragment->getOperands()[top.operand++];
        bool const empty = operand->getHeadFragment()->getNext() == operand->getTailFragment();
        records.push_back(Record{OpenOperand, false, empty, false, false, kNone, kNone});
        top.cursor = operand->getHeadFragment();
        continue;
      }
      records.push_back(Record{CloseFragment, false, false, false, false, kNone, kNone});
      stack.pop_back();
    }
    next.assign(records.size(), Figures{});
  }

  // Places lifelines left to right with one running x, descending into children before their
  // parent gets its width. With start 50, 20: L0 opens at x 50, its children L4 and L9 sit at 160
  // and 290 on y 60, and currentX ends at 420. L0 is then 420 - 10 - 50 = 360 wide, ending flush
  // with L9, and L1 starts at 420.
  std::size_t layOutLifelines(double startX, double startY) {
    std::size_t changed = 0;
    double currentX = startX;
    struct Row {
      std::vector<std::uint32_t> const* members;
      std::size_t at;
      double y;
    };
    std::vector<Row> rows{{&topRow, 0, startY}};
    std::vector<double> x0s;
    while (!rows.empty()) {
      Row& row = rows.back();
      if (row.at == row.members->size()) {
        rows.pop_back();
        if (rows.empty())
          break;
        Row& parentRow = rows.back();
        // The parent's row was not advanced on the way down, so its position still names the
        // parent whose children have just been placed.
        std::uint32_t const parent = (*parentRow.members)[parentRow.at++];
        double const x0 = x0s.back();
        x0s.pop_back();
        changed += store(parent, Figures{x0, parentRow.y, (currentX - 10) - x0, 30, 50});
        continue;
      }
      std::uint32_t const l = (*row.members)[row.at];
      double const x0 = currentX;
      if (lifelineChildren[l].empty()) {
        changed += store(l, Figures{x0, row.y, 120, 30, 60});
        currentX = 120 + x0 + 10;
        ++row.at;
      } else {
        currentX = 100 + x0 + 10;
        // Remembers the parent's left edge until its row of children is finished; x0s holds one
        // entry for each row above the first.
        x0s.push_back(x0);
        rows.push_back(Row{&lifelineChildren[l], 0, row.y + 30 + 10});
      }
    }
    return changed;
  }

  std::size_t store(std::uint32_t lifeline, Figures const& f) {
    // Written even when the figures are unchanged, so the fragment pass can read it after any run.
    // L4 at x 160 has its stem at 220.
    lifelineX[lifeline] = f.x + f.z; // the stem
    if (f == lifelineFigures[lifeline])
      return 0;
    lifelineFigures[lifeline] = f;
    return 1;
  }

  // One pass over the records with a running y. Figures known on entry are written at the open
  // record; height, depth and width wait for the close, gathered in the stack. Fragments and
  // operands alternate there, so when an operand is on top its fragment is the entry below.
  void layOutFragments() {
    struct Open {
      std::size_t record;
      std::size_t owner;
      // Meaningful once covers is set; in the same way nestedLeft and nestedRight depend on
      // nested. Without the flags, the initial zeros would enter the minimum.
      double minStem, maxStem;
      bool covers;
      double nestedLeft, nestedRight;
      bool nested;
      // Falls as content gets deeper. With messages at every level of alt, loop and par, the par
      // is at -3, the loop at -5, the alt at -7 and the root at -9, with each enclosing operand
      // one below the fragment it holds.
      double z;
    };
    std::vector<Open> open;
    std::vector<std::size_t> fragmentOf(records.size(), 0);
    double y = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      Record const& r = records[i];
      Figures& f = next[i];
      switch (r.kind) {
      case OpenFragment:
        f.y = y;
        if (r.noOperands)
          y = 40 + y;
        else if (!r.root)
          y = y + 24;
        open.push_back(Open{i, open.empty() ? kNone : open.back().record, 0, 0, false, 0, 0, false, -1});
        break;
      case OpenOperand:
        f.y = y;
        y = y + 40;
        fragmentOf[i] = open.back().record;
        open.push_back(Open{i, open.back().record, 0, 0, false, 0, 0, false, -1});
        break;
      case End: {
        f.y = y;
        // Between two lifelines the first end leaves y alone, so both ends share one height and
        // the second adds 40. A message back to its own lifeline puts its ends 50 apart and takes
        // 90 in all.
        if (!r.followedByOwnEnd)
          y = y + 40;
        else if (r.lifeline == r.nextLifeline)
          y = y + 50;
        open.back().z = std::min(open.back().z, -2.0);
        if (r.lifeline != kNone) {
          Open& fragment = open[open.size() - 2];
          double const stem = lifelineX[r.lifeline];
          fragment.minStem = fragment.covers ? std::min(fragment.minStem, stem) : stem;
          fragment.maxStem = fragment.covers ? std::max(fragment.maxStem, stem) : stem;
          fragment.covers = true;
        }
        break;
      }
      case CloseOperand: {
        Open const operand = open.back();
        open.pop_back();
        if (records[operand.record].emptyOperand)
          y = 40 + y;
        // Covers the 40 added on opening: 25 plain messages give 40 + 25 * 40 = 1040, an empty
        // operand 80.
        next[operand.record].height = y - next[operand.record].y;
        next[operand.record].z = operand.z;
        open.back().z = std::min(open.back().z, operand.z - 1);
        break;
      }
      case CloseFragment: {
        Open const fragment = open.back();
        open.pop_back();
        Figures& out = next[fragment.record];
        // Taken before the 40 of space below is added, so that gap counts toward the enclosing
        // operand and not this fragment.
        out.height = y - out.y;
        y = y + 40;
        out.z = fragment.z;
        // The box reaches 30 beyond the outermost stems, or spans 80 to 140 if there are none, and
        // then widens to keep 8 around nested boxes. Stems at 220 and 540 give 190 to 570; a
        // fragment around that with no wider stems spans 182 to 578.
        double left = fragment.covers ? fragment.minStem - 30 : 80;
        double right = fragment.covers ? fragment.maxStem + 30 : 140;
        if (fragment.nested) {
          left = std::min(left, fragment.nestedLeft - 8);
          right = std::max(right, fragment.nestedRight + 8);
        }
        out.x = left;
        out.width = right - left;
        // False for the root alone, which has nothing to report to.
        if (!open.empty()) {
          Open& operand = open.back();
          operand.z = std::min(operand.z, fragment.z - 1);
          Open& enclosing = open[open.size() - 2];
          enclosing.nestedLeft = enclosing.nested ? std::min(enclosing.nestedLeft, left) : left;
          enclosing.nestedRight = enclosing.nested ? std::max(enclosing.nestedRight, right) : right;
          enclosing.nested = true;
          // Stems are passed up as well as box edges, so an enclosing fragment spans lifelines
          // that just its nested fragments touch.
          if (fragment.covers) {
            enclosing.minStem =
                enclosing.covers ? std::min(enclosing.minStem, fragment.minStem) : fragment.minStem;
            enclosing.maxStem =
                enclosing.covers ? std::max(enclosing.maxStem, fragment.maxStem) : fragment.maxStem;
            enclosing.covers = true;
          }
        }
        break;
      }
      }
    }
    // Operands take their fragment's x and width.
    for (std::size_t i = 0; i < records.size(); ++i)
      if (records[i].kind == OpenOperand) {
        // Needs its own pass: an operand closes before its fragment, whose x and width depend on
        // operands still to come.
        next[i].x = next[fragmentOf[i]].x;
        next[i].width = next[fragmentOf[i]].width;
      }
  }

  std::unordered_map<qf::zero::ModelElementImpl const*, std::uint32_t> lifelineIndex;
  std::vector<std::uint32_t> lifelineParent;
  std::vector<std::vector<std::uint32_t>> lifelineChildren;
  std::vector<std::uint32_t> topRow;
  std::vector<double> lifelineX;
  std::vector<Figures> lifelineFigures;
  std::vector<Record> records;
  // Result of the current run, indexed like records; figures keeps the last result to compare
  // with.
  std::vector<Figures> next;
  std::vector<Figures> figures;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// Times layout runs and, after each, one run of the floor; reports the time per laid-out
/// element for both and their ratio.
void timeLayout(benchmark::State& state, Shape const& shape, bool changed) {
  // This setup comes before the diagram is generated, because the GeneratedDiagram constructor
  // already runs a full layout.
  QJInitialize_sequencediagram_core_kernel();
  zorb::host::setUpPackage("sequencediagram.internal.core.kernel");
  int outputs = 0;
  zorb::host::callStaticMethod("sequencediagram.internal.core.kernel.LayoutConfig", "getInstance", outputs);

  GeneratedDiagram generated(shape);
  double layoutSeconds = 0;
  double floorSeconds = 0;
  int run = 0;
  // The whole loop runs inside one modify, so whatever modify does around the callback lies
  // outside the timed stretches.
  generated.diagram.modify([&](sd::core::Operations* o) {
    FlatLayout floor(o->getInteraction(), o->getRootDiagram());
    // An untimed first run fills the stored figures, so that timed runs with the same start find
    // nothing to store.
    floor.run(50, 20);
    for (auto _ : state) {
      // Alternates 0 and 1 when changed is set, so successive runs differ by one unit and the
      // diagram does not drift away.
      double const offset = changed ? run % 2 : 0;
      if (changed) // moves every fragment and every lifeline
        for (char const* name : {"FragmentInitialStartY", "LifelineStartX"})
          zorb::host::setProperty("sequencediagram.internal.core.kernel.LayoutConfig", name,
                                  std::string(name) == "LifelineStartX" ? 50 + offset : offset);
      // Read after the properties are set, which keeps their cost out of the measurement.
      Clock::time_point const start = Clock::now();
      o->forceFullLayout();
      Clock::time_point const middle = Clock::now();
      // Using the result keeps the compiler from dropping the floor's work.
      benchmark::DoNotOptimize(floor.run(50 + offset, 20));
      Clock::time_point const end = Clock::now();
      layoutSeconds += seconds(middle - start);
      floorSeconds += seconds(end - middle);
      // Reports the layout's share as the iteration time; the floor's time shows up just in the
      // counters.
      state.SetIterationTime(seconds(middle - start));
      ++run;
    }
  });
  // The properties are set on the class by name, not on this diagram, so they are put back for the
  // benchmarks that follow.
  zorb::host::setProperty("sequencediagram.internal.core.kernel.LayoutConfig", "FragmentInitialStartY", 0);
  zorb::host::setProperty("sequencediagram.internal.core.kernel.LayoutConfig", "LifelineStartX", 50);

  // Elements laid out over all iterations: 2075 elements and 10 runs give 20750. Both times are
  // divided by this same count, so they compare directly.
  double const perRun = static_cast<double>(generated.elements) * run;
  state.counters["elements"] = static_cast<double>(generated.elements);
  state.counters["layout_ns_per_element"] = layoutSeconds * 1e9 / perRun;
  state.counters["floor_ns_per_element"] = floorSeconds * 1e9 / perRun;
  state.counters["layout_over_floor"] = floorSeconds > 0 ? layoutSeconds / floorSeconds : 0;
}

void BM_Layout(benchmark::State& state) {
  timeLayout(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 50}, false);
}
// The two products add up to eight shapes: four message counts at 20 lifelines, and two at each of
// 100 and 500. Manual time is required for SetIterationTime to count.
BENCHMARK(BM_Layout)
    ->ArgNames({"lifelines", "messages"})
    ->ArgsProduct({{20}, {1000, 2000, 10000, 100000}})
    ->ArgsProduct({{100, 500}, {1000, 10000}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_LayoutChanged(benchmark::State& state) {
  timeLayout(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 50}, true);
}
// A fixed, even number of iterations gives ten runs at each of the two offsets.
BENCHMARK(BM_LayoutChanged)
    ->ArgNames({"lifelines", "messages"})
    ->ArgsProduct({{20}, {1000, 10000, 100000}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
