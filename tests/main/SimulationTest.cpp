// Simulation texts and the diagram's simulation control: execute flag, commands to the
// listeners and to the backend, the listener set.
#include "support/DiagramFixture.hpp"

#include <sd/core/SequenceDiagramExecutionListener.hpp>
#include <sd/core/SequenceDiagramSimulationCommand.hpp>
#include <sd/core/SequenceDiagramSimulationStatus.hpp>

#include <vksv/Diagnostics.hpp>

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>

namespace sd::test {
namespace {

using namespace sd::core;

// The index in both arrays is the numeric value of the enumerator, so the test pins the numbering
// as well as the spelling. Value 3, for example, must be STEP_FORWARD among the commands and
// RUNNING among the statuses; reordering either enum fails here.
TEST(SimulationTextTest, ValuesAndTextsRoundTrip) {
  char16_t const* const commands[] = {u"START", u"PAUSE", u"CONTINUE", u"STEP_FORWARD", u"STOP_SIM"};
  char16_t const* const statuses[] = {u"STOPPED", u"STOPPED_COMPILED", u"COMPILING", u"RUNNING", u"PAUSED"};
  for (int value = 0; value < 5; ++value) {
    auto const command = static_cast<SequenceDiagramSimulationCommand>(value);
    auto const status = static_cast<SequenceDiagramSimulationStatus>(value);
    EXPECT_EQ(simulationCommandToString(command), commands[value]);
    EXPECT_EQ(simulationStatusToString(status), statuses[value]);
    EXPECT_EQ(stringToSimulationCommand(simulationCommandToString(command)), command);
    EXPECT_EQ(stringToSimulationStatus(simulationStatusToString(status)), status);
  }
}

// Commands and statuses share the same fallback wording, for values below the range as well as
// above it.
TEST(SimulationTextTest, OutOfRangeValuesGiveTheFallbackText) {
  auto const five = static_cast<SequenceDiagramSimulationCommand>(5);
  auto const minusOne = static_cast<SequenceDiagramSimulationStatus>(-1);
  EXPECT_EQ(simulationCommandToString(five), u"INVALID SIM STATUS");
  EXPECT_EQ(simulationStatusToString(minusOne), u"INVALID SIM STATUS");
  // Comparing addresses checks that repeated calls hand out the same stored string and not a fresh
  // one, so a caller may keep the reference.
  EXPECT_EQ(&simulationCommandToString(five), &simulationCommandToString(five));
  EXPECT_EQ(&simulationCommandToString(STEP_FORWARD), &simulationCommandToString(STEP_FORWARD));
  // Different bad values, -1 and 99, must also lead to one and the same fallback object.
  EXPECT_EQ(&simulationStatusToString(minusOne), &simulationStatusToString(static_cast<SequenceDiagramSimulationStatus>(99)));
}

// Parsing wants an exact match, and whatever does not match becomes value 0, which is START for a
// command and STOPPED for a status. A caller therefore cannot tell an unknown text from a real
// "START" or "STOPPED" by the result alone.
TEST(SimulationTextTest, UnknownTextsGiveZero) {
  struct Case {
    std::u16string text;
    SequenceDiagramSimulationCommand command;
    SequenceDiagramSimulationStatus status;
  };
  // Each row goes through both parsers, so a text valid for one enum also shows the fallback of
  // the other: "PAUSED" is a status but no command and gives START. Wrong case, a trailing space
  // and an extra letter are all mismatches.
  Case const cases[] = {
      {u"STEP_FORWARD", STEP_FORWARD, STOPPED},
      {u"step_forward", START, STOPPED},
      {u"PAUSE ", START, STOPPED},
      {u"", START, STOPPED},
      {u"STOPPED_COMPILED", START, STOPPED_COMPILED},
      {u"STOPPED_COMPILEDX", START, STOPPED},
      {u"PAUSED", START, PAUSED},
      {u"INVALID SIM STATUS", START, STOPPED},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(stringToSimulationCommand(c.text), c.command) << fl::i18n::to_utf8(c.text);
    EXPECT_EQ(stringToSimulationStatus(c.text), c.status) << fl::i18n::to_utf8(c.text);
  }
}

// There is nothing to expect beyond the calls returning: the base class has a body for each
// notification, so a derived listener overrides just the ones it needs.
TEST(SimulationTextTest, BaseListenerAcceptsEveryCall) {
  SequenceDiagramExecutionListener listener;
  listener.observeSimStatus(RUNNING);
  listener.observeSimCommand(PAUSE);
  listener.observeShouldExecute(true);
  listener.observeVisitMessage(boost::uuids::uuid(), 1.5);
  listener.observeInvalidMessage(boost::uuids::uuid(), 2.5);
}

/// Records what it is told into a shared log, under its own name; can be made to throw.
class LoggingListener : public SequenceDiagramExecutionListener {
public:
  // The log is kept by reference, so it has to outlive the listener.
  LoggingListener(std::string listenerName, std::vector<std::string>& sharedLog)
      : name(std::move(listenerName)), log(sharedLog) {}
  void observeSimCommand(SequenceDiagramSimulationCommand command) override {
    // The entry is written before the throw, so a failing listener still shows that it was told.
    log.push_back(name + ":" + fl::i18n::to_utf8(simulationCommandToString(command)));
    if (throws)
      throw std::runtime_error("listener failed");
  }
  void observeShouldExecute(bool flag) override { log.push_back(name + ":execute=" + (flag ? "1" : "0")); }
  bool throws = false;

private:
  std::string name;
  std::vector<std::string>& log;
};

class SimulationControlTest : public DiagramFixture {
protected:
  void SetUp() override {
    vksv::clearRecordedWarnings();
    // These tests watch the diagram's own walk over its set; the listeners that every diagram
    // installs answer commands themselves (the execute-flag listener tells the flag), so they
    // are taken out here and tested in tests/backend.
    SequenceDiagram::ExecutionListeners const installed = diagram->getExecutionListeners();
    // The loop walks a copy, because each removal changes the diagram's own set.
    for (auto const& listener : installed)
      diagram->removeExecutionListener(listener);
    for (auto& listener : listeners)
      diagram->addExecutionListener(listener);
  }
  void TearDown() override { vksv::clearRecordedWarnings(); }

