// Tells the backend that a diagram changed whenever a change report of its syntax or view
// model holds a change that concerns the backend.
#pragma once

#include <sd/core/Types.hpp>

#include <qf/zero/Listener.hpp>
#include <qf/zero/Model.hpp>

namespace sd::core {

class BackendInterface;

/// Registered on the syntax model, then on the view model; each model's report is judged
/// on its own, so one edit of both models gives two `setDirty` calls. A report is relevant
/// when it creates or deletes an element, or modifies one through a property whose
/// property flag is clear (changes of presentation only do not count).
class DirtyBackendListener : public qf::zero::Listener {
public:
  DirtyBackendListener(ustring const& backendRootUri, BackendInterface const* backend,
                       qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel);
  ~DirtyBackendListener() override;
  DirtyBackendListener(DirtyBackendListener const&) = delete;
  DirtyBackendListener& operator=(DirtyBackendListener const&) = delete;

  void setBackendRootUri(ustring const& uri);
  void modelChanged(qf::zero::ReportData const& report) override;

  static bool hasRelevantChanges(qf::zero::ReportData const& report);

private:
  void notifyBackend() const;

  BackendInterface const* backend;
  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  ustring backendRootUri;
};

} // namespace sd::core
