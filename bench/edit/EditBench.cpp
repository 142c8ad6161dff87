// Cost of building diagrams through `modify` (view sync off): lifelines, and messages
// spread over lifelines and nested alt and loop fragments, one edit per `modify` and many
// edits in one `modify`, and fragments nested deep in one `modify`; beside a plain hash
// map taking the same number of entries.
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <boost/random/mersenne_twister.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <ostream> // RecordingBackend.hpp prints calls but does not include it
#include <string>
#include <unordered_map>
#include <vector>

#include "support/RecordingBackend.hpp"

namespace {

namespace syntax = sequencediagram::lang::syntax;
using sd::core::Operations;
using sd::core::ustring;
using Uuid = boost::uuids::uuid;

Uuid const nil = boost::uuids::nil_uuid();

/// Elements one createMessage makes: two ends, the message, its definition, three
/// backend elements, three view twins.
constexpr std::int64_t kElementsPerMessage = 10;
/// Elements one addLifeline makes: the lifeline, its backend element, its view lifeline.
constexpr std::int64_t kElementsPerLifeline = 3;

/// The backend; its record of calls is emptied between runs, untimed.
sd::test::RecordingBackend backend;

ustring numbered(char16_t const* prefix, std::int64_t n) {
  std::string const digits = std::to_string(n);
  return prefix + ustring(digits.begin(), digits.end());
}

/// How a new lifeline is placed: after the one added before it, or first in the chain
/// (a nil sibling, which walks the chain back to its head).
enum class Placement { AfterPrevious, First };

/// Adds `count` top-level lifelines (one `modify` each when `perEdit`) and fills
/// `syntaxUuids` in the order of adding.
void addLifelines(sd::core::SequenceDiagram& diagram, std::int64_t count, bool perEdit,
                  std::vector<Uuid>& syntaxUuids, Placement placement = Placement::AfterPrevious) {
  Uuid after = nil;
  auto const addOne = [&](Operations* ops, std::int64_t i) {
    Uuid const lifeline = ops->addLifeline(numbered(u"L", i), numbered(u"backend/L", i), nil, after);
    syntaxUuids.push_back(lifeline);
    if (placement == Placement::AfterPrevious)
      after = ops->getRootDiagram()->getViewElements().find(lifeline).getUuid();
  };
  if (perEdit) {
    for (std::int64_t i = 0; i < count; ++i)
      diagram.modify([&](Operations* ops) { addOne(ops, i); });
  } else {
    diagram.modify([&](Operations* ops) {
      for (std::int64_t i = 0; i < count; ++i)
        addOne(ops, i);
    });
  }
}

/// Times `build` on a fresh `prepare()` result per iteration (preparing and tearing down
/// untimed) and reports the time per unit and per created element.
template <class Prepare, class Build>
void timeBuilds(benchmark::State& state, char const* unitName, std::int64_t elementsPerUnit, Prepare prepare,
                Build build) {
  std::int64_t const count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto prepared = prepare();
    state.ResumeTiming();
    build(prepared, count);
    state.PauseTiming();
    prepared = decltype(prepared)();
    backend.clear();
    state.ResumeTiming();
  }
  auto const perItem = [&](std::int64_t items) {
    return benchmark::Counter(static_cast<double>(items),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  };
  state.counters[unitName] = perItem(count);
  state.counters["per_element"] = perItem(count * elementsPerUnit);
}

std::unique_ptr<sd::core::SequenceDiagram> newDiagram() {
  return std::make_unique<sd::core::SequenceDiagram>(u"bench", u"backend://root", &backend);
}

void lifelines(benchmark::State& state, bool perEdit, Placement placement = Placement::AfterPrevious) {
  timeBuilds(state, "per_lifeline", kElementsPerLifeline, newDiagram,
             [&](std::unique_ptr<sd::core::SequenceDiagram>& diagram, std::int64_t count) {
               std::vector<Uuid> made;
               made.reserve(static_cast<std::size_t>(count));
               addLifelines(*diagram, count, perEdit, made, placement);
             });
}

void BM_AddLifeline_OneModifyEach(benchmark::State& state) { lifelines(state, true); }
void BM_AddLifeline_AllInOneModify(benchmark::State& state) { lifelines(state, false); }
void BM_AddLifeline_FirstInChain_AllInOneModify(benchmark::State& state) {
  lifelines(state, false, Placement::First);
}
BENCHMARK(BM_AddLifeline_OneModifyEach)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLifeline_AllInOneModify)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLifeline_FirstInChain_AllInOneModify)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

