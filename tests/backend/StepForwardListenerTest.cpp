// The step-forward listener: a single step runs the simulation to the next reported
// message and pauses there, once; stopped and paused statuses drop a pending step.
#include "ExecutionFixture.hpp"

namespace sd::backend_test {
namespace {

// Drives the diagram with commands, message reports and statuses, then compares two records: what
// a logging listener was told and what reached the backend. A step is told to listeners as
// STEP_FORWARD but reaches the backend as CONTINUE, after a START if the simulation was stopped.
// The next visited or invalid message turns the pending step into a single PAUSE.
class StepForwardTest : public ExecutionTest {
protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    diagram->addExecutionListener(logger);
  }
  /// The commands the logging listener was told.
  Texts told() const {
    Texts out;
    // Entries look like "log:PAUSE", so cutting four characters leaves the command; entries for
    // the execute flag are left out.
    for (std::string const& entry : log)
      if (entry.rfind("log:execute=", 0) != 0)
        out.push_back(entry.substr(4));
    return out;
  }
  Texts log;
  // Must stay declared below log, because members are initialised in declaration order and the
  // constructor is handed log.
  std::shared_ptr<LoggingListener> logger = std::make_shared<LoggingListener>("log", log);
};

TEST_F(StepForwardTest, AStepFromAStoppedSimulationStartsContinuesAndPausesAtTheNextMessage) {
  diagram->simulationCommand(STEP_FORWARD);
  EXPECT_TRUE(diagram->shouldExecute());
  EXPECT_EQ(told(), (Texts{"START", "STEP_FORWARD"}));
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE"}));

  visit(messages[0], 1.0);
  EXPECT_EQ(told(), (Texts{"START", "STEP_FORWARD", "PAUSE"}));
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE", "PAUSE"}));

  // The step was used up by the first message, so neither kind of report adds another PAUSE.
  visit(messages[1], 2.0);
  invalid(messages[2], 3.0);
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE", "PAUSE"}));
}

TEST_F(StepForwardTest, AnInvalidMessageEndsTheStepLikeAVisitedOne) {
  diagram->simulationCommand(START);
  // The simulation was already started, so the step adds CONTINUE without a second START.
  diagram->simulationCommand(STEP_FORWARD);
  invalid(messages[0], 1.0);
  invalid(messages[1], 1.0);
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE", "PAUSE"}));
}

TEST_F(StepForwardTest, TwoStepsBeforeTheNextMessagePauseOnce) {
  diagram->simulationCommand(STEP_FORWARD);
  // A pending step is a state, not a count: the second command sends another CONTINUE, yet one
  // PAUSE answers both.
  diagram->simulationCommand(STEP_FORWARD);
  visit(messages[0], 1.0);
  visit(messages[1], 2.0);
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE", "CONTINUE", "PAUSE"}));
}

TEST_F(StepForwardTest, MessagesWithoutAStepSendNothing) {
  diagram->simulationCommand(START);
  diagram->simulationCommand(CONTINUE);
  visit(messages[0], 1.0);
  invalid(messages[1], 2.0);
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE"}));
}

struct PendingCase {
  SequenceDiagramSimulationStatus status;
  bool keepsTheStep;
};
void PrintTo(PendingCase const& c, std::ostream* out) { *out << static_cast<int>(c.status); }

class PendingStepTest : public StepForwardTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingStepTest, AStatusBeforeTheNextMessageKeepsOrDropsTheStep) {
  diagram->simulationCommand(STEP_FORWARD);
  status(GetParam().status);
  // Drops START and CONTINUE from the record, leaving what the two visits cause.
  backend.clear();
  visit(messages[0], 1.0);
  visit(messages[1], 2.0);
  EXPECT_EQ(backendCommands(), GetParam().keepsTheStep ? Texts{"PAUSE"} : Texts{});
}

INSTANTIATE_TEST_SUITE_P(Statuses, PendingStepTest,
                         ::testing::Values(PendingCase{STOPPED, false}, PendingCase{STOPPED_COMPILED, false},
                                           PendingCase{PAUSED, false}, PendingCase{RUNNING, true},
                                           PendingCase{COMPILING, true},
                                           PendingCase{static_cast<SequenceDiagramSimulationStatus>(9), true}),
                         [](::testing::TestParamInfo<PendingCase> const& row) {
                           // Test names allow letters, digits and underscores, so the value 9
                           // becomes "value_9".
                           unsigned const value = static_cast<unsigned>(row.param.status);
                           return value < 5 ? fl::i18n::to_utf8(simulationStatusToString(row.param.status))
                                            : "value_" + std::to_string(value);
                         });

TEST_F(StepForwardTest, ABackendThatRefusesThePauseLeavesTheStepDone) {
  diagram->simulationCommand(STEP_FORWARD);
  // Installed after the step, so START and CONTINUE still get through and the PAUSE is what
  // throws.
  backend.onCall = [](test::BackendCall const& call) {
    if (call.operation == "simulationCommand")
      throw std::runtime_error("backend refuses");
  };
  EXPECT_THROW(visit(messages[0], 1.0), std::runtime_error);
  backend.onCall = nullptr;
  backend.clear();
  // Sends nothing, which shows the pending step was dropped before the refused PAUSE was sent.
  visit(messages[1], 2.0);
  EXPECT_EQ(backendCommands(), Texts{});
  // Every listener heard of the pause before the backend refused it.
  EXPECT_EQ(told(), (Texts{"START", "STEP_FORWARD", "PAUSE"}));
}

} // namespace
} // namespace sd::backend_test
