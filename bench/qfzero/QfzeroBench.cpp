// Figures of the modeling framework: creation in one transaction, memory per element with
// its indexes, uuid lookup beside a plain hash map, indexed equality queries over growing
// models, roll-back of many writes in models of different sizes, and the commit (change
// report and its delivery) of one transaction that builds a growing model.
#include <qf/zero/Collections.hpp>
#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/Query.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <benchmark/benchmark.h>

#include <boost/uuid/random_generator.hpp>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

// ---- a counting operator new: live heap bytes as malloc hands them out ----------------------

namespace {
std::atomic<long long> g_liveBytes{0};
}

// These replace the global allocation functions, so malloc and free are their right pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p)
    throw std::bad_alloc();
  g_liveBytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p)
    return;
  g_liveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
// The aligned forms: the model's element chunks come from them.
void* operator new(std::size_t n, std::align_val_t a) {
  void* p = std::aligned_alloc(static_cast<std::size_t>(a), n ? n : static_cast<std::size_t>(a));
  if (!p)
    throw std::bad_alloc();
  g_liveBytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

using qf::zero::Model;
using qf::zero::ModelElement;
using qf::zero::ModelElementImpl;
using qf::zero::Transaction;
using qf::zero::Uuid;
using qf::zero::Value;
namespace meta = qf::zero::meta;

/// The element the memory figure is about: a name and two plain references.
class ItemImpl : public ModelElementImpl {
public:
  std::u16string name;
  ModelElementImpl* first = nullptr;
  ModelElementImpl* second = nullptr;
};
/// An item with an indexed tag, for the queries.
class TaggedImpl : public ItemImpl {
public:
  std::u16string tag;
};

struct ItemMeta {
  meta::Class const* cls;
  meta::Class const* tagged;
  meta::Property const *name, *tag, *first, *second;
};

ItemMeta const& item() {
  static ItemMeta const m = [] {
    static meta::Class cls(
        "bench.Item", "Item", &ModelElement::metaClass(), [] { return new ItemImpl(); }, false);
    auto spec = [](char const* name, meta::PropertyKind kind) {
      meta::Property::Spec s;
      s.name = name;
      s.kind = kind;
      if (kind == meta::PropertyKind::Reference)
        s.typeName = "bench.Item";
      return s;
    };
    using meta::detail::AttributeProperty;
    using meta::detail::SlotProperty;
    static meta::Class tagged(
        "bench.Tagged", "Tagged", &cls, [] { return new TaggedImpl(); }, false);
    ItemMeta r{&cls, &tagged, nullptr, nullptr, nullptr, nullptr};
    r.name = &cls.addProperty(std::make_unique<AttributeProperty<ItemImpl, std::u16string>>(
        spec("name", meta::PropertyKind::Attribute), &ItemImpl::name));
    meta::Property::Spec tag = spec("tag", meta::PropertyKind::Attribute);
    tag.indexed = true;
    r.tag = &tagged.addProperty(
        std::make_unique<AttributeProperty<TaggedImpl, std::u16string>>(tag, &TaggedImpl::tag));
    r.first = &cls.addProperty(std::make_unique<SlotProperty<ItemImpl>>(
        spec("first", meta::PropertyKind::Reference), &ItemImpl::first));
    r.second = &cls.addProperty(std::make_unique<SlotProperty<ItemImpl>>(
        spec("second", meta::PropertyKind::Reference), &ItemImpl::second));
    meta::Package::seal({&cls, &tagged});
    return r;
  }();
  return m;
}

/// The handle class that typed queries need.
struct Tagged : ModelElement {
  using Impl = TaggedImpl;
  explicit Tagged(TaggedImpl* i) : ModelElement(i) {}
  static meta::Class const& metaClass() { return *item().tagged; }
};

std::u16string tagText(std::size_t i) {
  std::string const digits = std::to_string(i);
  return u"t" + std::u16string(digits.begin(), digits.end());
}

std::u16string label(std::size_t i) {
  return u"e" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"xyz";
}

/// A committed model of `n` items: each named, its first reference to the item before it,
/// its second to the first item of its hundred (or, with `uniqueSecond`, to itself); with
/// `tagged`, every item carries a tag shared by ten items.
Model populate(std::size_t n, bool tagged, std::vector<Uuid>* uuids = nullptr, bool uniqueSecond = false) {
  ItemMeta const& m = item();
  Model model = Model::create();
  Transaction t = model->beginTransaction();
  std::vector<ModelElementImpl*> made;
  made.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ModelElementImpl* e = model->createElement(tagged ? *m.tagged : *m.cls, Uuid{});
    auto& it = static_cast<ItemImpl&>(*e);
    model->setAttribute(*e, *m.name, it.name, label(i));
    if (tagged)
      model->setAttribute(*e, *m.tag, static_cast<TaggedImpl&>(it).tag, tagText(i / 10));
    if (i > 0)
      model->setValue(*e, *m.first, Value(made[i - 1]));
    model->setValue(*e, *m.second, Value(uniqueSecond || i % 100 == 0 ? e : made[i - i % 100]));
    made.push_back(e);
    if (uuids)
      uuids->push_back(e->getUuid());
  }
  t.commit();
  return model;
}

