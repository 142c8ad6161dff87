// The body of both soak fuzz targets: one run per input, an abort with the report on a
// failed check, and the totals (runs, edits per run, refused texts) printed at exit.
#pragma once

#include "SoakDriver.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sd::soak {

struct SoakTotals {
  unsigned long long runs = 0;
  unsigned long long edits = 0;
  unsigned long long refusedTexts = 0;
};

inline SoakTotals& totals() {
  static SoakTotals value;
  return value;
}

inline void printTotals() {
  SoakTotals const& t = totals();
  std::fprintf(stderr, "soak: %llu runs, %llu edits, %.1f edits per run, %llu texts refused\n", t.runs,
               t.edits, t.runs ? static_cast<double>(t.edits) / static_cast<double>(t.runs) : 0.0,
               t.refusedTexts);
}

inline int fuzzOne(SoakOutcome (*soak)(std::uint8_t const*, std::size_t), std::uint8_t const* data,
                   std::size_t size) {
  static bool const registered = std::atexit(printTotals) == 0;
  (void)registered;
  SoakOutcome const outcome = soak(data, size);
  ++totals().runs;
  totals().edits += outcome.edits;
  totals().refusedTexts += outcome.refusedText ? 1 : 0;
  if (!outcome.passed) {
    std::fputs(outcome.report.c_str(), stderr);
    printTotals();
    std::abort();
  }
  return 0;
}

} // namespace sd::soak
