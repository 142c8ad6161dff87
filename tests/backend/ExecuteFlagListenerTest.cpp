// The execute-flag listener: START sets the diagram's execute flag, STOPPED clears it,
// nothing else changes it, and every change is told to the diagram's listeners.
#include "ExecutionFixture.hpp"

namespace sd::backend_test {
namespace {

using ExecuteFlagTest = ExecutionTest;

/// A command sent through the diagram or a status told to its listeners, and the flag
/// after it, from a cleared and from a set flag.
struct FlagCase {
  char const* name;
  bool isCommand;
  int value;
  bool fromCleared;
  bool fromSet;
};
void PrintTo(FlagCase const& c, std::ostream* out) { *out << c.name; }

class ExecuteFlagEventTest : public ExecutionTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ExecuteFlagEventTest, FollowsStartAndStoppedOnly) {
  FlagCase const& c = GetParam();
  for (bool const initial : {false, true}) {
    diagram->setExecuteFlag(initial);
    if (c.isCommand)
      diagram->simulationCommand(static_cast<SequenceDiagramSimulationCommand>(c.value));
    else
      status(static_cast<SequenceDiagramSimulationStatus>(c.value));
    EXPECT_EQ(diagram->shouldExecute(), initial ? c.fromSet : c.fromCleared)
        << "from " << (initial ? "set" : "cleared");
  }
}

INSTANTIATE_TEST_SUITE_P(Events, ExecuteFlagEventTest,
                         ::testing::Values(FlagCase{"START", true, START, true, true},
                                           FlagCase{"PAUSE", true, PAUSE, false, true},
                                           FlagCase{"CONTINUE", true, CONTINUE, false, true},
                                           FlagCase{"STOP_SIM", true, STOP_SIM, false, true},
                                           FlagCase{"STEP_FORWARD", true, STEP_FORWARD, true, true},
                                           FlagCase{"STOPPED", false, STOPPED, false, false},
                                           FlagCase{"STOPPED_COMPILED", false, STOPPED_COMPILED, false, true},
                                           FlagCase{"COMPILING", false, COMPILING, false, true},
                                           FlagCase{"RUNNING", false, RUNNING, false, true},
                                           FlagCase{"PAUSED", false, PAUSED, false, true}),
                         [](::testing::TestParamInfo<FlagCase> const& row) { return std::string(row.param.name); });

TEST_F(ExecuteFlagTest, EveryListenerHearsTheFlagOfEachStartAndStop) {
  Texts log;
  auto const logger = std::make_shared<LoggingListener>("log", log);
  diagram->addExecutionListener(logger);
  diagram->simulationCommand(START);
  diagram->simulationCommand(START);
  status(STOPPED);
  status(STOPPED);
  Texts flags;
  for (std::string const& entry : log)
    if (entry.rfind("log:execute=", 0) == 0)
      flags.push_back(entry.substr(4));
  EXPECT_EQ(flags, (Texts{"execute=1", "execute=1", "execute=0", "execute=0"}));
  EXPECT_EQ(backendCommands(), (Texts{"START", "START"}));
}

} // namespace
} // namespace sd::backend_test