void BM_CreateInOneTransaction(benchmark::State& state) {
  ItemMeta const& m = item();
  auto const n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Model model = Model::create();
    Transaction t = model->beginTransaction();
    for (std::size_t i = 0; i < n; ++i)
      model->createElement(*m.cls, Uuid{});
    t.commit();
    state.PauseTiming();
    model = Model();
    t = Transaction();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateInOneTransaction)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Bytes the heap holds per element once the model is committed: the element, its name, the
// uuid table, the class extent and the reference indexes. Two shapes of reference: every
// item's second reference shared by a hundred items, or (Arg 1) all unique.
void BM_MemoryPerElement(benchmark::State& state) {
  std::size_t const n = 200000;
  for (auto _ : state) {
    item();
    long long const before = g_liveBytes;
    std::size_t const heapBefore = mallinfo2().uordblks;
    Model model = populate(n, false, nullptr, state.range(0) != 0);
    long long const after = g_liveBytes;
    std::size_t const heapAfter = mallinfo2().uordblks;
    state.counters["bytes_per_element"] = static_cast<double>(after - before) / n;
    state.counters["mallinfo_bytes_per_element"] = static_cast<double>(heapAfter - heapBefore) / n;
    state.counters["element_object_bytes"] = static_cast<double>(sizeof(ItemImpl));
  }
}
BENCHMARK(BM_MemoryPerElement)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<Uuid> shuffled(std::vector<Uuid> v) {
  std::shuffle(v.begin(), v.end(), std::mt19937(7));
  return v;
}

void BM_FindElement(benchmark::State& state) {
  std::vector<Uuid> uuids;
  Model model = populate(static_cast<std::size_t>(state.range(0)), false, &uuids);
  std::vector<Uuid> const probe = shuffled(uuids);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model->findImpl(probe[i]));
    if (++i == probe.size())
      i = 0;
  }
}
BENCHMARK(BM_FindElement)->Arg(1000)->Arg(100000)->Arg(1000000);

/// A good 64-bit hash of a uuid: both halves folded and multiplied, the high half mixed
/// down. boost::hash of a uuid combines it byte by byte, which makes the map several times
/// slower and would flatter the model's own table.
struct UuidHash {
  std::size_t operator()(Uuid const& id) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, id.data, 8);
    std::memcpy(&b, id.data + 8, 8);
    std::uint64_t x = (a ^ ((b << 32) | (b >> 32))) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(x ^ (x >> 32));
  }
};

// The baseline: the same uuids in a std::unordered_map with a good hash, looked up in the
// same order.
void BM_UnorderedMapBaseline(benchmark::State& state) {
  std::vector<Uuid> uuids;
  Model model = populate(static_cast<std::size_t>(state.range(0)), false, &uuids);
  std::unordered_map<Uuid, ModelElementImpl*, UuidHash> map;
  map.reserve(uuids.size());
  for (Uuid const& u : uuids)
    map.emplace(u, model->findImpl(u));
  std::vector<Uuid> const probe = shuffled(uuids);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(probe[i]));
    if (++i == probe.size())
      i = 0;
  }
}
BENCHMARK(BM_UnorderedMapBaseline)->Arg(1000)->Arg(100000)->Arg(1000000);

