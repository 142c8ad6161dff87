// The execution listeners that every diagram installs, as the diagram holds them: three of
// them, one behaviour each, switched off by taking one out of the set, told in a walk that
// listeners throwing from a command or from the execute flag do not stop.
#include "ExecutionFixture.hpp"

#include <sd/core/SerializedSequenceDiagram.hpp>

#include <algorithm>

namespace sd::backend_test {
namespace {

using InstalledListenersTest = ExecutionTest;

TEST_F(InstalledListenersTest, NewAndLoadedDiagramsHoldExactlyThree) {
  EXPECT_EQ(diagram->getExecutionListeners().size(), 3u);
  SequenceDiagram const loaded(diagram->serialize(), test::kBackendRootUri, &backend);
  EXPECT_EQ(loaded.getExecutionListeners().size(), 3u);
  for (auto const& listener : loaded.getExecutionListeners())
    EXPECT_EQ(diagram->getExecutionListeners().count(listener), 0u);
}

TEST_F(InstalledListenersTest, TheDiagramReleasesItsListenersWhenDestroyed) {
  SequenceDiagram::ExecutionListeners const kept = diagram->getExecutionListeners();
  for (auto const& listener : kept)
    EXPECT_EQ(listener.use_count(), 2);
  diagram.reset();
  for (auto const& listener : kept)
    EXPECT_EQ(listener.use_count(), 1);
}

/// What one step through a message showed: the execute flag was set, the diagram paused
/// after the step, the message was highlighted.
struct StepOutcome {
  bool flagSet;
  bool paused;
  bool styled;
};

class OneListenerLeftTest : public ExecutionTest {
protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    installed.assign(diagram->getExecutionListeners().begin(), diagram->getExecutionListeners().end());
    for (auto const& listener : installed)
      diagram->removeExecutionListener(listener);
  }
  /// Steps through one message, then puts the flag, the backend's record and the styles
  /// back as they were.
  StepOutcome step() {
    diagram->simulationCommand(STEP_FORWARD);
    visit(messages[0], 1.0);
    Texts const sent = backendCommands();
    StepOutcome const outcome{diagram->shouldExecute(), std::find(sent.begin(), sent.end(), "PAUSE") != sent.end(),
                              stylesOf(messages[0]).count(u"hitMessage") == 1};
    diagram->setExecuteFlag(false);
    backend.clear();
    std::unique_ptr<SequenceDiagramStyler> const styler = diagram->createStyler();
    styler->removeAll(u"hitMessage");
    styler->removeAll(u"currentMessage");
    return outcome;
  }
  std::vector<std::shared_ptr<SequenceDiagramExecutionListener>> installed;
};

TEST_F(OneListenerLeftTest, EachInstalledListenerCarriesExactlyOneOfTheBehaviours) {
  int flagSet = 0, paused = 0, styled = 0;
  for (std::size_t i = 0; i < installed.size(); ++i) {
    diagram->addExecutionListener(installed[i]);
    StepOutcome const outcome = step();
    diagram->removeExecutionListener(installed[i]);
    EXPECT_EQ(outcome.flagSet + outcome.paused + outcome.styled, 1) << "listener " << i;
    flagSet += outcome.flagSet;
    paused += outcome.paused;
    styled += outcome.styled;
  }
  EXPECT_EQ(flagSet, 1);
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(styled, 1);
}

TEST_F(OneListenerLeftTest, WithoutAnyListenerAStepOnlyReachesTheBackend) {
  diagram->simulationCommand(STEP_FORWARD);
  visit(messages[0], 1.0);
  EXPECT_FALSE(diagram->shouldExecute());
  EXPECT_EQ(stylesOf(messages[0]), Styles{});
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE"}));
}

class ThrowingListenersTest : public ExecutionTest {
protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    throwing->throwsOnCommand = true;
    throwing->throwsOnFlag = true;
    diagram->addExecutionListener(throwing);
    diagram->addExecutionListener(quiet);
  }
  Texts toldTo(std::string const& name) const {
    Texts out;
    for (std::string const& entry : log)
      if (entry.rfind(name + ":", 0) == 0)
        out.push_back(entry.substr(name.size() + 1));
    return out;
  }
  Texts log;
  std::shared_ptr<LoggingListener> throwing = std::make_shared<LoggingListener>("throwing", log);
  std::shared_ptr<LoggingListener> quiet = std::make_shared<LoggingListener>("quiet", log);
};

TEST_F(ThrowingListenersTest, AStepStillStartsContinuesAndPausesAndEachFailureIsAWarning) {
  diagram->simulationCommand(STEP_FORWARD);
  EXPECT_TRUE(diagram->shouldExecute());
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE"}));
  visit(messages[0], 1.0);
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE", "PAUSE"}));
  EXPECT_EQ(stylesOf(messages[0]), (Styles{u"hitMessage", u"currentMessage"}));

  // START, its execute flag, STEP_FORWARD and PAUSE each failed once in the throwing listener.
  Texts const expected{"START", "execute=1", "STEP_FORWARD", "PAUSE"};
  auto sorted = [](Texts texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  // The execute flag is told from inside the walk for START, so its place among the
  // commands depends on where the two listeners sit in the set.
  EXPECT_EQ(sorted(toldTo("throwing")), sorted(expected));
  EXPECT_EQ(sorted(toldTo("quiet")), sorted(expected));
  std::vector<vksvDiagnosticImpl> const warnings = vksv::recordedWarnings();
  EXPECT_EQ(warnings.size(), 4u);
}

TEST_F(ThrowingListenersTest, StoppedStillClearsTheFlagPastAThrowingListener) {
  diagram->simulationCommand(START);
  vksv::clearRecordedWarnings();
  status(STOPPED);
  EXPECT_FALSE(diagram->shouldExecute());
  EXPECT_EQ(toldTo("quiet").back(), "execute=0");
  EXPECT_EQ(vksv::recordedWarnings().size(), 1u);
}

TEST_F(InstalledListenersTest, AListenerAddedTwiceAndRemovedOnceIsGone) {
  Texts log;
  auto const extra = std::make_shared<LoggingListener>("extra", log);
  diagram->addExecutionListener(extra);
  diagram->addExecutionListener(extra);
  EXPECT_EQ(diagram->getExecutionListeners().size(), 4u);
  diagram->removeExecutionListener(extra);
  EXPECT_EQ(diagram->getExecutionListeners().size(), 3u);
  EXPECT_EQ(diagram->getExecutionListeners().count(extra), 0u);
  EXPECT_EQ(extra.use_count(), 1);
  diagram->simulationCommand(PAUSE);
  EXPECT_TRUE(log.empty());

  // An installed listener added again is still held once; an unknown one removed changes nothing.
  std::shared_ptr<SequenceDiagramExecutionListener> const installed = *diagram->getExecutionListeners().begin();
  diagram->addExecutionListener(installed);
  diagram->removeExecutionListener(std::make_shared<LoggingListener>("unknown", log));
  EXPECT_EQ(diagram->getExecutionListeners().size(), 3u);
}

} // namespace
} // namespace sd::backend_test
