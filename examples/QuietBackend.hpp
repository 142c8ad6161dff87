// A backend for the example programs: every element matches the backend, nothing is
// styled and the simulation is not there; a change of the diagram is printed.
#pragma once

#include <sd/core/BackendInterface.hpp>

#include <fl/i18n/Utf.hpp>

#include <iostream>
#include <vector>

namespace sd::examples {

/// A backend that knows nothing: every element matches, no styles, no simulation.
class QuietBackend : public sd::core::BackendInterface {
public:
  // The nine reserved functions have empty bodies, so a call to one of them returns at once and
  // changes nothing.
  void reserved1() const override {}
  void reserved2() const override {}
  void reserved3() const override {}
  void reserved4() const override {}
  void reserved5() const override {}
  void reserved6() const override {}
  void reserved7() const override {}
  void reserved8() const override {}
  void reserved9() const override {}
  sd::core::OrphanCheckResult isLifelineOrphanedOrError(sd::core::ustring const&, sd::core::ustring const&,
                                                        sd::core::ustring const&,
                                                        sd::core::ustring const&) const override {
    // The bool converts implicitly to OrphanCheckResult. False is the answer "not orphaned", and
    // since the arguments are unnamed and unread, the answer is the same for every lifeline, even
    // for empty strings.
    return false;
  }
  sd::core::OrphanCheckResult isMessageOrphanedOrError(sd::core::ustring const&, sd::core::ustring const&,
                                                       sd::core::ustring const&,
                                                       sd::core::ustring const&) const override {
    return false;
  }
  sd::core::OrphanCheckResult isMessageEndOrphanedOrError(sd::core::ustring const&,
                                                          sd::core::ustring const&) const override {
    // An end gets the same fixed answer as a whole message, so the two checks cannot disagree
    // about a message.
    return false;
  }
  sd::core::OrphanCheckResult
  isConditionElementOrphanedOrError(sd::core::ustring const&, sd::core::ustring const&,
                                    std::vector<sd::core::ustring> const&) const override {
    // The list in the third argument is not looked at, so an empty list gives false as well.
    return false;
  }
  // The function is const and keeps no dirty flag: the printed line is its only effect, and
  // repeated calls print repeated lines.
  void setDirty(sd::core::ustring const& uri) const override {
    std::cout << "backend: diagram under " << fl::i18n::to_utf8(uri) << " changed\n";
  }
  void simulationCommand(sd::core::ustring const&,
                         sd::core::SequenceDiagramSimulationCommand) const override {}
  std::vector<sd::core::ustring> getStylesForElement(sd::core::ustring const&,
                                                     sd::core::ustring const&) const override {
    // An empty vector means that no style applies to the element.
    return {};
  }
};

} // namespace sd::examples
