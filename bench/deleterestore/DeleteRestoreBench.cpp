// Cost of deleting one element and of restoring it, each in its own `modify` (view sync
// off), as the diagram around it grows: a message in the middle of the root operand's chain,
// a message in a small nested operand, a lifeline in the middle of a long row. Neither
// should grow with the diagram. Beside them, the baselines: the framework's parse of the
// same snapshot texts (what a restore cannot do without) and an empty `modify`.
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include "main/OperationsLookups.hpp"
#include "main/RestoreDeletedElementsInfoImpl.hpp"

#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <ostream> // RecordingBackend.hpp prints calls but does not include it
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/RecordingBackend.hpp"

namespace {

namespace syntax = sequencediagram::lang::syntax;
using sd::core::Operations;
using sd::core::ustring;
using Uuid = boost::uuids::uuid;

Uuid const nil = boost::uuids::nil_uuid();

sd::test::RecordingBackend backend;

ustring numbered(char16_t const* prefix, std::int64_t n) {
  std::string const digits = std::to_string(n);
  return prefix + ustring(digits.begin(), digits.end());
}

/// A diagram with `lifelines` lifelines in one row and `messages` messages in the root
/// operand, each between two neighbouring lifelines, and an alt at the end of the root chain
/// whose one operand holds one message.
struct Diagram {
  std::unique_ptr<sd::core::SequenceDiagram> diagram =
      std::make_unique<sd::core::SequenceDiagram>(u"bench", u"backend://root", &backend);
  std::vector<Uuid> lifelines;
  std::vector<Uuid> messages;
  Uuid nestedMessage;

  Diagram(std::int64_t lifelineCount, std::int64_t messageCount) {
    diagram->modify([&](Operations* ops) {
      Uuid after = nil;
      for (std::int64_t i = 0; i < lifelineCount; ++i) {
        lifelines.push_back(ops->addLifeline(numbered(u"L", i), numbered(u"backend/L", i), nil, after));
        after = ops->getRootDiagram()->getViewElements().find(lifelines.back()).getUuid();
      }
      Uuid const root = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
      Uuid anchor = nil;
      for (std::int64_t i = 0; i < messageCount; ++i) {
        Uuid const from = lifelines[static_cast<std::size_t>(i % (lifelineCount - 1))];
        Uuid const to = lifelines[static_cast<std::size_t>(i % (lifelineCount - 1) + 1)];
        messages.push_back(ops->createMessage(numbered(u"m", i), numbered(u"backend/m", i), u"s", u"s", from,
                                              u"e", u"e", to, anchor, root));
        anchor = ops->getElementOrThrow<syntax::Message>(messages.back())->getEnd().getUuid();
      }
      Uuid const alt =
          ops->createCompositeFragment(u"alt", syntax::AltCompositeFragment::metaClass(), anchor, root);
      Uuid const operand = ops->createOperand(nil, alt);
      nestedMessage = ops->createMessage(u"nested", u"backend/nested", u"s", u"s", lifelines[0], u"e", u"e",
                                         lifelines[1], nil, operand);
    });
  }
};

/// What one benchmark deletes: a message in the middle of the root operand's chain, the
/// message in the alt's small operand, or a lifeline (with one message) in the middle of the
/// row of lifelines.
enum Target : std::int64_t { RootMessage = 0, NestedMessage = 1, RowLifeline = 2 };

/// A diagram of `size` messages (8 lifelines) or, for `RowLifeline`, of `size` lifelines
/// (1 message), and the uuids to delete.
struct Scenario {
  std::unique_ptr<Diagram> d;
  std::set<Uuid> target;

  explicit Scenario(benchmark::State const& state) {
    std::int64_t const size = state.range(0);
    Target const target_ = static_cast<Target>(state.range(1));
    d = std::make_unique<Diagram>(target_ == RowLifeline ? size : 8, target_ == RowLifeline ? 1 : size);
    Uuid const uuid = target_ == RootMessage     ? d->messages[static_cast<std::size_t>(size / 2)]
                      : target_ == NestedMessage ? d->nestedMessage
                                                 : d->lifelines[static_cast<std::size_t>(size / 2)];
    target.insert(uuid);
  }