/// Ten lifelines and, in the root operand, an alt with two operands, each holding a loop
/// whose operand holds another alt with two operands: the messages go round-robin into
/// the root operand and these seven nested operands, between round-robin lifeline pairs.
struct Scaffold {
  std::unique_ptr<sd::core::SequenceDiagram> diagram;
  std::vector<Uuid> lifelines;
  std::vector<Uuid> operands;
};

Scaffold makeScaffold() {
  Scaffold s;
  s.diagram = newDiagram();
  addLifelines(*s.diagram, 10, false, s.lifelines);
  s.diagram->modify([&](Operations* ops) {
    Uuid const root = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
    s.operands.push_back(root);
    Uuid const alt =
        ops->createCompositeFragment(u"alt", syntax::AltCompositeFragment::metaClass(), nil, root);
    Uuid previous = nil;
    for (int branch = 0; branch < 2; ++branch) {
      previous = ops->createOperand(previous, alt);
      s.operands.push_back(previous);
      Uuid const loop =
          ops->createCompositeFragment(u"loop", syntax::LoopCompositeFragment::metaClass(), nil, previous);
      ops->setLoopBounds(loop, 1, 3);
      Uuid const body = ops->createOperand(nil, loop);
      s.operands.push_back(body);
      Uuid const inner =
          ops->createCompositeFragment(u"alt", syntax::AltCompositeFragment::metaClass(), nil, body);
      Uuid const first = ops->createOperand(nil, inner);
      s.operands.push_back(first);
      s.operands.push_back(ops->createOperand(first, inner));
    }
  });
  return s;
}

void createMessage(Operations* ops, Scaffold const& s, std::int64_t i) {
  std::size_t const k = static_cast<std::size_t>(i);
  Uuid const& from = s.lifelines[k % s.lifelines.size()];
  Uuid const& to = s.lifelines[(k * 7 + 3) % s.lifelines.size()];
  ops->createMessage(u"message", u"backend/message", u"send", u"backend/send", from, u"receive",
                     u"backend/receive", to, nil, s.operands[k % s.operands.size()]);
}

void messages(benchmark::State& state, bool perEdit) {
  timeBuilds(state, "per_message", kElementsPerMessage, makeScaffold, [&](Scaffold& s, std::int64_t count) {
    if (perEdit) {
      for (std::int64_t i = 0; i < count; ++i)
        s.diagram->modify([&](Operations* ops) { createMessage(ops, s, i); });
    } else {
      s.diagram->modify([&](Operations* ops) {
        for (std::int64_t i = 0; i < count; ++i)
          createMessage(ops, s, i);
      });
    }
  });
}

void BM_CreateMessage_OneModifyEach(benchmark::State& state) { messages(state, true); }
void BM_CreateMessage_AllInOneModify(benchmark::State& state) { messages(state, false); }
BENCHMARK(BM_CreateMessage_OneModifyEach)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateMessage_AllInOneModify)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/// Elements one nested opt level makes: the fragment and its operand, the operand's head,
/// tail and info, and the two view twins.
constexpr std::int64_t kElementsPerNestedLevel = 7;

/// An opt fragment inside the only operand of the one made before, `count` levels deep,
/// all in one `modify`: every level is as cheap as the first only when no edit walks the
/// nesting above its operand.
void BM_NestedOpt_AllInOneModify(benchmark::State& state) {
  timeBuilds(state, "per_level", kElementsPerNestedLevel, newDiagram,
             [&](std::unique_ptr<sd::core::SequenceDiagram>& diagram, std::int64_t count) {
               diagram->modify([&](Operations* ops) {
                 Uuid operand = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
                 for (std::int64_t i = 0; i < count; ++i) {
                   Uuid const opt = ops->createCompositeFragment(
                       u"opt", syntax::OptCompositeFragment::metaClass(), nil, operand);
                   operand = ops->createOperand(nil, opt);
                 }
               });
             });
}
BENCHMARK(BM_NestedOpt_AllInOneModify)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// The baseline: a hash map from a fresh random uuid to a small record, taking as many
/// entries as the messages' elements or the nested levels' elements.
void BM_HashMapBaseline(benchmark::State& state) {
  std::int64_t const entries = state.range(0);
  // Boost's usual generator of random uuids.
  boost::uuids::basic_random_generator<boost::random::mt19937> generate;
  for (auto _ : state) {
    std::unordered_map<Uuid, std::u16string> map;
    for (std::int64_t i = 0; i < entries; ++i)
      map.emplace(generate(), u"message");
    benchmark::DoNotOptimize(map);
  }
  state.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(entries),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HashMapBaseline)
    ->Arg(1000 * kElementsPerMessage)
    ->Arg(10000 * kElementsPerMessage)
    ->Arg(100000 * kElementsPerMessage)
    ->Arg(10000 * kElementsPerNestedLevel)
    ->Arg(40000 * kElementsPerNestedLevel)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