  /// What the listeners were told, in set order, each listener's entries under its name.
  std::vector<std::string> log;
  // Declared after the log because the initialisers bind to it; members are built in declaration
  // order.
  std::shared_ptr<LoggingListener> listeners[2] = {std::make_shared<LoggingListener>("a", log),
                                                   std::make_shared<LoggingListener>("b", log)};
  // Picks the entries of one listener and strips the name, so "a:START" gives "START" and
  // "a:execute=1" gives "execute=1". The order between listeners is lost on purpose: it depends on
  // their addresses and may differ from run to run.
  std::vector<std::string> commandsFor(std::string const& name) const {
    std::vector<std::string> out;
    for (std::string const& entry : log)
      if (entry.rfind(name + ":", 0) == 0)
        out.push_back(entry.substr(name.size() + 1));
    return out;
  }
  // Reads the command texts out of the recorded backend calls, checking on the way that each call
  // names the root URI as its first argument.
  std::vector<std::string> backendCommands() const {
    std::vector<std::string> out;
    for (BackendCall const& call : backend.callsOf("simulationCommand")) {
      EXPECT_EQ(call.arguments.at(0), kBackendRootUri);
      out.push_back(fl::i18n::to_utf8(call.arguments.at(1)));
    }
    return out;
  }
  using Texts = std::vector<std::string>;
};

// With the flag unset, one step becomes two commands. The listeners see the step under its own
// name, while the backend is sent CONTINUE in its place.
TEST_F(SimulationControlTest, StepForwardWhileNotExecutingStartsFirst) {
  diagram->simulationCommand(STEP_FORWARD);
  EXPECT_EQ(commandsFor("a"), (Texts{"START", "STEP_FORWARD"}));
  EXPECT_EQ(commandsFor("b"), (Texts{"START", "STEP_FORWARD"}));
  EXPECT_EQ(backendCommands(), (Texts{"START", "CONTINUE"}));
}

TEST_F(SimulationControlTest, StepForwardWhileExecutingContinues) {
  diagram->setExecuteFlag(true);
  // Setting the flag has already logged "execute=1" for both listeners, which would otherwise come
  // before the command.
  log.clear();
  diagram->simulationCommand(STEP_FORWARD);
  EXPECT_EQ(commandsFor("a"), (Texts{"STEP_FORWARD"}));
  EXPECT_EQ(backendCommands(), (Texts{"CONTINUE"}));
}

// PAUSE goes first, while nothing executes, to show that the extra START belongs to STEP_FORWARD
// alone.
TEST_F(SimulationControlTest, OtherCommandsReachListenersAndBackendUnchanged) {
  for (SequenceDiagramSimulationCommand command : {PAUSE, START, CONTINUE, STOP_SIM})
    diagram->simulationCommand(command);
  Texts const all{"PAUSE", "START", "CONTINUE", "STOP_SIM"};
  EXPECT_EQ(commandsFor("a"), all);
  EXPECT_EQ(commandsFor("b"), all);
  EXPECT_EQ(backendCommands(), all);
}

TEST_F(SimulationControlTest, ThrowingListenerBecomesAWarningAndTheOthersAreStillTold) {
  listeners[0]->throws = true;
  diagram->simulationCommand(PAUSE);
  EXPECT_EQ(commandsFor("a"), (Texts{"PAUSE"}));
  EXPECT_EQ(commandsFor("b"), (Texts{"PAUSE"}));
  EXPECT_EQ(backendCommands(), (Texts{"PAUSE"}));
  std::vector<vksvDiagnosticImpl> const warnings = vksv::recordedWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id.key(), "UnexpectedException");
}

// The recorded PAUSE proves the order: listeners first, then the backend. Unlike a listener's
// exception, the backend's is passed on to the caller.
TEST_F(SimulationControlTest, BackendFailureReachesTheCallerAfterTheListeners) {
  backend.onCall = [](BackendCall const& call) {
    if (call.operation == "simulationCommand")
      throw std::runtime_error("backend down");
  };
  EXPECT_THROW(diagram->simulationCommand(PAUSE), std::runtime_error);
  EXPECT_EQ(commandsFor("b"), (Texts{"PAUSE"}));
}

// Storing a value that is already set still notifies, so listeners must cope with repeated equal
// flags.
TEST_F(SimulationControlTest, SetExecuteFlagStoresAndTellsEveryTime) {
  diagram->setExecuteFlag(true);
  diagram->setExecuteFlag(true);
  EXPECT_TRUE(diagram->shouldExecute());
  EXPECT_EQ(commandsFor("a"), (Texts{"execute=1", "execute=1"}));
  diagram->setExecuteFlag(false);
  EXPECT_FALSE(diagram->shouldExecute());
  EXPECT_EQ(commandsFor("b"), (Texts{"execute=1", "execute=1", "execute=0"}));
}

TEST_F(SimulationControlTest, ListenersAreTakenOnceAndToldInAddressOrder) {
  // The two subtracted are the fixture's own listeners; the later sizes are counted relative to
  // what remains.
  std::size_t const installed = diagram->getExecutionListeners().size() - 2;
  diagram->addExecutionListener(listeners[0]);
  EXPECT_EQ(diagram->getExecutionListeners().size(), installed + 2);
  diagram->removeExecutionListener(listeners[0]);
  EXPECT_EQ(diagram->getExecutionListeners().count(listeners[0]), 0u);
  // Removing a listener that was never added changes nothing, so the size still reflects just the
  // earlier removal.
  diagram->removeExecutionListener(std::make_shared<LoggingListener>("c", log));
  EXPECT_EQ(diagram->getExecutionListeners().size(), installed + 1);

  diagram->addExecutionListener(listeners[0]);
  diagram->simulationCommand(PAUSE);
  // The expected order is read from the set itself, since the addresses of the two listeners are
  // not known beforehand.
  std::vector<std::string> expected;
  for (auto const& listener : diagram->getExecutionListeners())
    if (listener == listeners[0] || listener == listeners[1])
      expected.push_back((listener == listeners[0] ? "a" : "b") + std::string(":PAUSE"));
  EXPECT_EQ(log, expected);
}

/// Runs `onCommand` each time it is told of a command; counts how often it was told.
class HookListener : public SequenceDiagramExecutionListener {
public:
  void observeSimCommand(SequenceDiagramSimulationCommand) override {
    // Counted before the hook runs, so the hook's changes to the set cannot hide this call.
    ++told;
    if (onCommand)
      onCommand();
  }
  std::function<void()> onCommand;
  int told = 0;
};

TEST_F(SimulationControlTest, ListenersThatChangeTheSetWhileToldAreToldFromTheSetAsItIs) {
  // Many listeners, so that whatever the addresses some stand before and some after the one
  // that changes the set.
  std::vector<std::shared_ptr<HookListener>> others;
  for (int i = 0; i < 16; ++i) {
    others.push_back(std::make_shared<HookListener>());
    diagram->addExecutionListener(others.back());
  }
  auto changer = std::make_shared<HookListener>();
  diagram->addExecutionListener(changer);
  // Says whether a listener stands before the changer in the set. std::less orders unrelated
  // pointers consistently, which the built-in operator does not promise.
  auto before = [&](std::shared_ptr<HookListener> const& l) {
    return std::less<SequenceDiagramExecutionListener*>()(l.get(), changer.get());
  };

  {
    SCOPED_TRACE("a listener that removes itself");
    std::weak_ptr<HookListener> self = changer;
    // The hook is stored inside the listener it refers to; a shared pointer captured here would
    // form a cycle and keep the listener alive for good.
    changer->onCommand = [&, self] { diagram->removeExecutionListener(self.lock()); };
    diagram->simulationCommand(PAUSE);
    diagram->simulationCommand(PAUSE);
    EXPECT_EQ(changer->told, 1);
    for (auto const& l : others)
      EXPECT_EQ(l->told, 2);
  }
  {
    SCOPED_TRACE("a listener that removes the others");
    // The previous block left the changer outside the set, so it has to be added again.
    diagram->addExecutionListener(changer);
    changer->told = 0;
    for (auto const& l : others)
      l->told = 0;
    changer->onCommand = [&] {
      for (auto const& l : others)
        diagram->removeExecutionListener(l);
    };
    // Those ahead of the changer have been told by the time it runs and count 1; those behind it
    // are gone before their turn and count 0.
    diagram->simulationCommand(PAUSE);
    for (auto const& l : others)
      EXPECT_EQ(l->told, before(l) ? 1 : 0) << "told only when it came before its removal";
    diagram->simulationCommand(PAUSE);
    EXPECT_EQ(changer->told, 2);
  }
  {
    SCOPED_TRACE("a listener that adds listeners");
    for (auto const& l : others)
      l->told = 0;
    changer->onCommand = [&] {
      for (auto const& l : others)
        diagram->addExecutionListener(l);
      // Clears the hook so that the second PAUSE runs against a set that no longer changes.
      changer->onCommand = nullptr;
    };
    // Some of the added listeners sort behind the changer, where a plain walk over the live set
    // could still reach them. Together with the block above this gives the rule: a listener is
    // told if it was present at the start and is still present at its turn.
    diagram->simulationCommand(PAUSE);
    for (auto const& l : others)
      EXPECT_EQ(l->told, 0) << "an added listener is told from the next notification on";
    diagram->simulationCommand(PAUSE);
    for (auto const& l : others)
      EXPECT_EQ(l->told, 1);
  }
}

// Null must be refused on adding, since both kinds of notification call through the stored
// pointers.
TEST_F(SimulationControlTest, ANullListenerIsIgnored) {
  std::size_t const held = diagram->getExecutionListeners().size();
  diagram->addExecutionListener(nullptr);
  EXPECT_EQ(diagram->getExecutionListeners().size(), held);
  diagram->simulationCommand(PAUSE);
  diagram->setExecuteFlag(true);
  EXPECT_EQ(commandsFor("a"), (Texts{"PAUSE", "execute=1"}));
}

} // namespace
} // namespace sd::test
