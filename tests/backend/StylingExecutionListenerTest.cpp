// The styling execution listener: visited and invalid messages highlighted, the current
// message moving with the simulation time, highlights cleared when a new run starts, one
// committed styling pass per event, and what a failing pass leaves behind.
#include "support/ReportCounter.hpp"
#include "ExecutionFixture.hpp"

#include <qf/zero/FaultInjection.hpp>
#include <qf/zero/Listener.hpp>

#include <cmath>
#include <limits>

namespace sd::backend_test {
namespace {

// Sends status changes and message reports to the installed listeners and compares the style keys
// that end up on the fixture's messages. Two remembered values explain the results: the last
// status decides whether a new one clears the highlights, and the current time decides whether a
// report first takes the marker off other messages. Tables of cases cover both rules, each case
// running its steps in order on one fixture. Later tests count the committed passes per event and
// inject faults to show which remembered value survives a pass that fails halfway.
double const nan = std::numeric_limits<double>::quiet_NaN();
// Behaves as the time held before any report: a first visit at this time finds it unchanged and
// removes no marker, while a first visit at 0.0 does.
double const minusInfinity = -std::numeric_limits<double>::infinity();

std::u16string const hit = u"hitMessage";
std::u16string const current = u"currentMessage";
std::u16string const invalidStyle = u"invalidMessage";
// A style the listener does not manage; it has to survive both clearing and marker moves.
std::u16string const other = u"selected";

using StylingTest = ExecutionTest;

// ---- status changes ------------------------------------------------------------------------

/// One status report and whether it must clear the three highlights.
struct StatusStep {
  SequenceDiagramSimulationStatus status;
  bool clears;
};

// Steps build on one another, since whether a status clears depends on the status before it.
struct StatusCase {
  char const* name;
  std::vector<StatusStep> steps;
};
// Makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(StatusCase const& c, std::ostream* out) { *out << c.name; }

class StatusSequenceTest : public ExecutionTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusSequenceTest, ClearsOnlyWhenLeavingAStoppedState) {
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    // The styles are given afresh in each round, so a clear in one step cannot hide a missing or
    // unwanted clear in the next.
    StatusStep const& step = GetParam().steps[i];
    for (std::u16string const& style : {hit, current, invalidStyle, other})
      giveStyle(messages[0], style);
    // A second message with a highlight shows that a clear covers more than one message.
    giveStyle(messages[1], hit);
    status(step.status);
    // A clear takes the three highlights and leaves "selected"; without a clear all four stay.
    Styles const expected = step.clears ? Styles{other} : Styles{hit, current, invalidStyle, other};
    EXPECT_EQ(stylesOf(messages[0]), expected) << "step " << i;
    EXPECT_EQ(stylesOf(messages[1]), step.clears ? Styles{} : Styles{hit}) << "step " << i;
  }
}

// Casts to values with no enumerator, one on either side of the range, to show that an unknown
// status is handled as a running one.
SequenceDiagramSimulationStatus const outsideAbove = static_cast<SequenceDiagramSimulationStatus>(7);
SequenceDiagramSimulationStatus const outsideBelow = static_cast<SequenceDiagramSimulationStatus>(-1);

// A clear happens when the previous status was STOPPED or STOPPED_COMPILED and the new one is
// neither. A fresh listener counts as stopped, so the first RUNNING clears, while RUNNING, PAUSED,
// RUNNING after it do not. STOPPED itself clears nothing, which keeps the highlights of a finished
// run visible until COMPILING begins the next. In the last case outsideBelow clears nothing after
// outsideAbove but does clear after STOPPED.
INSTANTIATE_TEST_SUITE_P(Statuses, StatusSequenceTest,
                         ::testing::Values(StatusCase{"run_pause_and_run_again_clear_once",
                                                      {{RUNNING, true},
                                                       {RUNNING, false},
                                                       {PAUSED, false},
                                                       {RUNNING, false},
                                                       {STOPPED, false},
                                                       {COMPILING, true}}},
                                           StatusCase{"moving_between_the_stopped_states_clears_nothing",
                                                      {{STOPPED, false},
                                                       {STOPPED_COMPILED, false},
                                                       {STOPPED, false},
                                                       {STOPPED_COMPILED, false},
                                                       {PAUSED, true},
                                                       {STOPPED_COMPILED, false},
                                                       {RUNNING, true}}},
                                           StatusCase{"values_outside_the_enumeration_count_as_a_start",
                                                      {{outsideAbove, true},
                                                       {outsideBelow, false},
                                                       {STOPPED, false},
                                                       {outsideBelow, true},
                                                       {STOPPED_COMPILED, false},
                                                       {COMPILING, true}}}),
                         [](::testing::TestParamInfo<StatusCase> const& row) { return std::string(row.param.name); });

