// Change reports and the listeners that receive them.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>

#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qf::zero {

namespace meta {
class Property;
}

/// What one outermost commit changed in one model. An element created and destroyed in
/// the same transaction appears in no list; created and deleted elements do not appear
/// as modified.
class QF_ZERO_API ReportData {
public:
  ReportData(Model model, std::vector<ModelElement> created, std::vector<ModelElement> modified,
             std::vector<ModelElement> deleted,
             std::unordered_map<ModelElementImpl const*, std::vector<meta::Property const*>> changed);

  Model const& getModel() const noexcept { return model_; }
  /// In creation order.
  std::vector<ModelElement> const& getCreated() const noexcept { return created_; }
  /// In the order of their first change.
  std::vector<ModelElement> const& getModified() const noexcept { return modified_; }
  /// In the order of their destruction.
  std::vector<ModelElement> const& getDeleted() const noexcept { return deleted_; }
  /// The changed properties of a modified element, in the order of their first change;
  /// empty for any other element.
  std::vector<meta::Property const*> const& getChangedProperties(ModelElement const& e) const;

private:
  Model model_;
  std::vector<ModelElement> created_, modified_, deleted_;
  std::unordered_map<ModelElementImpl const*, std::vector<meta::Property const*>> changed_;
};

/// Receives the change reports of the models it is registered on. Registration does not
/// transfer ownership; a listener unregisters itself before it is destroyed.
class QF_ZERO_API Listener {
public:
  virtual ~Listener();
  /// Called when the listener was removed from a model.
  virtual void listenerRemoved();
  /// Called once per outermost commit that changed the model. The listener may write to
  /// models that still have a transaction open; writes to a model without one are refused.
  virtual void modelChanged(ReportData const& report);
};

/// What a model keeps for each registered listener: for each report it keeps the report
/// alive for the duration of the call and runs the listener's handler.
class QF_ZERO_API ListenerHolder {
public:
  explicit ListenerHolder(Listener* listener) noexcept : listener_(listener) {}
  Listener* listener() const noexcept { return listener_; }
  void deliver(std::shared_ptr<ReportData const> const& report) const;

private:
  Listener* listener_;
};

/// Reports an exception that escaped a listener during the delivery of a change report
/// as a warning; delivery goes on with the next listener.
QF_ZERO_API void reportException(std::exception_ptr error);

} // namespace qf::zero