  sd::core::RestoreDeletedElementsInfo remove() {
    sd::core::RestoreDeletedElementsInfo info;
    d->diagram->modify([&](Operations* ops) { info = ops->deleteElements(target, {}); });
    return info;
  }
  void restore(sd::core::RestoreDeletedElementsInfo const& info) {
    d->diagram->modify([&](Operations* ops) { ops->restoreDeletedElements(info); });
  }
};

void label(benchmark::State& state) {
  static char const* const names[] = {"root message", "nested message", "lifeline in the row"};
  state.SetLabel(names[state.range(1)]);
  state.SetItemsProcessed(state.iterations());
}

/// `deleteElements` in its own `modify`; the restore after it is not timed.
void BM_Delete(benchmark::State& state) {
  Scenario scenario(state);
  for (auto _ : state) {
    sd::core::RestoreDeletedElementsInfo info = scenario.remove();
    state.PauseTiming();
    scenario.restore(info);
    info.reset();
    state.ResumeTiming();
  }
  label(state);
}

/// `restoreDeletedElements` in its own `modify`; the deletion before it is not timed.
void BM_Restore(benchmark::State& state) {
  Scenario scenario(state);
  for (auto _ : state) {
    state.PauseTiming();
    sd::core::RestoreDeletedElementsInfo info = scenario.remove();
    state.ResumeTiming();
    scenario.restore(info);
    state.PauseTiming();
    info.reset();
    state.ResumeTiming();
  }
  label(state);
}

/// Parses the two snapshot texts of `info` into the diagram's models under their own uuids,
/// each in a transaction that `use` sees the parser in and that is then rolled back.
template <class Use>
void parseSnapshotTexts(sd::core::SequenceDiagram const& diagram,
                        sd::core::RestoreDeletedElementsInfo const& info, Use use) {
  sd::core::RestoreDeletedElementsInfoImpl const& record = *info.getImpl();
  qf::zero::Model const syntaxModel = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(diagram);
  qf::zero::Model const viewModel = sd::core::TestSequenceDiagramModelGetter::getViewModel(diagram);
  for (auto const& [model, text] : {std::make_pair(&syntaxModel, &record.getSyntaxElementsJson()),
                                    std::make_pair(&viewModel, &record.getViewElementsJson())}) {
    qf::zero::Transaction transaction = (*model)->beginTransaction(false);
    qf::zero::io::JSONParser parser(*model);
    parser.setShouldRemapUuids(false);
    parser.parseString(*text);
    use(parser);
    transaction.rollBack();
  }
}

/// Baseline for the restore: the framework's parse of the same two snapshot texts into the
/// models, each in a transaction that is then rolled back.
void BM_ParseSnapshot(benchmark::State& state) {
  Scenario scenario(state);
  sd::core::RestoreDeletedElementsInfo const info = scenario.remove();
  for (auto _ : state)
    parseSnapshotTexts(*scenario.d->diagram, info, [](qf::zero::io::JSONParser& parser) {
      benchmark::DoNotOptimize(parser.getParsedElements().size());
    });
  label(state);
}

/// Baseline: one `modify` that does nothing, the fixed cost of the edit bracket.
void BM_EmptyModify(benchmark::State& state) {
  Scenario scenario(state);
  for (auto _ : state)
    scenario.d->diagram->modify([](Operations*) {});
  label(state);
}

/// A diagram of about `elements` elements (both models; 8 lifelines, messages in the root
/// operand) with an alt at the end of the root chain whose one operand holds 5 messages:
/// the alt's subtree with the twins is what one deletion takes.
struct SubtreeScenario {
  std::unique_ptr<Diagram> d;
  std::set<Uuid> target;
  std::size_t subtreeSize = 0;
  std::size_t modelSize = 0;