// One equality query on an indexed tag (ten matches) in models of growing size.
void BM_IndexedQuery(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  Model model = populate(n, true);
  ItemMeta const& m = item();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    Value tag(tagText((i * 7919) % (n / 10)));
    found += qf::zero::query::Query<Tagged>(model).where(*m.tag, std::move(tag)).all().size();
    ++i;
  }
  state.counters["matches"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IndexedQuery)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

// The baseline: an equality query on the name, which has no index, so it scans every item.
void BM_UnindexedQueryBaseline(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  Model model = populate(n, true);
  ItemMeta const& m = item();
  std::size_t found = 0;
  for (auto _ : state)
    found +=
        qf::zero::query::Query<Tagged>(model).where(*m.name, Value(std::u16string(u"absent"))).all().size();
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_UnindexedQueryBaseline)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// Roll-back of a transaction that holds 100000 attribute writes, in models of different
// sizes; only the roll-back is timed.
void BM_RollBackOfWrites(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  std::size_t const writes = 100000;
  std::vector<Uuid> uuids;
  Model model = populate(n, false, &uuids);
  ItemMeta const& m = item();
  std::vector<ItemImpl*> items;
  for (Uuid const& u : uuids)
    items.push_back(static_cast<ItemImpl*>(model->findImpl(u)));
  std::u16string const values[2] = {u"renamed", u"again"};
  for (auto _ : state) {
    Transaction t = model->beginTransaction();
    for (std::size_t w = 0; w < writes; ++w) {
      ItemImpl& e = *items[w % n];
      model->setAttribute(e, *m.name, e.name, values[(w / n) % 2]);
    }
    auto const start = std::chrono::steady_clock::now();
    t.rollBack();
    auto const end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_RollBackOfWrites)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// Counts what it is told, so the report is built and read.
class CountingListener : public qf::zero::Listener {
public:
  void modelChanged(qf::zero::ReportData const& report) override {
    created += report.getCreated().size();
    modified += report.getModified().size();
  }
  std::size_t created = 0, modified = 0;
};

// The commit of one transaction that creates `n` items (each named, with two references):
// the change report and its delivery to one listener; only the commit is timed. The cost
// per element must stay flat from 10^3 to 10^6 elements.
void BM_CommitOfCreation(benchmark::State& state) {
  ItemMeta const& m = item();
  auto const n = static_cast<std::size_t>(state.range(0));
  CountingListener listener;
  for (auto _ : state) {
    Model model = Model::create();
    model->addShallowListener(&listener);
    Transaction t = model->beginTransaction();
    ModelElementImpl* previous = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      ModelElementImpl* e = model->createElement(*m.cls, Uuid{});
      auto& it = static_cast<ItemImpl&>(*e);
      model->setAttribute(*e, *m.name, it.name, label(i));
      model->setValue(*e, *m.first, Value(previous));
      model->setValue(*e, *m.second, Value(e));
      previous = e;
    }
    auto const start = std::chrono::steady_clock::now();
    t.commit();
    auto const end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    model->removeListener(&listener);
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(n) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CommitOfCreation)->Arg(1000)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOfCreation)->Arg(10000)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOfCreation)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOfCreation)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline: the least a report of created elements costs, a handle per element pushed
// into a reserved vector and dropped again (the commit's report is built and dropped within
// the commit), over the same number of elements.
void BM_CommitOfCreationBaseline(benchmark::State& state) {
  ItemMeta const& m = item();
  auto const n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Model model = Model::create();
    Transaction t = model->beginTransaction();
    std::vector<ModelElementImpl*> made;
    made.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      made.push_back(model->createElement(*m.cls, Uuid{}));
    auto const start = std::chrono::steady_clock::now();
    {
      std::vector<ModelElement> report;
      report.reserve(n);
      for (ModelElementImpl* e : made)
        report.emplace_back(e);
      benchmark::DoNotOptimize(report.data());
    }
    auto const end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    t.commit();
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(n) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CommitOfCreationBaseline)
    ->Arg(1000)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOfCreationBaseline)
    ->Arg(10000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOfCreationBaseline)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOfCreationBaseline)
    ->Arg(1000000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
