// Saving and loading diagrams of 10^2 to 10^5 messages (about 10^3 to 10^6 elements), with
// lifelines and composite fragments in proportion; beside them pugixml's own parse of the
// same bytes, the framework's XML parse of the same texts into bare models, and the load
// checks alone. Each figure gives MB/s of the UTF-16 text (bytes_per_second), MB/s of the
// same text in UTF-8 (MBps_utf8), and the time per element (ns_per_element).
#include "../io/Utf8Size.hpp"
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
#include <pugixml.hpp>

#include <boost/uuid/uuid.hpp>

#include <map>
#include <memory>
#include <string>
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
    int const lifelineCount = messages / 10 < 2 ? 2 : messages / 10;
    for (int i = 0; i < lifelineCount; ++i) {
      uuid parent{};
      if (i % 10 == 9)
        parent = ops->getRootDiagram()
                     ->getViewElements()
                     .find(lifelines[static_cast<std::size_t>(i - 1)])
                     .getUuid();
      lifelines.push_back(ops->addLifeline(u"L" + number(i), u"be:L" + number(i), parent, uuid()));
    }
    std::vector<uuid> operands{root};
    qf::zero::meta::Class const* const kinds[] = {&syntax::AltCompositeFragment::metaClass(),
                                                  &syntax::LoopCompositeFragment::metaClass(),
                                                  &syntax::OptCompositeFragment::metaClass()};
    for (int i = 0; i < messages / 10; ++i) {
      uuid const fragment = ops->createCompositeFragment(
          u"f", *kinds[i % 3], uuid(), operands[static_cast<std::size_t>(i) % operands.size()]);
      uuid const first = ops->createOperand(uuid(), fragment);
      operands.push_back(first);
      if (i % 3 == 0)
        operands.push_back(ops->createOperand(first, fragment));
    }
    for (int i = 0; i < messages; ++i) {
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
  SerializedSequenceDiagram saved{u"", u""};
  std::int64_t bytes = 0;
  std::int64_t utf8Bytes = 0;
  std::size_t elements = 0;
};

Fixture const& fixture(int messages) {
  static std::map<int, Fixture> cache;
  auto it = cache.find(messages);
  if (it == cache.end()) {
    Fixture f;
    f.diagram = makeDiagram(messages);
    f.saved = f.diagram->serialize();
    std::u16string const& view = *f.saved.getViews().begin();
    f.bytes = static_cast<std::int64_t>((f.saved.getSyntax().size() + view.size()) * sizeof(char16_t));
    f.utf8Bytes = benchtext::utf8Size(f.saved.getSyntax()) + benchtext::utf8Size(view);
    f.elements = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*f.diagram)->size() +
                 sd::core::TestSequenceDiagramModelGetter::getViewModel(*f.diagram)->size();
    it = cache.emplace(messages, std::move(f)).first;
  }
  return it->second;
}

void report(benchmark::State& state, Fixture const& f) {
  auto const iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["MBps_utf8"] =
      benchmark::Counter(static_cast<double>(f.utf8Bytes) * iterations, benchmark::Counter::kIsRate,
                         benchmark::Counter::OneK::kIs1024);
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(f.elements) * iterations,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["elements"] = static_cast<double>(f.elements);
  state.counters["textKiB"] = static_cast<double>(f.bytes) / 1024.0;
}

void BM_Save(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(f.diagram->serialize());
  report(state, f);
}

/// The baseline of a save: pugixml writing the DOM of the same two texts into fresh UTF-16
/// strings, as `serialize` writes into fresh ones.
void BM_PugixmlSave(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  constexpr unsigned options =
      (pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment) & ~pugi::parse_escapes;
  pugi::xml_document docs[2];
  docs[0].load_buffer(f.saved.getSyntax().data(), f.saved.getSyntax().size() * sizeof(char16_t), options,
                      pugi::encoding_utf16);
  docs[1].load_buffer(f.saved.getViews().begin()->data(),
                      f.saved.getViews().begin()->size() * sizeof(char16_t), options, pugi::encoding_utf16);
  struct Writer final : pugi::xml_writer {
    std::u16string out;
    void write(void const* data, std::size_t size) override {
      out.append(static_cast<char16_t const*>(data), size / sizeof(char16_t));
    }
  };
  for (auto _ : state) {
    for (pugi::xml_document const& doc : docs) {
      Writer writer;
      doc.save(writer, "", pugi::format_indent, pugi::encoding_utf16);
      benchmark::DoNotOptimize(writer.out.data());
    }
  }
  report(state, f);
}

/// The load constructor alone: the loaded diagram is destroyed outside the timed part.
void BM_Load(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto loaded = std::make_unique<SequenceDiagram>(f.saved, u"backend://bench", &backend);
    benchmark::DoNotOptimize(loaded->getId());
    state.PauseTiming();
    loaded.reset();
    backend.clear();
    state.ResumeTiming();
  }
  report(state, f);
}

/// The baseline: pugixml's parse of the same two texts with the options the framework's
/// parser uses, into a DOM and nothing more.
void BM_PugixmlParse(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  constexpr unsigned options =
      (pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment) & ~pugi::parse_escapes;
  for (auto _ : state) {
    for (std::u16string const* text : {&f.saved.getSyntax(), &*f.saved.getViews().begin()}) {
      pugi::xml_document doc;
      auto result =
          doc.load_buffer(text->data(), text->size() * sizeof(char16_t), options, pugi::encoding_utf16);
      benchmark::DoNotOptimize(result.status);
    }
  }
  report(state, f);
}

/// The framework alone: both texts parsed into bare models, each inside a transaction.
void BM_BareXmlParse(benchmark::State& state) {
  Fixture const& f = fixture(static_cast<int>(state.range(0)));
  qf::zero::io::ParseCustomizer customizer;
  customizer.setEvolveIfNeeded(true);
  for (auto _ : state) {
    qf::zero::Model syntaxModel = qf::zero::Model::create();
    qf::zero::Model viewModel = qf::zero::Model::create();
    {
      qf::zero::Transaction syntaxTransaction = syntaxModel->beginTransaction(false);
      qf::zero::Transaction viewTransaction = viewModel->beginTransaction(false);
      qf::zero::io::XmlParser(customizer, syntaxModel).parse(f.saved.getSyntax());
      qf::zero::io::XmlParser(customizer, viewModel).parse(*f.saved.getViews().begin());
      syntaxTransaction.commit();
      viewTransaction.commit();
    }
    state.PauseTiming();
    syntaxModel = qf::zero::Model();
    viewModel = qf::zero::Model();
    state.ResumeTiming();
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

void sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_PugixmlSave)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_PugixmlParse)->Apply(sizes);
BENCHMARK(BM_BareXmlParse)->Apply(sizes);
BENCHMARK(BM_LoadChecks)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