  explicit SubtreeScenario(std::int64_t elements) {
    // Each message with its ends, definition, backend elements and three twins is about
    // ten elements.
    d = std::make_unique<Diagram>(8, elements / 10);
    d->diagram->modify([&](Operations* ops) {
      syntax::Operand const root = ops->getInteraction()->getRootFragment()->getOperands()[0];
      Uuid const anchor = root->getTailFragment()->getPrevious().getUuid();
      Uuid const alt = ops->createCompositeFragment(u"sub", syntax::AltCompositeFragment::metaClass(), anchor,
                                                    root.getUuid());
      Uuid const operand = ops->createOperand(nil, alt);
      Uuid after = nil;
      for (std::int64_t i = 0; i < 5; ++i) {
        Uuid const message = ops->createMessage(numbered(u"sub", i), numbered(u"backend/sub", i), u"s", u"s",
                                                d->lifelines[0], u"e", u"e", d->lifelines[1], after, operand);
        after = ops->getElementOrThrow<syntax::Message>(message)->getEnd().getUuid();
      }
      target.insert(alt);
    });
    modelSize = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*d->diagram)->size() +
                sd::core::TestSequenceDiagramModelGetter::getViewModel(*d->diagram)->size();
  }
};

/// `deleteElements` of the alt's subtree and `restoreDeletedElements` of its snapshot, each
/// in its own `modify`; per element of the subtree, at each size of the diagram.
void BM_DeleteRestoreSubtree(benchmark::State& state) {
  SubtreeScenario scenario(state.range(0));
  std::size_t textUnits = 0;
  for (auto _ : state) {
    sd::core::RestoreDeletedElementsInfo info;
    scenario.d->diagram->modify([&](Operations* ops) { info = ops->deleteElements(scenario.target, {}); });
    textUnits = info.getImpl()->getSyntaxElementsJson().size() + info.getImpl()->getViewElementsJson().size();
    std::size_t const left =
        sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*scenario.d->diagram)->size() +
        sd::core::TestSequenceDiagramModelGetter::getViewModel(*scenario.d->diagram)->size();
    scenario.subtreeSize = scenario.modelSize - left;
    scenario.d->diagram->modify([&](Operations* ops) { ops->restoreDeletedElements(info); });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scenario.subtreeSize));
  state.counters["subtree"] = static_cast<double>(scenario.subtreeSize);
  state.counters["elements"] = static_cast<double>(scenario.modelSize);
  state.counters["text_units"] = static_cast<double>(textUnits);
}

/// Baseline for the subtree: the framework's part that a delete and restore cannot do
/// without, the JSON text of the subtree's elements written and parsed back (into a
/// transaction rolled back), at each size of the diagram.
void BM_SubtreeTextsBaseline(benchmark::State& state) {
  SubtreeScenario scenario(state.range(0));
  sd::core::RestoreDeletedElementsInfo info;
  scenario.d->diagram->modify([&](Operations* ops) { info = ops->deleteElements(scenario.target, {}); });
  std::size_t elements = 0;
  for (auto _ : state) {
    elements = 0;
    parseSnapshotTexts(*scenario.d->diagram, info, [&elements](qf::zero::io::JSONParser& parser) {
      std::u16string written;
      qf::zero::io::JSONSerializer().serialize(parser.getParsedElements(),
                                               qf::zero::io::SerializationOutput::forUTF16String(written));
      benchmark::DoNotOptimize(written.size());
      elements += parser.getParsedElements().size();
    });
  }
  state.SetItemsProcessed(state.iterations() * 57);
  state.counters["listed"] = static_cast<double>(elements);
}

void scenarios(benchmark::internal::Benchmark* b) {
  for (std::int64_t target : {RootMessage, NestedMessage, RowLifeline})
    for (std::int64_t size : {64, 512, 4096})
      b->Args({size, target});
  b->ArgNames({"size", "target"})->Unit(benchmark::kMicrosecond);
}

/// The sizes of the diagram around the deleted subtree, so that growth with the model shows.
void diagramSizes(benchmark::internal::Benchmark* b) {
  b->ArgName("elements")->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Delete)->Apply(scenarios);
BENCHMARK(BM_Restore)->Apply(scenarios);
BENCHMARK(BM_ParseSnapshot)->Apply(scenarios);
BENCHMARK(BM_DeleteRestoreSubtree)->Apply(diagramSizes);
BENCHMARK(BM_SubtreeTextsBaseline)->Apply(diagramSizes);
BENCHMARK(BM_EmptyModify)->Args({64, RootMessage})->Args({4096, RootMessage})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
