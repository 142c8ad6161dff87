// The cost of the edit bracket and of typed property reads on diagrams of growing size.
//
// BM_ModifyEmpty runs `modify` with a function that does nothing on diagrams of 10, 10^3
// and 10^5 lifelines: the bracket, the (off) view sync and the change level must not grow
// with the diagram. BM_Getter* read one property through the syntax getter beside
// BM_FindElementDirect, the same read through the framework's findElement and the
// metamodel accessor, in the same run.
#include "support/RecordingBackend.hpp"

#include <sd/core/Getter.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

struct BenchDiagram {
  sd::test::RecordingBackend backend;
  std::unique_ptr<sd::core::SequenceDiagram> diagram;
  std::vector<boost::uuids::uuid> lifelines;
};

/// A diagram with `count` lifelines (each with a backend element and a view twin), built
/// once per size.
BenchDiagram& diagramWith(int count) {
  static std::map<int, std::unique_ptr<BenchDiagram>> diagrams;
  std::unique_ptr<BenchDiagram>& slot = diagrams[count];
  if (slot)
    return *slot;
  slot = std::make_unique<BenchDiagram>();
  slot->diagram = std::make_unique<sd::core::SequenceDiagram>(u"bench", u"backend://bench", &slot->backend);
  slot->diagram->modify([&](sd::core::Operations* operations) {
    qf::zero::Model const& syntaxModel = operations->getSyntaxModel();
    for (int i = 0; i < count; ++i) {
      syntax::Lifeline const lifeline = syntax::Lifeline::create(syntaxModel);
      lifeline->setName(u"lifeline");
      syntax::BackendElement const backendElement = syntax::BackendElement::create(syntaxModel);
      backendElement->setElementID(u"backend-id");
      lifeline->getBackendElementsMutable().insert(backendElement);
      operations->getInteraction()->getOwnedLifelinesMutable().insert(lifeline);
      view::Lifeline const twin = view::Lifeline::create(operations->getViewModel());
      twin->setSyntaxElement(lifeline.getUuid());
      operations->getRootDiagram()->getViewElementsMutable().insert(twin);
      slot->lifelines.push_back(lifeline.getUuid());
    }
  });
  slot->backend.clear();
  return *slot;
}

void BM_ModifyEmpty(benchmark::State& state) {
  BenchDiagram& bench = diagramWith(static_cast<int>(state.range(0)));
  std::function<void(sd::core::Operations*)> const nothing = [](sd::core::Operations*) {};
  for (auto _ : state)
    bench.diagram->modify(nothing);
  state.counters["elements"] = static_cast<double>(
      sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*bench.diagram)->size() +
      sd::core::TestSequenceDiagramModelGetter::getViewModel(*bench.diagram)->size());
}
BENCHMARK(BM_ModifyEmpty)->Arg(10)->Arg(1000)->Arg(100000);

constexpr int kReadDiagramSize = 1000;

/// Reads property P of every lifeline in turn.
template <sd::core::Getter::Properties P> void BM_Getter(benchmark::State& state) {
  BenchDiagram& bench = diagramWith(kReadDiagramSize);
  sd::core::Getter const& getter = bench.diagram->syntaxGetter();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(getter.get<P>(bench.lifelines[i]));
    i = (i + 1) % bench.lifelines.size();
  }
}
BENCHMARK(BM_Getter<sd::core::Getter::NamedElementName>)->Name("BM_Getter/NamedElementName");
BENCHMARK(BM_Getter<sd::core::Getter::NamedElementBackendID>)->Name("BM_Getter/NamedElementBackendID");
BENCHMARK(BM_Getter<sd::core::Getter::LifelineParent>)->Name("BM_Getter/LifelineParent");

/// The baseline: the name read through findElement and the metamodel accessor.
void BM_FindElementDirect(benchmark::State& state) {
  BenchDiagram& bench = diagramWith(kReadDiagramSize);
  qf::zero::Model const model = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*bench.diagram);
  std::size_t i = 0;
  for (auto _ : state) {
    syntax::Lifeline const lifeline = qf::zero::element_cast<syntax::Lifeline>(model->findElement(bench.lifelines[i], 1));
    benchmark::DoNotOptimize(&lifeline->getName());
    i = (i + 1) % bench.lifelines.size();
  }
}
BENCHMARK(BM_FindElementDirect);

} // namespace
