// Memory of diagrams built through the edit API: the live heap per element (mallinfo2:
// the bytes malloc hands out, its own overhead per block included) and the resident set
// per element (/proc/self/statm) after the edits.
//
// BM_LiveHeapPerElement builds messages in `modify` calls of a thousand messages each, from
// 10^4 to 10^6 elements. BM_ResidentAfterOneModify builds them all in one `modify`: what the
// process still holds after that commit beside the live heap shows what the undo log and
// the change report leave behind, and what is left once the diagram is destroyed. Run each
// on its own (--benchmark_filter) for a clean resident figure. The baseline is the same
// number of small records in a flat vector.
#include "support/RecordingBackend.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <benchmark/benchmark.h>

#include <boost/uuid/nil_generator.hpp>

#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using sd::core::Operations;
using Uuid = boost::uuids::uuid;

/// Bytes malloc holds for live blocks, mapped blocks included.
double liveHeap() {
  struct mallinfo2 const info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

/// Resident bytes of the process.
double resident() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, pages = 0;
  statm >> size >> pages;
  return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

struct Built {
  sd::test::RecordingBackend backend;
  std::unique_ptr<sd::core::SequenceDiagram> diagram;
  std::vector<Uuid> lifelines;
  std::size_t size() const {
    return sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*diagram)->size() +
           sd::core::TestSequenceDiagramModelGetter::getViewModel(*diagram)->size();
  }
};

/// A diagram with ten lifelines.
std::unique_ptr<Built> scaffold() {
  auto b = std::make_unique<Built>();
  b->diagram = std::make_unique<sd::core::SequenceDiagram>(u"bench", u"backend://root", &b->backend);
  b->diagram->modify([&](Operations* ops) {
    Uuid after = boost::uuids::nil_uuid();
    for (char16_t i = 0; i < 10; ++i) {
      Uuid const l = ops->addLifeline(std::u16string(u"L") + static_cast<char16_t>(u'0' + i),
                                      std::u16string(u"backend/L") + static_cast<char16_t>(u'0' + i),
                                      boost::uuids::nil_uuid(), after);
      b->lifelines.push_back(l);
      after = ops->getRootDiagram()->getViewElements().find(l).getUuid();
    }
  });
  return b;
}

void addMessages(Built& b, Operations* ops, std::int64_t from, std::int64_t to) {
  Uuid const root = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
  for (std::int64_t i = from; i < to; ++i) {
    auto const k = static_cast<std::size_t>(i);
    ops->createMessage(u"message", u"backend/message", u"send", u"backend/send", b.lifelines[k % 10],
                       u"receive", u"backend/receive", b.lifelines[(k * 7 + 3) % 10],
                       boost::uuids::nil_uuid(), root);
  }
}

void report(benchmark::State& state, double heap, double rss, std::size_t elements) {
  auto const n = static_cast<double>(elements);
  state.counters["elements"] = n;
  state.counters["live_heap_per_element"] = heap / n;
  state.counters["rss_per_element"] = rss / n;
  state.counters["rss_over_live_heap"] = rss / heap;
}

// Arg: messages (ten elements each), in edits of a thousand messages.
void BM_LiveHeapPerElement(benchmark::State& state) {
  std::int64_t const messages = state.range(0);
  for (auto _ : state) {
    std::unique_ptr<Built> b = scaffold();
    std::size_t const size0 = b->size();
    double const heap0 = liveHeap(), rss0 = resident();
    for (std::int64_t done = 0; done < messages; done += 1000)
      b->diagram->modify(
          [&](Operations* ops) { addMessages(*b, ops, done, std::min(messages, done + 1000)); });
    report(state, liveHeap() - heap0, resident() - rss0, b->size() - size0);
  }
}
BENCHMARK(BM_LiveHeapPerElement)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arg: messages, all in one edit.
void BM_ResidentAfterOneModify(benchmark::State& state) {
  std::int64_t const messages = state.range(0);
  for (auto _ : state) {
    std::unique_ptr<Built> b = scaffold();
    std::size_t const size0 = b->size();
    double const heap0 = liveHeap(), rss0 = resident();
    b->diagram->modify([&](Operations* ops) { addMessages(*b, ops, 0, messages); });
    std::size_t const elements = b->size() - size0;
    report(state, liveHeap() - heap0, resident() - rss0, elements);
    // What the process still holds once the diagram is gone: the large model's element
    // chunks are mapped blocks that go back to the system.
    b.reset();
    state.counters["heap_left_per_element"] = (liveHeap() - heap0) / static_cast<double>(elements);
    state.counters["rss_left_per_element"] = (resident() - rss0) / static_cast<double>(elements);
  }
}
BENCHMARK(BM_ResidentAfterOneModify)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The baseline: as many 64-byte records as the diagram has elements, in one flat vector.
void BM_FlatRecordsBaseline(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0)) * 10;
  for (auto _ : state) {
    double const heap0 = liveHeap(), rss0 = resident();
    std::vector<std::array<std::uint64_t, 8>> records(n);
    benchmark::DoNotOptimize(records.data());
    report(state, liveHeap() - heap0, resident() - rss0, n);
  }
}
BENCHMARK(BM_FlatRecordsBaseline)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
