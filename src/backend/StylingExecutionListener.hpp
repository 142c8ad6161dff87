// Highlights on the view model the messages that a running simulation visits or finds
// invalid, marks the message or messages of the latest simulation time, and clears every
// highlight when a new run starts.
#pragma once

#include <sd/core/SequenceDiagramExecutionListener.hpp>
#include <sd/core/Types.hpp>

namespace sd::core {

class SequenceDiagramImpl;
class SequenceDiagramStyler;

/// Installed in every diagram. Each event restyles through a styler of its own, so each
/// is committed as one pair of transactions. What the styler or the framework throws
/// leaves the handler; the styler still commits what it had changed.
///
/// Stopped (the last status was STOPPED or STOPPED_COMPILED, the initial state) or running
/// (any other value). Leaving stopped clears the three styles, so highlights survive the end
/// of a run and its pauses and disappear when the next run starts. Messages are styled in
/// both states. `owner` is not owned: the listener must not be told anything after its
/// diagram is destroyed.
class StylingExecutionListener : public SequenceDiagramExecutionListener {
public:
  /// "hitMessage": every message visited since the current run started.
  static ustring const hitStyle;
  /// "currentMessage": the message or messages reported at the latest simulation time.
  static ustring const currentStyle;
  /// "invalidMessage": every message found invalid since the current run started.
  static ustring const invalidStyle;

  explicit StylingExecutionListener(SequenceDiagramImpl* owner);

  void observeSimStatus(SequenceDiagramSimulationStatus status) override;
  /// Gives the message `currentStyle` and `hitStyle`.
  void observeVisitMessage(boost::uuids::uuid const& element, double time) override;
  /// Gives the message `currentStyle` and `invalidStyle` (not `hitStyle`).
  void observeInvalidMessage(boost::uuids::uuid const& element, double time) override;

private:
  /// Removes the three styles from every view element and forgets the current time.
  void clearStyles();
  /// Moves `currentStyle` to `element`: a time other than the current one (unequal or
  /// unordered, so NaN is always new) first takes it from every other element. Messages
  /// reported with the same time keep it together.
  void styleCurrentMessage(SequenceDiagramStyler& styler, boost::uuids::uuid const& element, double time);
  void styleMessage(boost::uuids::uuid const& element, double time, ustring const& style);

  SequenceDiagramImpl* owner;
  SequenceDiagramSimulationStatus lastStatus = STOPPED;
  double currentMessageTime;
};

} // namespace sd::core
