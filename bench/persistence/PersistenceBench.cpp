// Saving and loading diagrams of 10^2, 10^3 and 10^4 messages, with lifelines and composite
// fragments in proportion, in MB/s of UTF-16 text; beside them the framework's own XML parse
// of the same texts into bare models, and the load checks alone.
#include "main/LoadChecks.hpp"
#include "support/RecordingBackend.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <benchmark/benchmark.h>

#include <boost/uuid/uuid.hpp>

#include <map>
#include <string>
#include <memory>
#include <vector>

namespace {

namespace syntax = sequencediagram::lang::syntax;
using boost::uuids::uuid;
using sd::core::Operations;
using sd::core::SequenceDiagram;
using sd::core::SerializedSequenceDiagram;

// Each diagram here is built with a pointer to this one object. It is constructed before main,
// while the fixture cache is created on first use, so the cached diagrams are destroyed before it.
sd::test::RecordingBackend backend;

std::u16string number(int i) {
  std::string const digits = std::to_string(i);
  return std::u16string(digits.begin(), digits.end());
}

/// `messages` messages over messages/10 lifelines (every tenth one nested below another),
/// and messages/10 composite fragments (alt with two operands, loop, opt in turn), each
/// message placed in the root operand or one of the fragments' operands.
std::unique_ptr<SequenceDiagram> makeDiagram(int messages) {
  auto diagram = std::make_unique<SequenceDiagram>(u"bench", u"backend://bench", &backend);
  diagram->modify([messages](Operations* ops) {
    uuid const root = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
    std::vector<uuid> lifelines;
    // At least two lifelines, so that the sender and the next lifeline below are never the same
    // one.
    int const lifelineCount = messages / 10 < 2 ? 2 : messages / 10;
    for (int i = 0; i < lifelineCount; ++i) {
      uuid parent{};
      // Lifeline 9 goes under 8, 19 under 18 and so on. The parent is passed as the uuid of its
      // view twin, not of the syntax element, hence the lookup; i - 1 was added one step earlier.
      if (i % 10 == 9)
        parent = ops->getRootDiagram()->getViewElements().find(lifelines[static_cast<std::size_t>(i - 1)]).getUuid();
      lifelines.push_back(ops->addLifeline(u"L" + number(i), u"be:L" + number(i), parent, uuid()));
    }
    // Grows while fragments are added, so later fragments land inside earlier ones: fragment 0
    // goes into the root operand, 1 and 2 into the two operands of fragment 0, 3 into that of
    // fragment 1. 100 messages give 10 fragments and 15 operands, counting the root's.
    std::vector<uuid> operands{root};
    qf::zero::meta::Class const* const kinds[] = {&syntax::AltCompositeFragment::metaClass(),
                                                  &syntax::LoopCompositeFragment::metaClass(),
                                                  &syntax::OptCompositeFragment::metaClass()};
    for (int i = 0; i < messages / 10; ++i) {
      uuid const fragment = ops->createCompositeFragment(u"f", *kinds[i % 3], uuid(), operands[static_cast<std::size_t>(i) % operands.size()]);
      uuid const first = ops->createOperand(uuid(), fragment);
      operands.push_back(first);
      // Matches the alt entry at index 0 of kinds; reordering that array means changing this test
      // too.
      if (i % 3 == 0)
        operands.push_back(ops->createOperand(first, fragment));
    }
    for (int i = 0; i < messages; ++i) {
      // With 10 lifelines, sender 8 would reach its child 9, so the message goes to (8 + 2) % 10 =
      // 0. Nested lifelines therefore send messages but never receive one.
      std::size_t const from = static_cast<std::size_t>(i) % lifelines.size();
      std::size_t to = (from + 1) % lifelines.size();
      // A message between a lifeline and its parent is refused: skip to the next one.
      if (to % 10 == 9)
        to = (from + 2) % lifelines.size();
      ops->createMessage(u"m", u"be:m", u"s", u"be:s", lifelines[from], u"e", u"be:e", lifelines[to], uuid(),
                         operands[static_cast<std::size_t>(i) % operands.size()]);
    }
  });
  return diagram;
}

struct Fixture {
  std::unique_ptr<SequenceDiagram> diagram;
  // Placeholder texts until fixture() assigns the serialized diagram.
  SerializedSequenceDiagram saved{u"", u""};
  std::int64_t bytes = 0;
};

// Builds the diagram and its text on the first request for a size and shares them between the
// benchmarks, which call this ahead of their timed loops. References stay valid as sizes are
// added, because std::map does not move its nodes.
Fixture const& fixture(int messages) {
  static std::map<int, Fixture> cache;
  auto it = cache.find(messages);
  if (it == cache.end()) {
    Fixture f;
    f.diagram = makeDiagram(messages);
    f.saved = f.diagram->serialize();
    // Counts the syntax text and the first view text, two bytes per UTF-16 unit; at least one view
    // must exist.
    f.bytes = static_cast<std::int64_t>((f.saved.getSyntax().size() + f.saved.getViews().begin()->size()) * sizeof(char16_t));
    it = cache.emplace(messages, std::move(f)).first;
  }
  return it->second;
}

// Bytes are those of the saved text for every benchmark, so BM_LoadChecks gets a comparable rate
// although it is handed models and no text.
void report(benchmark::State& state, Fixture const& f) {
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["elements"] = static_cast<double>(
      sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*f.diagram)->size() +
      sd::core::TestSequenceDiagramModelGetter::getViewModel(*f.diagram)->size());
  state.counters["textKiB"] = static_cast<double>(f.bytes) / 1024.0;
}

void BM_Save(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(f.diagram->serialize());
  report(state, f);
}

void BM_Load(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    {
      // The inner scope destroys the diagram before the backend is cleared and while the clock
      // runs, so teardown counts as part of the load.
      SequenceDiagram loaded(f.saved, u"backend://bench", &backend);
      benchmark::DoNotOptimize(loaded.getId());
    }
    state.PauseTiming();
    backend.clear();
    state.ResumeTiming();
  }
  report(state, f);
}

/// The framework alone: both texts parsed into bare models, each inside a transaction.
void BM_BareXmlParse(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  qf::zero::io::ParseCustomizer customizer;
  customizer.setEvolveIfNeeded(true);
  for (auto _ : state) {
    // Fresh models on every pass, so creating, committing and destroying them is timed along with
    // the parse.
    qf::zero::Model syntaxModel = qf::zero::Model::create();
    qf::zero::Model viewModel = qf::zero::Model::create();
    qf::zero::Transaction syntaxTransaction = syntaxModel->beginTransaction(false);
    qf::zero::Transaction viewTransaction = viewModel->beginTransaction(false);
    qf::zero::io::XmlParser(customizer, syntaxModel).parse(f.saved.getSyntax());
    qf::zero::io::XmlParser(customizer, viewModel).parse(*f.saved.getViews().begin());
    syntaxTransaction.commit();
    viewTransaction.commit();
  }
  report(state, f);
}

/// The checks of a load on their own, over the diagram's models.
void BM_LoadChecks(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  qf::zero::Model const syntaxModel = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*f.diagram);
  qf::zero::Model const viewModel = sd::core::TestSequenceDiagramModelGetter::getViewModel(*f.diagram);
  for (auto _ : state)
    benchmark::DoNotOptimize(sd::core::LoadChecks::findViolation(syntaxModel, viewModel));
  report(state, f);
}

// Each range expands to 100, 1000 and 10000 messages.
BENCHMARK(BM_Save)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareXmlParse)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadChecks)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
