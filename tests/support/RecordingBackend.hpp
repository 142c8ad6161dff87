// A backend for tests that records every call the library makes and answers from tables
// the test fills in.
#pragma once

#include <sd/core/BackendInterface.hpp>
#include <sd/core/SequenceDiagramSimulationCommand.hpp>

#include <fl/i18n/Utf.hpp>

#include <functional>
#include <ostream>
#include <map>
#include <string>
#include <vector>

namespace sd::test {

/// One call: the operation's name and its text arguments in order (the root URI first;
/// a simulation command as its text, a name path as its parts).
struct BackendCall {
  std::string operation;
  std::vector<sd::core::ustring> arguments;

  friend bool operator==(BackendCall const& a, BackendCall const& b) {
    return a.operation == b.operation && a.arguments == b.arguments;
  }
};

inline std::ostream& operator<<(std::ostream& out, BackendCall const& call) {
  out << call.operation << "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i)
    out << (i ? ", " : "") << fl::i18n::to_utf8(call.arguments[i]);
  return out << ")";
}

class RecordingBackend : public sd::core::BackendInterface {
public:
  using ustring = sd::core::ustring;
  using OrphanCheckResult = sd::core::OrphanCheckResult;

  /// What `getStylesForElement` answers, by backend id (nothing for an unknown id).
  std::map<ustring, std::vector<ustring>> stylesById;
  /// What the four orphan checks answer, by backend id (`defaultOrphanResult` otherwise).
  std::map<ustring, OrphanCheckResult> orphanResults;
  OrphanCheckResult defaultOrphanResult = false;
  /// Runs at the start of every recorded call (for example to throw); empty by default.
  std::function<void(BackendCall const&)> onCall;

  std::vector<BackendCall> const& calls() const { return recorded; }
  /// The recorded calls of one operation, in order.
  std::vector<BackendCall> callsOf(std::string const& operation) const {
    std::vector<BackendCall> out;
    for (BackendCall const& call : recorded)
      if (call.operation == operation)
        out.push_back(call);
    return out;
  }
  void clear() { recorded.clear(); }

  void reserved1() const override { record("reserved1", {}); }
  void reserved2() const override { record("reserved2", {}); }
  void reserved3() const override { record("reserved3", {}); }
  void reserved4() const override { record("reserved4", {}); }
  void reserved5() const override { record("reserved5", {}); }
  void reserved6() const override { record("reserved6", {}); }
  void reserved7() const override { record("reserved7", {}); }
  void reserved8() const override { record("reserved8", {}); }
  void reserved9() const override { record("reserved9", {}); }

  OrphanCheckResult isLifelineOrphanedOrError(ustring const& uri, ustring const& backendId, ustring const& name,
                                              ustring const& derivedName) const override {
    record("isLifelineOrphanedOrError", {uri, backendId, name, derivedName});
    return orphanResultFor(backendId);
  }
  OrphanCheckResult isMessageOrphanedOrError(ustring const& uri, ustring const& backendId, ustring const& start,
                                             ustring const& end) const override {
    record("isMessageOrphanedOrError", {uri, backendId, start, end});
    return orphanResultFor(backendId);
  }
  OrphanCheckResult isMessageEndOrphanedOrError(ustring const& uri, ustring const& backendId) const override {
    record("isMessageEndOrphanedOrError", {uri, backendId});
    return orphanResultFor(backendId);
  }
  OrphanCheckResult isConditionElementOrphanedOrError(ustring const& uri, ustring const& backendId,
                                                      std::vector<ustring> const& elementFQN) const override {
    std::vector<ustring> arguments{uri, backendId};
    arguments.insert(arguments.end(), elementFQN.begin(), elementFQN.end());
    record("isConditionElementOrphanedOrError", std::move(arguments));
    return orphanResultFor(backendId);
  }
  void setDirty(ustring const& uri) const override { record("setDirty", {uri}); }
  void simulationCommand(ustring const& uri, sd::core::SequenceDiagramSimulationCommand command) const override {
    record("simulationCommand", {uri, sd::core::simulationCommandToString(command)});
  }
  std::vector<ustring> getStylesForElement(ustring const& uri, ustring const& backendId) const override {
    record("getStylesForElement", {uri, backendId});
    auto const it = stylesById.find(backendId);
    return it == stylesById.end() ? std::vector<ustring>() : it->second;
  }

private:
  void record(char const* operation, std::vector<ustring> arguments) const {
    recorded.push_back({operation, std::move(arguments)});
    if (onCall)
      onCall(recorded.back());
  }
  OrphanCheckResult orphanResultFor(ustring const& backendId) const {
    auto const it = orphanResults.find(backendId);
    return it == orphanResults.end() ? defaultOrphanResult : it->second;
  }

  mutable std::vector<BackendCall> recorded;
};

} // namespace sd::test