TEST_F(StylingTest, ClearingForgetsTheCurrentTime) {
  visit(messages[0], 1.0);
  // The first status that is not a stopped one, so it clears the highlights and also resets the
  // remembered time 1.0.
  status(RUNNING);
  EXPECT_EQ(stylesOf(messages[0]), Styles{});
  // Were the time of the earlier visit still current, a visit at that time would leave
  // the marker where it is.
  giveStyle(messages[1], current);
  // Uses the same time as the visit before the clear on purpose: the marker leaves the second
  // message only because 1.0 counts as new again.
  visit(messages[0], 1.0);
  EXPECT_EQ(stylesOf(messages[0]), (Styles{hit, current}));
  EXPECT_EQ(stylesOf(messages[1]), Styles{});
}

// ---- visited and invalid messages -------------------------------------------------------------

enum class Report { Visit, Invalid };

/// One report of a message (an index into the fixture's messages, -1 for an element that
/// has no view element) at a simulation time.
struct MessageReport {
  Report kind;
  int message;
  double time;
};

// One table row: styles given up front, reports sent in order, and the styles expected once the
// last report is done.
struct ReportCase {
  char const* name;
  /// Styles given before the reports, by message.
  std::array<Styles, 3> before;
  std::vector<MessageReport> reports;
  // Compared as whole sets, so an extra style fails the case just as a missing one does.
  std::array<Styles, 3> after;
};
void PrintTo(ReportCase const& c, std::ostream* out) { *out << c.name; }

