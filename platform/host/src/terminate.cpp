/*
 * Handles a failed assertion in one of two ways, chosen by a process-wide atomic switch that
 * starts on: print the failure and abort, or, with the switch off, record it and return. Code
 * after a failed check must therefore cope with execution going on.
 */
#include <foundation/core/diag/terminate.hpp>

#include "Recorder.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace foundation::core::diag {
namespace {

std::atomic<bool> enabled{true};

host::detail::Recorder<AssertionFailure>& failureLog() {
  static host::detail::Recorder<AssertionFailure> log;
  return log;
}

char const* orEmpty(char const* text) { return text ? text : ""; }

} // namespace

void terminate(char const* expression, char const* file, int line, char const* function) {
  expression = orEmpty(expression);
  file = orEmpty(file);
  function = orEmpty(function);
  if (assertionsEnabled()) {
    std::fprintf(stderr, "Assertion failed: %s (%s:%d, %s)\n", expression, file, line, function);
    std::fflush(stderr);
    std::abort();
  }
  failureLog().add(AssertionFailure{expression, file, line, function});
}

// Returns the former setting, so a caller can switch assertions off for a while and then put back
// what was there.
bool setAssertionsEnabled(bool on) { return enabled.exchange(on); }

bool assertionsEnabled() { return enabled.load(); }

std::vector<AssertionFailure> recordedFailures() { return failureLog().snapshot(); }

void clearRecordedFailures() { failureLog().clear(); }

} // namespace foundation::core::diag

extern "C" void fl_diag_terminate(char const* expression, char const* file, int line,
                                  char const* function) {
  foundation::core::diag::terminate(expression, file, line, function);
}
