// The interface through which the library reaches the host's backend model and its
// simulation engine; the host implements it.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/SequenceDiagramSimulationCommand.hpp>
#include <sd/core/Types.hpp>

#include <vksv/Diagnostics.hpp>

#include <boost/variant.hpp>

#include <memory>
#include <vector>

namespace sd::core {

/// The answer of an orphan check: a diagnostic when the check could not be made, else
/// whether the element is orphaned (`true`: it matches nothing in the backend any more).
///
/// The diagnostic is held by a `std::shared_ptr`, not by the host's owning
/// `vksvDiagnostic` (a `std::unique_ptr`, which a `boost::variant` cannot copy) nor by a raw
/// pointer (which nobody would free). A receiver that only needs the boolean lets the
/// pointer go, which discards the diagnostic; one that reports it hands a copy of the
/// diagnostic to the diagnostics facility.
using OrphanCheckResult = boost::variant<std::shared_ptr<vksvDiagnosticImpl>, bool>;

/// Every call passes the diagram's backend root URI first. The library holds the backend
/// as `BackendInterface const*`, never owns it and never tests it for null; it must outlive
/// every diagram it was given to. The library catches nothing these operations throw.
///
/// The `reserved` operations keep their places for the host's own use; the library never
/// calls them.
class SD_CORE_API BackendInterface {
public:
  virtual ~BackendInterface();

  virtual void reserved1() const = 0;
  virtual void reserved2() const = 0;
  virtual void reserved3() const = 0;
  virtual void reserved4() const = 0;
  virtual void reserved5() const = 0;
  virtual void reserved6() const = 0;
  virtual void reserved7() const = 0;

  /// Whether the lifeline with that backend id, name and derived name still matches.
  virtual OrphanCheckResult isLifelineOrphanedOrError(ustring const& backendRootUri, ustring const& backendId,
                                                      ustring const& name, ustring const& derivedName) const = 0;

  virtual void reserved8() const = 0;

  /// Whether the message still matches; a missing end is passed as the empty string.
  virtual OrphanCheckResult isMessageOrphanedOrError(ustring const& backendRootUri, ustring const& backendId,
                                                     ustring const& startBackendId,
                                                     ustring const& endBackendId) const = 0;
  /// Whether the message end (a formal gate) still matches.
  virtual OrphanCheckResult isMessageEndOrphanedOrError(ustring const& backendRootUri,
                                                        ustring const& backendId) const = 0;
  /// Whether the condition element with that backend id and name path still matches.
  virtual OrphanCheckResult isConditionElementOrphanedOrError(ustring const& backendRootUri,
                                                              ustring const& backendId,
                                                              std::vector<ustring> const& elementFQN) const = 0;
  /// The diagram changed in a way that concerns the backend.
  virtual void setDirty(ustring const& backendRootUri) const = 0;
  /// A simulation command; STEP_FORWARD never arrives (the diagram sends CONTINUE instead).
  virtual void simulationCommand(ustring const& backendRootUri, SequenceDiagramSimulationCommand command) const = 0;

  virtual void reserved9() const = 0;

  /// Style names for a newly created lifeline's view element.
  virtual std::vector<ustring> getStylesForElement(ustring const& backendRootUri, ustring const& backendId) const = 0;
};

} // namespace sd::core
