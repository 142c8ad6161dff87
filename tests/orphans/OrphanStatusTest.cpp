// The check of a whole diagram: which elements the status lists in which order with the
// feature flag off and on, the styles that follow from it in one edit, and
// hasOrphanedElements.
#include "support/ReportCounter.hpp"
#include "orphans/OrphanFixture.hpp"

#include <sd/core/SequenceDiagram.hpp>

#include <qf/zero/Listener.hpp>

#include <stdexcept>

namespace sd::orphan_test {
namespace {

using sd::test::ReportCounter;

// Extends the shared scene with conditions and backend answers, so that one run of the check meets
// orphaned, matching and uncheckable elements. The tests compare the status against two expected
// maps, one for each flag state, and the second is built on the first.
class OrphanStatusTest : public OrphanSceneTest {
protected:
  void SetUp() override {
    OrphanSceneTest::SetUp();
    // Three conditions for three outcomes: a trigger on "mt", which the backend reports as
    // orphaned; a guard on "altc", which has no answer of its own and gets the default; and a
    // guard with text but no constraint, which counts as orphaned without a question. The opt
    // operand and the message "g" keep no condition.
    setDefinitionCondition(definitionOf(message), ConditionSpec{u"rising(mt)", true, u"mt", false, {}});
    setGuard(infoOf(altOperand), ConditionSpec{u"altc > 1", false, u"", true, {u"altc"}});
    setGuard(infoOf(loopOperand), ConditionSpec{u"unparsed", false, u"", false, {}});

    for (auto const& [id, answer] : std::map<ustring, std::string>{
             {u"a", "true"}, {u"m", "diag:M"}, {u"g.end", "true"}, {u"mt", "true"}})
      backend.orphanResults[id] = answerFrom(answer);
    // Drops the calls recorded so far, so that a test sees only those of its own check. The
    // answers set above stay in force.
    backend.clear();
  }

  /// The metaclass names of the status entries, in order.
  std::vector<std::string> classesOf(core::OrphanedElementStatus const& status) const {
    // Keeps the order of the status, which the map made by valuesOf loses; the tests need both to
    // pin down order and values.
    std::vector<std::string> names;
    for (auto const& [element, orphaned] : status)
      names.push_back(syntaxModel()->findElement(element, 1)->metaClass().getName());
    return names;
  }
  static std::map<Uuid, bool> valuesOf(core::OrphanedElementStatus const& status) {
    std::map<Uuid, bool> values;
    for (auto const& [element, orphaned] : status)
      values[element] = orphaned;
    return values;
  }
  std::vector<std::string> operationsCalled() const {
    std::vector<std::string> names;
    // Leaves out setDirty, which asks for no answer, so that the list holds just the orphan
    // questions.
    for (test::BackendCall const& call : backend.calls())
      if (call.operation != "setDirty")
        names.push_back(call.operation);
    return names;
  }

