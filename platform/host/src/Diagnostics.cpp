/*
 * Builds diagnostics from message ids or from the exception in flight, then ends each one as a
 * thrown IException, a warning or a silent discard, taking over the handle passed in. Warnings go
 * to one process-wide sink, which records them until setWarningSink installs another. A mutex
 * guards the sink, and the recorder locks for itself.
 */
#include <vksv/Diagnostics.hpp>

#include "Recorder.hpp"
#include "UtfCodec.hpp"

#include <exception>
#include <mutex>
#include <utility>

namespace {

struct WarningState {
  std::mutex mutex; // guards the sink
  vksv::WarningSink sink;
  host::detail::Recorder<vksvDiagnosticImpl> recorded;
};

WarningState& warningState() {
  static WarningState state;
  return state;
}

/// The default sink: keeps a copy of every warning.
void recordWarning(vksvDiagnosticImpl const& warning) { warningState().recorded.add(warning); }

/// The sink in force; the recording sink until a host installs its own.
vksv::WarningSink currentSink() {
  WarningState& state = warningState();
  // The sink is copied out under the lock and called after the lock is released, so a sink may
  // itself call setWarningSink without deadlocking.
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.sink ? state.sink : vksv::WarningSink(&recordWarning);
}

vksvDiagnostic unexpectedException(std::u16string what) {
  return vksvCreateDiagnostic(
      resource_core::BaseMsgID("host:diagnostics", "UnexpectedException", {std::move(what)}));
}

} // namespace

vksvDiagnostic vksvCreateDiagnostic(resource_core::BaseMsgID const& id,
                                    std::u16string const& text) {
  return std::make_unique<vksvDiagnosticImpl>(vksvDiagnosticImpl{id, text});
}

void vksvThrowIExceptionFromDiagnostic(vksvDiagnostic diagnostic, std::u16string const& extra) {
  if (!diagnostic) {
    throw foundation::core::except::IException(
        resource_core::BaseMsgID("host:diagnostics", "NoDiagnostic"), extra);
  }
  throw foundation::core::except::IException(std::move(diagnostic->id),
                                             diagnostic->text + extra);
}

void vksvReportAsWarning(vksvDiagnostic diagnostic) {
  if (!diagnostic) {
    return;
  }
  try {
    currentSink()(*diagnostic);
  } catch (...) {
    // Warnings are reported from destructors and catch clauses; a failing sink must not
    // turn a warning into an exception there.
  }
}

void vksvDiscardDiagnostic(vksvDiagnostic diagnostic) { diagnostic.reset(); }

vksvDiagnostic vksvCreateDiagnosticFromCatchClause() {
  std::exception_ptr const current = std::current_exception();
  if (!current) {
    return unexpectedException(u"");
  }
  try {
    // Rethrowing is how the exception's type is recovered: an IException keeps its own id and
    // text, another std::exception supplies what() as the argument, and anything else leaves the
    // argument empty.
    std::rethrow_exception(current);
  } catch (foundation::core::except::IException const& e) {
    return vksvCreateDiagnostic(e.msgId(), e.text());
  } catch (std::exception const& e) {
    return unexpectedException(host::detail::lenientUtf16(e.what()));
  } catch (...) {
    return unexpectedException(u"");
  }
}

namespace vksv {

WarningSink setWarningSink(WarningSink sink) {
  WarningState& state = warningState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // An unset sink is reported as the recording one, so the caller can call the result or install
  // it again. Passing an empty sink brings recording back.
  WarningSink previous = state.sink ? std::move(state.sink) : WarningSink(&recordWarning);
  state.sink = std::move(sink);
  return previous;
}

std::vector<vksvDiagnosticImpl> recordedWarnings() { return warningState().recorded.snapshot(); }

void clearRecordedWarnings() { warningState().recorded.clear(); }

} // namespace vksv
