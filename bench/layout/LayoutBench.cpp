// One full layout of generated diagrams, against a bare walk over the same elements that
// looks each one's view twin up in the diagram and writes one double into it.
//
// Diagrams: `lifelines` leaf lifelines, every fifth of them a child of a top-level
// parent; `messages` messages between leaves, grouped `perFragment` to a composite
// fragment that cycles through alt, loop and par and nests three deep before starting
// again in the root operand. Every run lays out an already laid-out diagram, so the
// layout writes nothing (values that come out equal are not recorded) and the figure is
// the cost of computing the view; "Changed" moves every element on every run and pays
// for the recorded writes too.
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

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using boost::uuids::uuid;
using Clock = std::chrono::steady_clock;

struct Shape {
  int lifelines;
  int messages;
  int perFragment;
};

/// A diagram of the given shape and the number of elements a layout places.
struct GeneratedDiagram {
  explicit GeneratedDiagram(Shape const& shape) : diagram(u"bench", u"backend://root", &backend) {
    diagram.modify([&](sd::core::Operations* o) { build(*o, shape); });
    diagram.modify([](sd::core::Operations* o) { o->forceFullLayout(); });
  }

  sd::test::RecordingBackend backend;
  sd::core::SequenceDiagram diagram;
  std::size_t elements = 0;

private:
  uuid viewOf(sd::core::Operations const& o, uuid const& syntaxElement) const {
    return o.getRootDiagram()->getViewElements().find(syntaxElement).getUuid();
  }

  void build(sd::core::Operations& o, Shape const& shape) {
    std::vector<uuid> leaves;
    uuid previousTop{};
    uuid parent{};
    uuid lastChild{};
    for (int i = 0; i < shape.lifelines; ++i) {
      std::string const digits = std::to_string(i);
      std::u16string const id = u"L" + std::u16string(digits.begin(), digits.end());
      if (i % 5 == 4 && parent != uuid{}) {
        lastChild = o.addLifeline(id, id, viewOf(o, parent), viewOf(o, lastChild));
        leaves.push_back(lastChild);
        ++elements;
        continue;
      }
      uuid const top = o.addLifeline(id, id, {}, viewOf(o, previousTop));
      ++elements;
      previousTop = top;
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
        if (group % 3 == 0) { // back to the root operand
          operandStack.resize(1);
          lastInOperand.resize(1);
        }
        qf::zero::meta::Class const& kind = *kinds[group % 3];
        uuid const fragment = o.createCompositeFragment(u"f", kind, lastInOperand.back(), operandStack.back());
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
      uuid const to = leaves[(static_cast<std::size_t>(m) * 7 + 3) % leaves.size()];
      uuid const message = o.createMessage(u"m", u"m", u"s", u"s", from, u"e", u"e", to, lastInOperand.back(),
                                           operandStack.back());
      syntax::Message const created =
          qf::zero::element_cast<syntax::Message>(o.getSyntaxModel()->findElement(message, 1));
      lastInOperand.back() = created->getEnd().getUuid();
      elements += 2;
    }
  }
};

// ---- the bare walk ----------------------------------------------------------------------

/// Visits the lifelines and the fragment tree in the layout's order and writes each twin's
/// z-order back through its accessor (the value it has, as a layout of an unchanged
/// diagram writes the values that are there).
struct BareWalk {
  view::Diagram const& diagram;

  void write(qf::zero::ModelElement const& element) const {
    if (view::ViewElement const twin = diagram->getViewElements().find(element.getUuid()))
      twin->setZOrder(twin->getZOrder());
  }
  void lifelines(qf::zero::ElementList<syntax::Lifeline> const& row) const {
    for (syntax::Lifeline const lifeline : row) {
      write(lifeline);
      lifelines(lifeline->getChildren());
    }
  }
  void fragment(syntax::CompositeFragment const& composite) const {
    write(composite);
    for (syntax::Operand const operand : composite->getOperands()) {
      write(operand);
      for (syntax::Fragment f = operand->getHeadFragment(); f; f = f->getNext()) {
        if (syntax::CompositeFragment const nested = qf::zero::element_cast<syntax::CompositeFragment>(f))
          fragment(nested);
        else if (f->isKindOf(syntax::MessageEnd::metaClass()))
          write(f);
      }
    }
  }
  void run(syntax::Interaction const& interaction) const {
    lifelines(interaction->getOwnedLifelines());
    fragment(interaction->getRootFragment());
  }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// Times layout runs and, after each, one bare walk; reports the time per laid-out element
/// for both and their ratio.
void timeLayout(benchmark::State& state, Shape const& shape, bool changed) {
  QJInitialize_sequencediagram_core_kernel();
  zorb::host::setUpPackage("sequencediagram.internal.core.kernel");
  int outputs = 0;
  zorb::host::callStaticMethod("sequencediagram.internal.core.kernel.LayoutConfig", "getInstance", outputs);

  GeneratedDiagram generated(shape);
  double layoutSeconds = 0;
  double walkSeconds = 0;
  int run = 0;
  generated.diagram.modify([&](sd::core::Operations* o) {
    view::Diagram const diagram = o->getRootDiagram();
    syntax::Interaction const interaction = o->getInteraction();
    BareWalk const walk{diagram};
    for (auto _ : state) {
      if (changed) // moves every fragment and every lifeline
        for (char const* name : {"FragmentInitialStartY", "LifelineStartX"})
          zorb::host::setProperty("sequencediagram.internal.core.kernel.LayoutConfig", name, run % 2);
      Clock::time_point const start = Clock::now();
      o->forceFullLayout();
      Clock::time_point const middle = Clock::now();
      walk.run(interaction);
      Clock::time_point const end = Clock::now();
      layoutSeconds += seconds(middle - start);
      walkSeconds += seconds(end - middle);
      state.SetIterationTime(seconds(middle - start));
      ++run;
    }
  });
  zorb::host::setProperty("sequencediagram.internal.core.kernel.LayoutConfig", "FragmentInitialStartY", 0);
  zorb::host::setProperty("sequencediagram.internal.core.kernel.LayoutConfig", "LifelineStartX", 50);

  double const perRun = static_cast<double>(generated.elements) * run;
  state.counters["elements"] = static_cast<double>(generated.elements);
  state.counters["layout_ns_per_element"] = layoutSeconds * 1e9 / perRun;
  state.counters["walk_ns_per_element"] = walkSeconds * 1e9 / perRun;
  state.counters["layout_over_walk"] = walkSeconds > 0 ? layoutSeconds / walkSeconds : 0;
}

void BM_Layout(benchmark::State& state) {
  timeLayout(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 50}, false);
}
BENCHMARK(BM_Layout)
    ->ArgNames({"lifelines", "messages"})
    ->ArgsProduct({{10, 100, 500}, {100, 1000, 10000}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_LayoutChanged(benchmark::State& state) {
  timeLayout(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 50}, true);
}
BENCHMARK(BM_LayoutChanged)
    ->ArgNames({"lifelines", "messages"})
    ->ArgsProduct({{10, 100, 500}, {100, 1000, 10000}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

/// The target: 2,000 messages over 20 lifelines, a fragment every 50 messages.
void BM_LayoutTarget(benchmark::State& state) { timeLayout(state, {20, 2000, 50}, false); }
BENCHMARK(BM_LayoutTarget)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