class MessageReportTest : public ExecutionTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(MessageReportTest, StylesTheReportedMessages) {
  ReportCase const& c = GetParam();
  // Styles given here bypass the reports, so the listener has no remembered time for them.
  for (std::size_t i = 0; i < messages.size(); ++i)
    for (std::u16string const& style : c.before[i])
      giveStyle(messages[i], style);
  for (MessageReport const& report : c.reports) {
    // The index is cast to an unsigned type only after the negative case is split off; -1 stands
    // for the interaction itself, whose uuid has no view element.
    Uuid const element =
        report.message < 0 ? interaction().getUuid() : messages[static_cast<std::size_t>(report.message)];
    if (report.kind == Report::Visit)
      visit(element, report.time);
    else
      invalid(element, report.time);
  }
  for (std::size_t i = 0; i < messages.size(); ++i)
    EXPECT_EQ(stylesOf(messages[i]), c.after[i]) << "message " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Reports, MessageReportTest,
    ::testing::Values(ReportCase{"one_time_shares_the_current_marker",
                                 {},
                                 {{Report::Visit, 0, 1.0}, {Report::Visit, 1, 1.0}},
                                 {Styles{hit, current}, Styles{hit, current}, Styles{}}},
                      ReportCase{"a_new_time_takes_the_marker_from_all",
                                 {},
                                 {{Report::Visit, 0, 1.0}, {Report::Visit, 1, 1.0}, {Report::Visit, 2, 2.0}},
                                 {Styles{hit}, Styles{hit}, Styles{hit, current}}},
                      ReportCase{"an_earlier_time_is_a_new_time_too",
                                 {},
                                 {{Report::Visit, 0, 2.0}, {Report::Visit, 1, 1.0}},
                                 {Styles{hit}, Styles{hit, current}, Styles{}}},
                      ReportCase{"nan_is_always_a_new_time",
                                 {},
                                 {{Report::Visit, 0, nan}, {Report::Visit, 1, nan}},
                                 {Styles{hit}, Styles{hit, current}, Styles{}}},
                      ReportCase{"nan_after_a_time",
                                 {},
                                 {{Report::Visit, 0, 1.0}, {Report::Visit, 1, nan}},
                                 {Styles{hit}, Styles{hit, current}, Styles{}}},
                      ReportCase{"a_first_visit_at_minus_infinity_removes_no_marker",
                                 {Styles{}, Styles{}, Styles{current}},
                                 {{Report::Visit, 0, minusInfinity}},
                                 {Styles{hit, current}, Styles{}, Styles{current}}},
                      ReportCase{"a_first_visit_at_another_time_removes_every_marker",
                                 {Styles{}, Styles{}, Styles{current, other}},
                                 {{Report::Visit, 0, 0.0}},
                                 {Styles{hit, current}, Styles{}, Styles{other}}},
                      ReportCase{"an_invalid_message_gets_no_hit_style",
                                 {},
                                 {{Report::Visit, 0, 1.0}, {Report::Invalid, 1, 2.0}},
                                 {Styles{hit}, Styles{current, invalidStyle}, Styles{}}},
                      ReportCase{"an_invalid_message_at_the_same_time_shares_the_marker",
                                 {},
                                 {{Report::Visit, 0, 1.0}, {Report::Invalid, 1, 1.0}},
                                 {Styles{hit, current}, Styles{current, invalidStyle}, Styles{}}},
                      ReportCase{"a_revisit_keeps_its_marker",
                                 {},
                                 {{Report::Visit, 0, 1.0}, {Report::Visit, 0, 2.0}},
                                 {Styles{hit, current}, Styles{}, Styles{}}},
                      ReportCase{"other_styles_stay",
                                 {Styles{other}, Styles{}, Styles{}},
                                 {{Report::Invalid, 0, 1.0}, {Report::Visit, 0, 1.0}},
                                 {Styles{other, hit, current, invalidStyle}, Styles{}, Styles{}}},
                      ReportCase{"an_element_without_a_view_element_still_takes_the_marker_away",
                                 {},
                                 {{Report::Visit, 0, 1.0}, {Report::Visit, -1, 2.0}, {Report::Visit, 1, 2.0}},
                                 {Styles{hit}, Styles{hit, current}, Styles{}}}),
    [](::testing::TestParamInfo<ReportCase> const& row) { return std::string(row.param.name); });

// RUNNING wipes message 0, since the listener was still stopped when it was visited. STOPPED
// leaves message 1 alone, and the report at 3.0 then moves the marker on, so message 1 ends with
// the hit style only. The report after STOPPED shows that styling does not depend on a run being
// active.
TEST_F(StylingTest, MessagesAreStyledWhileStoppedAndWhileRunning) {
  visit(messages[0], 1.0);
  status(RUNNING);
  visit(messages[1], 2.0);
  status(STOPPED);
  invalid(messages[2], 3.0);
  EXPECT_EQ(stylesOf(messages[0]), Styles{});
  EXPECT_EQ(stylesOf(messages[1]), Styles{hit});
  EXPECT_EQ(stylesOf(messages[2]), (Styles{current, invalidStyle}));
}

// ---- one committed styling pass per event -----------------------------------------------------


TEST_F(StylingTest, EveryEventIsOneCommittedPassAndNoOtherStatusWrites) {
  // Counts change reports of both models separately, because a styling pass is expected to show up
  // once in each.
  test::ReportCounter syntaxReports(syntaxModel()), viewReports(viewModel());
  // Taken before the first event, so the checks below measure the difference and not an absolute
  // level.
  std::uint64_t const level = changeLevel();

  // An event with the number of passes it must add, either 1 or 0.
  struct Step {
    char const* what;
    std::function<void()> run;
    int passes;
  };
  // The order matters, as the steps share one listener. The second visit moves no marker but still
  // commits a pass. RUNNING is the first start and clears; PAUSED and STOPPED follow a running
  // state and write nothing. The total is 1 + 1 + 1 + 1 + 0 + 0 = 4.
  Step const steps[] = {
      {"first visit", [&] { visit(messages[0], 1.0); }, 1},
      {"visit at the same time", [&] { visit(messages[1], 1.0); }, 1},
      {"invalid message", [&] { invalid(messages[2], 2.0); }, 1},
      {"run starts", [&] { status(RUNNING); }, 1},
      {"run goes on", [&] { status(PAUSED); }, 0},
      {"run ends", [&] { status(STOPPED); }, 0},
  };
  int passes = 0;
  for (Step const& step : steps) {
    step.run();
    // A running total: after the invalid message it is 3, so the level must be the starting level
    // plus 3 and each counter must read 3.
    passes += step.passes;
    EXPECT_EQ(changeLevel(), level + static_cast<std::uint64_t>(passes)) << step.what;
    EXPECT_EQ(syntaxReports.reports, passes) << step.what;
    EXPECT_EQ(viewReports.reports, passes) << step.what;
    // The pass has to be closed by the time the event returns; a transaction left open would spill
    // into the next event.
    EXPECT_FALSE(syntaxModel()->hasOpenTransaction()) << step.what;
    EXPECT_FALSE(viewModel()->hasOpenTransaction()) << step.what;
  }
  // Listener failures are recorded as warnings elsewhere in these tests, so an empty list means no
  // step failed unnoticed.
  EXPECT_TRUE(vksv::recordedWarnings().empty());
}

