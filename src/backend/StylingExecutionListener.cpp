/*
 * Translates simulation events into styles on the diagram's messages. Status changes decide when
 * old highlights go; both message handlers share one path that first updates the current-message
 * mark and then adds the style for the outcome. The last status and the last message time are the
 * state that links one event to the next.
 */
#include "backend/StylingExecutionListener.hpp"

#include "main/SequenceDiagramImpl.hpp"

#include <sd/core/SequenceDiagramStyler.hpp>

#include <limits>
#include <memory>

namespace sd::core {

namespace {

// Differs from every finite time, so the first message after a reset counts as a new time.
double const noTime = -std::numeric_limits<double>::infinity();

/// STOPPED and STOPPED_COMPILED; every other value, those outside the enumeration
/// included, counts as a running simulation.
bool isStopped(SequenceDiagramSimulationStatus status) { return static_cast<unsigned>(status) <= 1u; }

} // namespace

ustring const StylingExecutionListener::hitStyle = u"hitMessage";
ustring const StylingExecutionListener::currentStyle = u"currentMessage";
ustring const StylingExecutionListener::invalidStyle = u"invalidMessage";

StylingExecutionListener::StylingExecutionListener(SequenceDiagramImpl* diagram)
    : owner(diagram), currentMessageTime(noTime) {}

void StylingExecutionListener::observeSimStatus(SequenceDiagramSimulationStatus status) {
  // Only the step out of a stopped state clears: STOPPED to COMPILING does, while COMPILING to
  // RUNNING or PAUSED to RUNNING keeps the highlights.
  if (isStopped(lastStatus) && !isStopped(status))
    clearStyles();
  // Stored after the clearing, so if that throws, the listener still counts as stopped and the
  // next running status tries again.
  lastStatus = status;
}

void StylingExecutionListener::observeVisitMessage(boost::uuids::uuid const& element, double time) {
  styleMessage(element, time, hitStyle);
}

void StylingExecutionListener::observeInvalidMessage(boost::uuids::uuid const& element, double time) {
  styleMessage(element, time, invalidStyle);
}

void StylingExecutionListener::clearStyles() {
  std::unique_ptr<SequenceDiagramStyler> const styler = owner->createStyler();
  styler->removeAll(hitStyle);
  styler->removeAll(currentStyle);
  styler->removeAll(invalidStyle);
  currentMessageTime = noTime;
}

void StylingExecutionListener::styleCurrentMessage(SequenceDiagramStyler& styler, boost::uuids::uuid const& element,
                                                   double time) {
  // With reports at 1.0, 1.0 and 2.0, the first two messages share the mark, and the third takes
  // it from both.
  if (!(time == currentMessageTime)) {
    styler.removeAll(currentStyle);
    currentMessageTime = time;
  }
  styler.addSyntaxStyle(element, currentStyle);
}

void StylingExecutionListener::styleMessage(boost::uuids::uuid const& element, double time, ustring const& style) {
  std::unique_ptr<SequenceDiagramStyler> const styler = owner->createStyler();
  styleCurrentMessage(*styler, element, time);
  styler->addSyntaxStyle(element, style);
}

} // namespace sd::core
