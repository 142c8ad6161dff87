// Cost of parseConditionConstraint and parseCondition per call, over 10^4 generated texts, as the
// number of known names (10, 100, 1000) and the text length (about 20, 100, 1000 code units)
// grow.
//
// Each call rebuilds its symbol table from all known names (plus the 64 fillers for a
// constraint) and its grammar, so the fixed part of a call is measured on its own, on the empty
// text. Every figure also appears as a ratio to a raw pass over the same code units (counting
// the ones below 256), in the counter xRawScan.
#include <sd/core/ConditionParser.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using sd::core::ConditionParser;

constexpr std::size_t textCount = 10'000;

std::u16string ascii(std::string const& text) { return std::u16string(text.begin(), text.end()); }

// Port names as a model names them: a stem, an index, now and then an underscore part.
std::vector<std::u16string> knownNames(std::size_t count) {
  static char const* const stems[] = {"inPort",  "outPort", "sensor", "ctrl",
                                      "bus",     "motor",   "valve",  "temperature",
                                      "pressure", "cmd"};
  std::mt19937 random(17);
  std::vector<std::u16string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = stems[random() % 10] + std::to_string(i);
    if (random() % 4 == 0)
      name += "_main";
    names.push_back(ascii(name));
  }
  return names;
}

struct Generator {
  std::vector<std::u16string> const& names;
  std::mt19937 random{42};

  std::u16string reference() {
    static char const* const signals[] = {"value", "speed", "status", "a", "b", "level"};
    std::u16string ref = names[random() % names.size()];
    for (unsigned depth = random() % 3; depth > 0; --depth)
      ref += u'.' + ascii(signals[random() % 6]);
    return ref;
  }

  // Known references joined by operators, with numbers and identifiers that are no known name.
  std::u16string constraint(std::size_t length) {
    static char const* const operators[] = {" > ", " < ", " == ", " && ", " || ", " + ", " * "};
    static char const* const others[] = {"5", "0.25", "limit", "(x1 - 3)", "true"};
    std::u16string text = reference();
    while (text.size() < length) {
      text += ascii(operators[random() % 7]);
      text += random() % 3 == 0 ? ascii(others[random() % 5]) : reference();
    }
    return text;
  }

  std::u16string condition(std::size_t length) {
    static char const* const triggers[] = {"rising", "falling", "crossing"};
    std::u16string text =
        ascii(triggers[random() % 3]) + u'(' + reference() + u" + 2.5)";
    return text + u'[' + constraint(length > text.size() ? length - text.size() : 1) + u']';
  }
};

struct Workload {
  std::vector<std::u16string> names;
  std::vector<std::u16string> constraints;
  std::vector<std::u16string> conditions;
  double rawScanConstraint = 0; // ns per text
  double rawScanCondition = 0;
};

std::size_t countNarrow(std::u16string const& text) {
  std::size_t narrow = 0;
  for (char16_t c : text)
    narrow += c < 256;
  return narrow;
}

double rawScanNanoseconds(std::vector<std::u16string> const& texts) {
  constexpr int rounds = 50;
  auto const start = std::chrono::steady_clock::now();
  std::size_t total = 0;
  for (int round = 0; round < rounds; ++round)
    for (std::u16string const& text : texts) {
      benchmark::DoNotOptimize(text.data());
      total += countNarrow(text);
    }
  benchmark::DoNotOptimize(total);
  std::chrono::duration<double, std::nano> const elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / (rounds * texts.size());
}

Workload const& workload(std::size_t nameCount, std::size_t length) {
  static std::map<std::pair<std::size_t, std::size_t>, Workload> cache;
  auto [entry, inserted] = cache.try_emplace({nameCount, length});
  Workload& load = entry->second;
  if (!inserted)
    return load;
  load.names = knownNames(nameCount);
  Generator generator{load.names};
  for (std::size_t i = 0; i < textCount; ++i) {
    load.constraints.push_back(length == 0 ? std::u16string() : generator.constraint(length));
    load.conditions.push_back(length == 0 ? std::u16string() : generator.condition(length));
  }
  load.rawScanConstraint = rawScanNanoseconds(load.constraints);
  load.rawScanCondition = rawScanNanoseconds(load.conditions);
  return load;
}

template <typename Parse>
void run(benchmark::State& state, std::vector<std::u16string> const& texts, double rawScan,
         Parse parse) {
  std::size_t next = 0;
  std::size_t units = 0;
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::u16string const& text = texts[next];
    next = next + 1 == texts.size() ? 0 : next + 1;
    units += text.size();
    benchmark::DoNotOptimize(parse(text));
  }
  std::chrono::duration<double, std::nano> const elapsed = std::chrono::steady_clock::now() - start;
  auto const calls = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["codeUnits"] = static_cast<double>(units) / calls;
  state.counters["xRawScan"] = rawScan > 0 ? elapsed.count() / calls / rawScan : 0;
}

void BM_parseConditionConstraint(benchmark::State& state) {
  Workload const& load = workload(state.range(0), state.range(1));
  run(state, load.constraints, load.rawScanConstraint, [&](std::u16string const& text) {
    return ConditionParser::parseConditionConstraint(text, load.names);
  });
}

void BM_parseCondition(benchmark::State& state) {
  Workload const& load = workload(state.range(0), state.range(1));
  run(state, load.conditions, load.rawScanCondition, [&](std::u16string const& text) {
    return ConditionParser::parseCondition(text, load.names);
  });
}

// Arguments: known names, text length in code units (0: the empty text, the fixed cost).
void arguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"names", "length"});
  for (long names : {10, 100, 1000})
    for (long length : {0, 20, 100, 1000})
      benchmark->Args({names, length});
  benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_parseConditionConstraint)->Apply(arguments);
BENCHMARK(BM_parseCondition)->Apply(arguments);

} // namespace
