// The assertion facility: a failed internal invariant names its expression, file, line and
// function. A process-wide switch decides whether it ends the process (the default) or is
// recorded and execution goes on.
#pragma once

#include <host/Export.hpp>

#include <string>
#include <vector>

namespace foundation::core::diag {

struct AssertionFailure {
  std::string expression;
  std::string file;
  int line = 0;
  std::string function;
};

/// Reports a failed assertion. With assertions enabled (the default) it writes
/// "Assertion failed: <expression> (<file>:<line>, <function>)" to standard error and calls
/// std::abort(); otherwise it records the failure and returns. Null texts count as empty.
HOST_API void terminate(char const* expression, char const* file, int line, char const* function);

/// The switch. Returns the previous setting.
HOST_API bool setAssertionsEnabled(bool enabled);
HOST_API bool assertionsEnabled();

/// Failures recorded while the switch was off, oldest first.
HOST_API std::vector<AssertionFailure> recordedFailures();
HOST_API void clearRecordedFailures();

/// Turns assertions off for the lifetime of the guard (for tests of broken models).
class HOST_API ScopedAssertionsDisabled {
public:
  ScopedAssertionsDisabled() : previous_(setAssertionsEnabled(false)) {}
  ~ScopedAssertionsDisabled() { setAssertionsEnabled(previous_); }
  ScopedAssertionsDisabled(ScopedAssertionsDisabled const&) = delete;
  ScopedAssertionsDisabled& operator=(ScopedAssertionsDisabled const&) = delete;

private:
  bool previous_;
};

} // namespace foundation::core::diag

/// The C form of the same call.
extern "C" HOST_API void fl_diag_terminate(char const* expression, char const* file, int line,
                                           char const* function);

/// Checks `cond`; on failure reports it with the given file text and line, and the
/// enclosing function's full signature. Evaluates to `cond`, so code can stop after a
/// failure when the switch is off: `if (!FL_DIAG_CHECK(x, "main/Operations", 84)) return;`
#define FL_DIAG_CHECK(cond, file, line)                                                          \
  ((cond) ? true : (::fl_diag_terminate(#cond, (file), (line), __PRETTY_FUNCTION__), false))
