// Gives every newly created syntax lifeline the style names that the backend hands out for
// its backend element.
#pragma once

#include <qf/zero/Listener.hpp>
#include <qf/zero/Model.hpp>

#include <vector>

namespace sd::core {

class SequenceDiagramImpl;

/// Registered on the syntax model only; reads the backend and its root URI from the
/// owning diagram at every report. Exceptions from the backend pass into the framework's
/// delivery of the report.
class ApplyStylesFromBackendListener : public qf::zero::Listener {
public:
  ApplyStylesFromBackendListener(qf::zero::Model const& syntaxModel, qf::zero::Model const& viewModel,
                                 SequenceDiagramImpl* owner);
  ~ApplyStylesFromBackendListener() override;
  ApplyStylesFromBackendListener(ApplyStylesFromBackendListener const&) = delete;
  ApplyStylesFromBackendListener& operator=(ApplyStylesFromBackendListener const&) = delete;

  void modelChanged(qf::zero::ReportData const& report) override;

private:
  void applyStylesToCreatedLifelines(std::vector<qf::zero::ModelElement> const& created) const;

  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  SequenceDiagramImpl* owner;
};

} // namespace sd::core
