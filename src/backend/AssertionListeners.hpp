// Model listeners that look at invariants of a diagram's models on every change report: a
// backend element belongs to an element that may carry one, no two lifelines stand for the
// same backend element, a model holds no loose top-level elements. They report nothing and
// change nothing, and no diagram installs them.
#pragma once

#include <qf/zero/Listener.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/Query.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace sd::core {

/// Each listener registers itself on its model when it is made and unregisters when it is
/// destroyed. The outcome of every check is dropped: a violated invariant raises no
/// diagnostic, assertion or exception.
class BackendElementParentAssertionListener : public qf::zero::Listener {
public:
  explicit BackendElementParentAssertionListener(qf::zero::Model const& model);
  ~BackendElementParentAssertionListener() override;
  BackendElementParentAssertionListener(BackendElementParentAssertionListener const&) = delete;
  BackendElementParentAssertionListener& operator=(BackendElementParentAssertionListener const&) = delete;

  /// Checks the backend elements of the modified list, then of the created list.
  void modelChanged(qf::zero::ReportData const& report) override;

private:
  /// Whether the element that the backend element belongs to is a condition element, a
  /// lifeline, a message or a message end (tested in that order).
  static bool checkBackendElement(sequencediagram::lang::syntax::BackendElement const& backendElement);

  qf::zero::Model model;
};

class DuplicateLifelineAssertionListener : public qf::zero::Listener {
public:
  explicit DuplicateLifelineAssertionListener(qf::zero::Model const& model);
  ~DuplicateLifelineAssertionListener() override;
  DuplicateLifelineAssertionListener(DuplicateLifelineAssertionListener const&) = delete;
  DuplicateLifelineAssertionListener& operator=(DuplicateLifelineAssertionListener const&) = delete;

  /// Checks the lifelines, then the backend elements, of the created list and then of the
  /// modified list.
  void modelChanged(qf::zero::ReportData const& report) override;

private:
  /// The number of lifelines among `elements`.
  static std::size_t checkLifelines(std::vector<qf::zero::ModelElement> const& elements);
  void checkBackendElements(std::vector<qf::zero::ModelElement> const& elements) const;
  /// The query for the backend elements with the same element ID, whose lifelines would
  /// stand for the same backend element; it is built and not run.
  qf::zero::query::Query<sequencediagram::lang::syntax::BackendElement>
  checkBackendElement(sequencediagram::lang::syntax::BackendElement const& backendElement) const;

  qf::zero::Model model;
};

class DanglingModelElementAssertionListener : public qf::zero::Listener {
public:
  explicit DanglingModelElementAssertionListener(qf::zero::Model const& model);
  ~DanglingModelElementAssertionListener() override;
  DanglingModelElementAssertionListener(DanglingModelElementAssertionListener const&) = delete;
  DanglingModelElementAssertionListener& operator=(DanglingModelElementAssertionListener const&) = delete;

  void modelChanged(qf::zero::ReportData const& report) override;

private:
  std::vector<qf::zero::ModelElement> checkTopLevelElements() const;

  qf::zero::Model model;
};

/// The four assertion listeners of one diagram, in this order: backend-element parent,
/// duplicate lifeline and dangling elements on the syntax model, dangling elements on the
/// view model. Destroying the vector unregisters them.
std::vector<std::unique_ptr<qf::zero::Listener>> createAssertionListeners(qf::zero::Model const& syntaxModel,
                                                                          qf::zero::Model const& viewModel);

} // namespace sd::core