  // The message is false although its answer is the diagnostic "M": an answer that could not be
  // given counts as not orphaned.
  std::map<Uuid, bool> alwaysChecked() const {
    return {{a, true}, {b, false}, {message, false}, {gateMessage, false}, {gate, true}};
  }
  std::map<Uuid, bool> checkedWhileTheFlagIsOn() const {
    std::map<Uuid, bool> values = alwaysChecked();
    // The definition of "m" is true through "mt", and the loop info is true because its text has
    // no constraint behind it. The definition of "g" and the opt info have no text and are false.
    values.insert({{definitionOf(message), true},
                   {definitionOf(gateMessage), false},
                   {infoOf(altOperand), false},
                   {infoOf(optOperand), false},
                   {infoOf(loopOperand), true}});
    return values;
  }
};

// Five entries for two lifelines, two messages and one gate. The other three message ends lie on
// lifelines and get no entry.
std::vector<std::string> const kAlwaysCheckedClasses = {"Lifeline", "Lifeline", "Message", "Message",
                                                        "FormalGate"};
std::vector<std::string> const kAlwaysCheckedCalls = {
    "isLifelineOrphanedOrError", "isLifelineOrphanedOrError", "isMessageOrphanedOrError",
    "isMessageOrphanedOrError", "isMessageEndOrphanedOrError"};

TEST_F(OrphanTest, EmptyDiagramHasAnEmptyStatusAndStylesInOneEmptyEdit) {
  FlagSetting const on(1);
  EXPECT_TRUE(ElementChecker::getOrphanedElementStatus(*diagram).empty());
  std::uint64_t const level = changeLevel();
  EXPECT_TRUE(ElementChecker::styleOrphanedElements(*diagram).empty());
  // The edit raises the change level by one even with nothing to style. hasOrphanedElements runs
  // such an edit too, hence the second step below.
  EXPECT_EQ(changeLevel(), level + 1);
  EXPECT_FALSE(ElementChecker::hasOrphanedElements(*diagram));
  EXPECT_EQ(changeLevel(), level + 2);
  EXPECT_TRUE(backend.callsOf("isLifelineOrphanedOrError").empty());
  EXPECT_TRUE(backend.callsOf("isConditionElementOrphanedOrError").empty());
}

TEST_F(OrphanStatusTest, FlagOffListsLifelinesMessagesAndGatesOnly) {
  // The -1 shows that a non-zero value is not enough to switch the flag on.
  for (int const value : {0, -1}) {
    SCOPED_TRACE(value);
    FlagSetting const off(value);
    backend.clear();
    core::OrphanedElementStatus const status = ElementChecker::getOrphanedElementStatus(*diagram);
    EXPECT_EQ(classesOf(status), kAlwaysCheckedClasses);
    EXPECT_EQ(valuesOf(status), alwaysChecked());
    EXPECT_EQ(operationsCalled(), kAlwaysCheckedCalls);
  }
}

TEST_F(OrphanStatusTest, FlagOnAddsDefinitionsThenAltOptAndLoopInfos) {
  for (int const value : {1, 7}) {
    SCOPED_TRACE(value);
    FlagSetting const on(value);
    backend.clear();
    core::OrphanedElementStatus const status = ElementChecker::getOrphanedElementStatus(*diagram);
    std::vector<std::string> expectedClasses = kAlwaysCheckedClasses;
    for (char const* name :
         {"MessageDefinition", "MessageDefinition", "AltOperandInfo", "OptOperandInfo", "LoopOperandInfo"})
      expectedClasses.push_back(name);
    EXPECT_EQ(classesOf(status), expectedClasses);
    EXPECT_EQ(valuesOf(status), checkedWhileTheFlagIsOn());
    // The message trigger and the alt guard's one element; the definition without text,
    // the opt info without text and the loop info without elements ask nothing.
    std::vector<std::string> expectedCalls = kAlwaysCheckedCalls;
    expectedCalls.insert(expectedCalls.end(), 2, "isConditionElementOrphanedOrError");
    EXPECT_EQ(operationsCalled(), expectedCalls);
  }
}

TEST_F(OrphanStatusTest, FlagIsReadAfterTheAlwaysCheckedClasses) {
  FlagSetting const off(0);
  // Turns the flag on during the gate's question, the last of the always checked ones. The
  // condition entries still appear, so the flag must be read after that point. The FlagSetting
  // puts the old value back at the end, whatever the callback set.
  backend.onCall = [](test::BackendCall const& call) {
    if (call.operation == "isMessageEndOrphanedOrError")
      VKFEAT_SDMessageOperandOrphanHighlighting->setValue(1);
  };
  EXPECT_EQ(valuesOf(ElementChecker::getOrphanedElementStatus(*diagram)), checkedWhileTheFlagIsOn());
}

TEST_F(OrphanStatusTest, StylingAddsAndRemovesEveryListedStyleInOneEdit) {
  FlagSetting const on(1);
  // Styles left from an earlier run: on an element that is now unchecked (the message's
  // diagnostic), and on an operand whose guard now matches.
  preStyle(message, u"viewElementOrphaned");
  preStyle(altOperand, u"operandLabelOrphaned");
  preStyle(b, u"hitMessage");
  // Taken after the styles were put on, so "hitMessage" on b is part of the expectation and must
  // survive: a false entry removes just the orphan style.
  std::map<Uuid, Styles> expected = allStyles();
  expected[a] = {u"viewElementOrphaned"};
  expected[gate] = {u"viewElementOrphaned"};
  // Two entries meet on this twin: the message's own false takes viewElementOrphaned away, and its
  // definition's true adds messageLabelOrphaned.
  expected[message] = {u"messageLabelOrphaned"};
  expected[altOperand] = {};
  expected[loopOperand] = {u"operandLabelOrphaned"};
  std::uint64_t const level = changeLevel();
  // Created after the preStyle passes, so that the counters see the reports of the styling edit
  // alone.
  ReportCounter syntaxReports(syntaxModel()), viewReports(viewModel());

  core::OrphanedElementStatus const status = ElementChecker::styleOrphanedElements(*diagram);

  EXPECT_EQ(valuesOf(status), checkedWhileTheFlagIsOn());
  EXPECT_EQ(allStyles(), expected);
  EXPECT_EQ(viewReports.reports, 1);
  EXPECT_EQ(syntaxReports.reports, 1);
  // The edit raises the level once, and so does the styler of each entry.
  EXPECT_EQ(changeLevel(), level + 1 + status.size());
}

TEST_F(OrphanStatusTest, FlagOffLeavesTheConditionStylesAsTheyAre) {
  FlagSetting const off(0);
  // With the flag off, definitions and operand infos get no entry, so nothing adds or removes
  // their label styles. The alt guard would otherwise lose its style here, and the loop operand
  // would gain one.
  preStyle(message, u"messageLabelOrphaned");
  preStyle(altOperand, u"operandLabelOrphaned");
  ElementChecker::styleOrphanedElements(*diagram);
  EXPECT_EQ(stylesOf(message), (Styles{u"messageLabelOrphaned"}));
  EXPECT_EQ(stylesOf(altOperand), (Styles{u"operandLabelOrphaned"}));
  EXPECT_TRUE(stylesOf(loopOperand).empty());
  EXPECT_EQ(stylesOf(a), (Styles{u"viewElementOrphaned"}));
}

TEST_F(OrphanStatusTest, FailingCheckLeavesEveryStyleAsItWas) {
  FlagSetting const on(1);
  // The check answers false for b before either failure happens. Had styles been changed as
  // answers came in, this one would be gone and the dumps would differ.
  preStyle(b, u"viewElementOrphaned");
  std::string const before = dumpBoth();
  // The first operation fails among the always checked elements, the second only once the
  // conditions are reached.
  for (char const* failing : {"isMessageEndOrphanedOrError", "isConditionElementOrphanedOrError"}) {
    SCOPED_TRACE(failing);
    backend.onCall = [failing](test::BackendCall const& call) {
      if (call.operation == failing)
        throw std::runtime_error("backend gone");
    };
    EXPECT_THROW(ElementChecker::styleOrphanedElements(*diagram), std::runtime_error);
    EXPECT_THROW(ElementChecker::hasOrphanedElements(*diagram), std::runtime_error);
    EXPECT_EQ(dumpBoth(), before);
  }
}

TEST_F(OrphanStatusTest, HasOrphanedElementsStylesThroughAConstDiagram) {
  FlagSetting const off(0);
  core::SequenceDiagram const& constDiagram = *diagram;
  // The call changes the view even though it takes a const diagram, as the style on a shows.
  EXPECT_TRUE(ElementChecker::hasOrphanedElements(constDiagram));
  EXPECT_EQ(stylesOf(a), (Styles{u"viewElementOrphaned"}));

  // Answers that are all "matching" or "unchecked" leave nothing orphaned and take the
  // styles away again.
  backend.orphanResults.clear();
  // Lifeline a and the gate now get the diagnostic and b a plain false. Both kinds give a false
  // entry, which removes the style set by the first call.
  backend.defaultOrphanResult = diagnostic("Unchecked");
  backend.orphanResults[u"b"] = false;
  EXPECT_FALSE(ElementChecker::hasOrphanedElements(constDiagram));
  EXPECT_TRUE(stylesOf(a).empty());
  EXPECT_TRUE(stylesOf(gate).empty());
}

} // namespace
} // namespace sd::orphan_test