// ---- failures inside a styling pass -----------------------------------------------------------

namespace faults = qf::zero::testing;

class FailingPassTest : public ExecutionTest {
protected:
  /// Tells every listener; returns the keys of what they threw, in set order.
  Texts tellCatching(std::function<void(SequenceDiagramExecutionListener&)> const& call) const {
    Texts keys;
    // The catch sits inside the callback, so a throwing listener does not keep the others from
    // being told. Only the library's own exception type is caught; another type would escape and
    // fail the test.
    tell([&](SequenceDiagramExecutionListener& l) {
      try {
        call(l);
      } catch (foundation::core::except::IException const& e) {
        keys.push_back(e.key());
      }
    });
    return keys;
  }
};

TEST_F(FailingPassTest, AFailedClearLeavesTheListenerStoppedSoTheNextReportClears) {
  // Two highlighted messages make the clear need two removals, which lets the fault strike between
  // them.
  giveStyle(messages[0], hit);
  giveStyle(messages[1], hit);
  {
    // The inner block limits the fault's lifetime, so the later status report runs without it.
    faults::ScopedFault const fault(2); // the second removal
    // Comparing with a single key also proves that exactly one listener threw.
    EXPECT_EQ(tellCatching([](SequenceDiagramExecutionListener& l) { l.observeSimStatus(RUNNING); }),
              Texts{"InjectedFault"});
  }
  // The pass committed what it had done before the failure.
  EXPECT_EQ(stylesOf(messages[0]).size() + stylesOf(messages[1]).size(), 1u);
  // The same status again: had the failed pass stored RUNNING, this would count as going on with a
  // run and the remaining highlight would stay.
  status(RUNNING);
  EXPECT_EQ(stylesOf(messages[0]), Styles{});
  EXPECT_EQ(stylesOf(messages[1]), Styles{});
}

TEST_F(FailingPassTest, AFailedMarkerRemovalKeepsTheOldTime) {
  // Leaves the marker on the first message with 1.0 as the remembered time.
  visit(messages[0], 1.0);
  {
    faults::ScopedFault const fault(1); // removing the marker from the first message
    // Time 2.0 is new, so the pass begins by removing the old marker and fails right there.
    EXPECT_EQ(tellCatching([this](SequenceDiagramExecutionListener& l) { l.observeVisitMessage(messages[1], 2.0); }),
              Texts{"InjectedFault"});
  }
  // The removal comes before the new message is styled, so a failure at that point leaves message
  // 0 whole and message 1 without even the hit style.
  EXPECT_EQ(stylesOf(messages[0]), (Styles{hit, current}));
  EXPECT_EQ(stylesOf(messages[1]), Styles{});
  // Had the failed pass stored the new time, this visit would leave the old marker.
  visit(messages[1], 2.0);
  // The retry at 2.0 still differs from the remembered 1.0, so the marker moves as if the failed
  // attempt had not happened.
  EXPECT_EQ(stylesOf(messages[0]), Styles{hit});
  EXPECT_EQ(stylesOf(messages[1]), (Styles{hit, current}));
}

} // namespace
} // namespace sd::backend_test
