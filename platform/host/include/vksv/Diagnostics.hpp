// Host diagnostics: make a diagnostic from a message id, throw it, report it as a
// warning, or discard it; and the process-wide warning sink.
#pragma once

#include <foundation/core/except/IException.hpp>
#include <host/Export.hpp>
#include <resource_core/BaseMsgID.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// One diagnostic: a message id and a free text.
struct HOST_API vksvDiagnosticImpl {
  resource_core::BaseMsgID id;
  std::u16string text;
};

/// Diagnostics are owned values; every consuming call takes the pointer over.
using vksvDiagnostic = std::unique_ptr<vksvDiagnosticImpl>;

/// A new diagnostic from a message id and a text (the text is usually empty).
HOST_API vksvDiagnostic vksvCreateDiagnostic(resource_core::BaseMsgID const& id,
                                             std::u16string const& text = {});

/// Throws `foundation::core::except::IException` carrying the diagnostic's message id;
/// `extra`, when given, is appended to the diagnostic's text. A null diagnostic throws
/// "host:diagnostics" "NoDiagnostic" with `extra` as its text.
[[noreturn]] HOST_API void vksvThrowIExceptionFromDiagnostic(vksvDiagnostic diagnostic,
                                                             std::u16string const& extra = {});

/// Hands the diagnostic to the process-wide warning sink; a null diagnostic reports nothing.
/// Never throws: an exception from the sink is dropped, because warnings are reported from
/// destructors and catch clauses.
HOST_API void vksvReportAsWarning(vksvDiagnostic diagnostic);

/// Drops the diagnostic; nothing is reported.
HOST_API void vksvDiscardDiagnostic(vksvDiagnostic diagnostic);

/// Inside a catch clause: a diagnostic for the exception being handled. An `IException`
/// keeps its message id; any other exception becomes "host:diagnostics" "UnexpectedException"
/// with its `what()` text as the one argument (converted from UTF-8 leniently). An exception
/// that is not a `std::exception`, or a call outside any catch clause, gives that id with
/// an empty argument.
HOST_API vksvDiagnostic vksvCreateDiagnosticFromCatchClause();

namespace vksv {

/// Receives every warning of the process. The default sink records them (see
/// `recordedWarnings`); a host replaces it with its own.
using WarningSink = std::function<void(vksvDiagnosticImpl const&)>;

/// Installs `sink` (an empty function restores the recording sink) and returns the
/// previous one.
HOST_API WarningSink setWarningSink(WarningSink sink);

/// The warnings the recording sink has received, oldest first.
HOST_API std::vector<vksvDiagnosticImpl> recordedWarnings();
HOST_API void clearRecordedWarnings();

} // namespace vksv
