/*
 * Carries the report of a commit to a listener and keeps the listener's failure away from the
 * committer: deliver catches whatever modelChanged throws and hands it to reportException, which
 * turns it into a warning.
 */
#include <qf/zero/Listener.hpp>

#include <vksv/Diagnostics.hpp>

namespace qf::zero {

ReportData::ReportData(Model model, std::vector<ModelElement> created, std::vector<ModelElement> modified,
                       std::vector<ModelElement> deleted,
                       std::unordered_map<ModelElementImpl const*, std::vector<meta::Property const*>> changed)
    : model_(std::move(model)), created_(std::move(created)), modified_(std::move(modified)),
      deleted_(std::move(deleted)), changed_(std::move(changed)) {}

std::vector<meta::Property const*> const& ReportData::getChangedProperties(ModelElement const& e) const {
  static std::vector<meta::Property const*> const none;
  auto it = changed_.find(e.get());
  return it == changed_.end() ? none : it->second;
}

Listener::~Listener() = default;
void Listener::listenerRemoved() {}
void Listener::modelChanged(ReportData const&) {}

void ListenerHolder::deliver(std::shared_ptr<ReportData const> const& report) const {
  std::shared_ptr<ReportData const> keep = report;
  try {
    listener_->modelChanged(*keep);
  } catch (...) {
    reportException(std::current_exception());
  }
}

void reportException(std::exception_ptr error) {
  try {
    // Rethrown so that the diagnostic is built inside a catch clause, where the current exception
    // can be inspected. `error` must not be null, as std::rethrow_exception requires.
    std::rethrow_exception(error);
  } catch (...) {
    vksvReportAsWarning(vksvCreateDiagnosticFromCatchClause());
  }
}

} // namespace qf::zero
