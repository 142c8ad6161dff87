// The checks of single elements: what the backend is asked, how the answers about
// condition elements combine for message definitions and operand infos, and which classes
// have a check at all.
#include "orphans/OrphanFixture.hpp"

#include <sd/core/PotentialConditionData.hpp>
#include <sd/core/SequenceDiagram.hpp>

#include <tuple>
#include <type_traits>
#include <utility>

namespace sd::orphan_test {
namespace {

using test::BackendCall;
using test::kBackendRootUri;

// ---- which classes have a check -------------------------------------------------------------

template <class T, class = void> struct HasCheck : std::false_type {};
// Chosen only if the call is well-formed for T; otherwise the primary template answers false. This
// looks at the declaration alone, so the check has to exclude other classes in its signature. A
// static_assert in its body would not be seen here.
template <class T>
struct HasCheck<T, std::void_t<decltype(ElementChecker::isElementOrphanedOrError<T>(
                       std::declval<core::SequenceDiagram const&>(), std::declval<Uuid const&>()))>>
    : std::true_type {};
template <class T, class = void> struct HasBooleanCheck : std::false_type {};
template <class T>
struct HasBooleanCheck<T, std::void_t<decltype(ElementChecker::isElementOrphaned<T>(
                              std::declval<core::SequenceDiagram const&>(), std::declval<Uuid const&>()))>>
    : std::true_type {};

// Short name for the trait that says which classes may be named as reference elements.
template <class T> constexpr bool admitted = core::is_reference_element<T>::value;

// Every class with a check is listed, so dropping one from the trait breaks the build here and not
// in some distant caller.
static_assert(admitted<syntax::Lifeline> && admitted<syntax::MessageEnd> && admitted<syntax::Message> &&
              admitted<syntax::ConditionElement> && admitted<syntax::MessageDefinition> &&
              admitted<syntax::AltOperandInfo> && admitted<syntax::OptOperandInfo> &&
              admitted<syntax::LoopOperandInfo>);
// The trait names classes, not their kin: subclasses and base classes are left out.
static_assert(!admitted<syntax::FormalGate> && !admitted<syntax::MessageEvent> &&
              !admitted<syntax::GuardedOperandInfo> && !admitted<syntax::OperandInfo> &&
              !admitted<syntax::ParOperandInfo> && !admitted<syntax::Operand> &&
              !admitted<syntax::NamedElement> && !admitted<qf::zero::ModelElement> && !admitted<int>);

static_assert(HasCheck<syntax::Lifeline>::value && HasCheck<syntax::ConditionElement>::value &&
              HasCheck<syntax::LoopOperandInfo>::value);
// A gate has no check under its own class; it is checked as a MessageEnd, as the gate test below
// does.
static_assert(!HasCheck<syntax::FormalGate>::value && !HasCheck<syntax::ParOperandInfo>::value);
static_assert(HasBooleanCheck<syntax::Lifeline>::value && HasBooleanCheck<syntax::MessageDefinition>::value);
// A condition element has the check that returns a result or an error, but no plain boolean form,
// so the two sets of classes differ.
static_assert(!HasBooleanCheck<syntax::ConditionElement>::value && !HasBooleanCheck<syntax::Operand>::value);
static_assert(std::is_same_v<decltype(ElementChecker::isElementOrphanedOrError<syntax::Message>(
                                 std::declval<core::SequenceDiagram const&>(), std::declval<Uuid const&>())),
                             OrphanCheckResult>);
// Pins the exact type, including the order of the tuple, since callers take the entries apart by
// position.
static_assert(std::is_same_v<core::OrphanedElementStatus, std::vector<std::tuple<Uuid, bool>>>);

// ---- single checks ------------------------------------------------------------------------

class SingleCheckTest : public OrphanTest {
protected:
  // Runs the check on the fixture's diagram, so that a test names only the class and the element.
  template <class T> OrphanCheckResult check(Uuid const& element) {
    return ElementChecker::isElementOrphanedOrError<T>(*diagram, element);
  }
};

// The answer is a diagnostic and not a boolean, which shows that the check hands on whatever the
// backend returned without turning it into a yes or no.
TEST_F(SingleCheckTest, LifelineIsAskedWithBackendIdNameAndDerivedNameAndItsAnswerReturnedAsItIs) {
  Uuid const parent = addLifeline(u"Parent", u"p");
  Uuid child;
  // The parent is given by the uuid of its twin and not by the uuid that addLifeline returned.
  edit([&](Operations& ops) { child = ops.addLifeline(u"Child", u"c", twinOf(parent).getUuid(), nil); });
  ustring const derived = getter().get<Getter::LifelineDerivedName>(child);
  OrphanCheckResult const answer = diagnostic("Unreachable");
  backend.orphanResults[u"c"] = answer;
  // Clearing drops the calls recorded while the diagram was built but keeps the prepared answers;
  // the check below still receives the diagnostic set one line earlier.
  backend.clear();

  OrphanCheckResult const result = check<syntax::Lifeline>(child);

  EXPECT_EQ(backend.calls(), (std::vector<BackendCall>{
                                 {"isLifelineOrphanedOrError", {kBackendRootUri, u"c", u"Child", derived}}}));
  // Two shared pointers are equal only if they point to the same object, so this proves that the
  // diagnostic was not copied or rebuilt. boost::get throws if the result holds a boolean instead.
  EXPECT_EQ(boost::get<std::shared_ptr<vksvDiagnosticImpl>>(result),
            boost::get<std::shared_ptr<vksvDiagnosticImpl>>(answer));
  // The boolean form counts a diagnostic as not orphaned: only a definite true from the backend
  // gives true.
  EXPECT_FALSE(ElementChecker::isElementOrphaned<syntax::Lifeline>(*diagram, child));
  backend.orphanResults[u"c"] = true;
  EXPECT_TRUE(ElementChecker::isElementOrphaned<syntax::Lifeline>(*diagram, child));
}

TEST_F(SingleCheckTest, MessageIsAskedWithTheBackendIdsOfItselfAndOfTheEndsItHas) {
  Uuid const a = addLifeline(u"A", u"a");
  Uuid const toLifeline = addMessage(u"m", a, a);
  // Without a target lifeline the message ends at a gate, which has a backend id of its own,
  // "g.end".
  Uuid const toGate = addMessage(u"g", a, nil);
  Uuid const withoutEnd = addMessage(u"x", a, a);
  Uuid bare;
  edit([&](Operations& ops) {
    // Takes the end away from a complete message, so that it keeps its own id and that of its
    // start.
    syntaxElement<syntax::Message>(ops, withoutEnd)->getEnd()->destroy();
    // Made directly in the syntax model, because this message has a backend id but neither a start
    // nor an end.
    syntax::Message message = syntax::Message::create(ops.getSyntaxModel());
    syntax::BackendElement backendElement = syntax::BackendElement::create(ops.getSyntaxModel());
    backendElement->setElementID(u"bare");
    message->getBackendElementsMutable().insert(backendElement);
    bare = message.getUuid();
  });
  backend.clear();

  for (Uuid const& message : {toLifeline, toGate, withoutEnd, bare})
    check<syntax::Message>(message);

  // A missing end is passed as an empty text and not left out, so the four arguments keep their
  // positions in every case.
  EXPECT_EQ(backend.calls(), (std::vector<BackendCall>{
                                 {"isMessageOrphanedOrError", {kBackendRootUri, u"m", u"m.start", u"m.end"}},
                                 {"isMessageOrphanedOrError", {kBackendRootUri, u"g", u"g.start", u"g.end"}},
                                 {"isMessageOrphanedOrError", {kBackendRootUri, u"x", u"x.start", u""}},
                                 {"isMessageOrphanedOrError", {kBackendRootUri, u"bare", u"", u""}},
                             }));
}

TEST_F(SingleCheckTest, GateAndConditionElementsAreAskedWithTheirBackendIdsOrTheEmptyText) {
  Uuid const gate = endOf(addMessage(u"g", addLifeline(u"A", u"a"), nil));
  // The lambda is called at once so that the uuid made inside the edit can be kept as a constant.
  // This lifeline is given a name but no backend id.
  Uuid const unnamedLifeline = [&] {
    Uuid made;
    edit([&](Operations& ops) { made = makeLifeline(ops, u"Unnamed").getUuid(); });
    return made;
  }();
  Uuid withId, withoutId;
  edit([&](Operations& ops) {
    withId = makeConditionElement(ops, u"ce").getUuid();
    syntax::ConditionElement element = syntax::ConditionElement::create(ops.getSyntaxModel());
    // This condition element gets a name path but no backend element, so its id is asked as the
    // empty text.
    element->setElementFQN({u"p", u"s"});
    withoutId = element.getUuid();
  });
  ustring const derived = getter().get<Getter::LifelineDerivedName>(unnamedLifeline);
  backend.clear();

  check<syntax::MessageEnd>(gate);
  check<syntax::Lifeline>(unnamedLifeline);
  check<syntax::ConditionElement>(withId);
  check<syntax::ConditionElement>(withoutId);

  // The name path of a condition element is appended to the id with one argument per segment: port
  // and signal name give {"", "p", "s"} behind the root.
  EXPECT_EQ(backend.calls(),
            (std::vector<BackendCall>{
                {"isMessageEndOrphanedOrError", {kBackendRootUri, u"g.end"}},
                {"isLifelineOrphanedOrError", {kBackendRootUri, u"", u"Unnamed", derived}},
                {"isConditionElementOrphanedOrError", {kBackendRootUri, u"ce", u"port", u"ce"}},
                {"isConditionElementOrphanedOrError", {kBackendRootUri, u"", u"p", u"s"}},
            }));
}

// A wrong uuid is an error of the caller and must not look like an orphaned element, so the check
// raises an exception instead of returning true.
TEST_F(SingleCheckTest, ElementOfAnotherClassOrNoElementRaisesBeforeTheBackendIsAsked) {
  Uuid const a = addLifeline(u"A", u"a");
  Uuid const message = addMessage(u"m", a, a);
  // An operand info of a fragment kind that has no guard. It has its own error key, because the
  // element is an operand info, only not one that can carry a condition.
  Uuid const parInfo = infoOf(addOperand(syntax::ParCompositeFragment::metaClass()));
  backend.clear();
  struct Case {
    char const* name;
    std::function<void()> run;
    std::string key;
  };
  std::vector<Case> const cases = {
      {"lifeline_check_of_a_message", [&] { check<syntax::Lifeline>(message); }, "InvalidModelElement"},
      {"message_check_of_a_lifeline", [&] { check<syntax::Message>(a); }, "InvalidModelElement"},
      {"condition_element_check_of_a_lifeline", [&] { check<syntax::ConditionElement>(a); },
       "InvalidModelElement"},
      {"definition_check_of_a_message", [&] { check<syntax::MessageDefinition>(message); },
       "InvalidModelElement"},
      {"alt_check_of_a_par_operand_info", [&] { check<syntax::AltOperandInfo>(parInfo); },
       "OperandTypeDoesNotSupportGuardCondition"},
      {"gate_check_of_nothing", [&] { check<syntax::MessageEnd>(Uuid{{7}}); }, "InvalidModelElement"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::thrownKey(c.run), c.key);
  }
  // Checked once after the loop, so it covers all cases together: none of them reached the
  // backend.
  EXPECT_TRUE(backend.calls().empty());
}

// ---- conditions ---------------------------------------------------------------------------

/// A condition, the backend's answers by condition-element id, the answer expected and the
/// condition elements asked, in order.
struct ConditionCase {
  char const* name;
  // The condition to set up: its text, whether there is a trigger and a constraint, and the ids of
  // their elements. An empty trigger id means a trigger without an element.
  ConditionSpec spec;
  // Written as "true", "false" or "diag:" with a name. An id without an entry is answered as not
  // orphaned, which is why the cases where everything matches leave this empty.
  std::map<ustring, std::string> answers;
  // In the same notation as the answers. "diag:C1" means that the diagnostic given for that
  // element has to come out.
  std::string expected;
  // The order is compared too, and an empty list means that the backend must not be asked at all.
  std::vector<ustring> asked;
};

// GoogleTest prints the parameter of a failing test; with this it shows the name of the case
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, ConditionCase const& c) { return out << c.name; }

class ConditionCheckTest : public OrphanTest {
protected:
  // Call this after the diagram and its condition are set up: it also clears the recorded calls,
  // so that only those of the check remain.
  void answer(std::map<ustring, std::string> const& answers) {
    for (auto const& [id, text] : answers)
      backend.orphanResults[id] = answerFrom(text);
    backend.clear();
  }
};

class DefinitionCheckTest : public ConditionCheckTest, public ::testing::WithParamInterface<ConditionCase> {};

// A trigger element that is orphaned or could not be checked ends the check. If it matches, all
// constraint elements are asked and the first one that does not match gives the result.
TEST_P(DefinitionCheckTest, TriggerElementDecidesAloneOrEveryConstraintElementIsAsked) {
  ConditionCase const& c = GetParam();
  Uuid const a = addLifeline(u"A", u"a");
  Uuid const definition = definitionOf(addMessage(u"m", a, a));
  setDefinitionCondition(definition, c.spec);
  answer(c.answers);

  OrphanCheckResult const result =
      ElementChecker::isElementOrphanedOrError<syntax::MessageDefinition>(*diagram, definition);

  EXPECT_EQ(answerText(result), c.expected);
  EXPECT_EQ(conditionElementsAsked(), c.asked);
  EXPECT_EQ(backend.calls().size(), c.asked.size()); // nothing else is asked
  // A case that expects a diagnostic has to give false here, as does one that expects "false".
  EXPECT_EQ(ElementChecker::isElementOrphaned<syntax::MessageDefinition>(*diagram, definition),
            c.expected == "true");
}

// The name becomes part of the test's name, so it may contain only letters, digits and underscores
// and has to be unique within the suite.
std::string definitionCaseName(::testing::TestParamInfo<ConditionCase> const& param) {
  return param.param.name;
}

// Both the trigger and the constraint exist, even if the id or the list is empty. The case with
// neither of them builds its spec directly.
ConditionSpec definitionSpec(ustring text, ustring trigger, std::vector<ustring> constraint) {
  ConditionSpec spec;
  spec.text = std::move(text);
  spec.trigger = true;
  spec.triggerElement = std::move(trigger);
  spec.constraint = true;
  spec.constraintElements = std::move(constraint);
  return spec;
}

// The case with four constraint elements shows the order: `t` and c0 match, c1 gives a diagnostic,
// c2 is orphaned and c3 gives another diagnostic. All five are asked, and the result is "diag:C1",
// the first that does not match, although c2 is definitely orphaned.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionCheckTest,
    ::testing::Values(
        ConditionCase{"no_text_asks_nothing",
                      definitionSpec(u"", u"t", {u"c0"}),
                      {{u"t", "true"}, {u"c0", "true"}},
                      "false",
                      {}},
        ConditionCase{
            "text_without_any_element_is_not_orphaned", definitionSpec(u"x", u"", {}), {}, "false", {}},
        ConditionCase{"text_without_trigger_or_constraint",
                      ConditionSpec{u"x", false, u"", false, {}},
                      {},
                      "false",
                      {}},
        ConditionCase{"orphaned_trigger_element_decides_alone",
                      definitionSpec(u"x", u"t", {u"c0"}),
                      {{u"t", "true"}, {u"c0", "diag:C0"}},
                      "true",
                      {u"t"}},
        ConditionCase{"unchecked_trigger_element_decides_alone",
                      definitionSpec(u"x", u"t", {u"c0"}),
                      {{u"t", "diag:T"}, {u"c0", "true"}},
                      "diag:T",
                      {u"t"}},
        ConditionCase{"every_constraint_element_is_asked_though_the_first_is_orphaned",
                      definitionSpec(u"x", u"t", {u"c0", u"c1"}),
                      {{u"c0", "true"}, {u"c1", "false"}},
                      "true",
                      {u"t", u"c0", u"c1"}},
        ConditionCase{"first_unchecked_or_orphaned_constraint_element_wins",
                      definitionSpec(u"x", u"t", {u"c0", u"c1", u"c2", u"c3"}),
                      {{u"c1", "diag:C1"}, {u"c2", "true"}, {u"c3", "diag:C3"}},
                      "diag:C1",
                      {u"t", u"c0", u"c1", u"c2", u"c3"}},
        ConditionCase{"trigger_without_element_leaves_the_constraint",
                      definitionSpec(u"x", u"", {u"c0", u"c1"}),
                      {{u"c1", "true"}},
                      "true",
                      {u"c0", u"c1"}},
        ConditionCase{"all_matching_is_not_orphaned",
                      definitionSpec(u"x", u"t", {u"c0", u"c1"}),
                      {},
                      "false",
                      {u"t", u"c0", u"c1"}}),
    definitionCaseName);

/// A kind of operand info that carries a guard: its fragment class and its two checks.
struct GuardKind {
  char const* name;
  // A function and not the class description itself, so the description is fetched when the test
  // runs and not while the parameters are built.
  qf::zero::meta::Class const& (*fragment)();
  // The checks are templates over the info class. Plain function pointers let one test body run
  // all kinds.
  OrphanCheckResult (*check)(core::SequenceDiagram const&, Uuid const&);
  bool (*orphaned)(core::SequenceDiagram const&, Uuid const&);
};

std::ostream& operator<<(std::ostream& out, GuardKind const& kind) { return out << kind.name; }

// Pairs a fragment class with the info class its operands carry. Naming an info class without a
// check does not compile.
template <class Fragment, class Info> GuardKind guardKind(char const* name) {
  return {name, &Fragment::metaClass, &ElementChecker::isElementOrphanedOrError<Info>,
          &ElementChecker::isElementOrphaned<Info>};
}

/// One guard case for each kind of operand info that carries one.
class OperandInfoCheckTest : public ConditionCheckTest,
                             public ::testing::WithParamInterface<std::tuple<ConditionCase, GuardKind>> {};

// Guards differ from message definitions in one point: a text without any condition element counts
// as orphaned here, while a definition with the same gap does not. Without a text neither is
// orphaned.
TEST_P(OperandInfoCheckTest, TextWithoutElementsIsOrphanedAndElementsCombineInOrder) {
  auto const& [c, kind] = GetParam();
  // The operand of the given fragment class brings its own info along, and that info has to be of
  // the class the check was made for.
  Uuid const info = infoOf(addOperand(kind.fragment()));
  setGuard(info, c.spec);
  answer(c.answers);

  EXPECT_EQ(answerText(kind.check(*diagram, info)), c.expected);
  EXPECT_EQ(conditionElementsAsked(), c.asked);
  EXPECT_EQ(backend.calls().size(), c.asked.size());
  EXPECT_EQ(kind.orphaned(*diagram, info), c.expected == "true");
}

std::string guardCaseName(::testing::TestParamInfo<std::tuple<ConditionCase, GuardKind>> const& param) {
  // The kind comes first although it is the second part of the tuple, which gives names such as
  // "alt_no_text_asks_nothing". Without the kind, the three runs of a case would share one name.
  return std::string(std::get<1>(param.param).name) + "_" + std::get<0>(param.param).name;
}

// A guard has no trigger, so those two fields stay off. `constraint` tells a missing constraint
// from one that exists without elements; both count as orphaned if there is a text.
ConditionSpec guardSpec(ustring text, bool constraint, std::vector<ustring> elements) {
  return ConditionSpec{std::move(text), false, u"", constraint, std::move(elements)};
}

// Six cases for each of three kinds make 18 tests, so a kind that combined its answers differently
// would fail by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperandInfoCheckTest,
    ::testing::Combine(
        ::testing::Values(
            ConditionCase{
                "no_text_asks_nothing", guardSpec(u"", true, {u"c0"}), {{u"c0", "true"}}, "false", {}},
            ConditionCase{
                "text_without_constraint_is_orphaned", guardSpec(u"x > 1", false, {}), {}, "true", {}},
            ConditionCase{
                "constraint_without_elements_is_orphaned", guardSpec(u"x > 1", true, {}), {}, "true", {}},
            ConditionCase{"all_matching_is_not_orphaned",
                          guardSpec(u"x > y", true, {u"c0", u"c1"}),
                          {},
                          "false",
                          {u"c0", u"c1"}},
            ConditionCase{"first_orphaned_wins_after_every_element_was_asked",
                          guardSpec(u"x", true, {u"c0", u"c1", u"c2"}),
                          {{u"c1", "true"}, {u"c2", "diag:C2"}},
                          "true",
                          {u"c0", u"c1", u"c2"}},
            ConditionCase{"first_unchecked_wins",
                          guardSpec(u"x", true, {u"c0", u"c1"}),
                          {{u"c0", "diag:C0"}, {u"c1", "true"}},
                          "diag:C0",
                          {u"c0", u"c1"}}),
        ::testing::Values(guardKind<syntax::AltCompositeFragment, syntax::AltOperandInfo>("alt"),
                          guardKind<syntax::OptCompositeFragment, syntax::OptOperandInfo>("opt"),
                          guardKind<syntax::LoopCompositeFragment, syntax::LoopOperandInfo>("loop"))),
    guardCaseName);

// The table tests compare only ids; this one also pins the name path that goes with each id.
TEST_F(ConditionCheckTest, ConditionElementsAreAskedWithTheirNamePaths) {
  Uuid const info = infoOf(addOperand(syntax::AltCompositeFragment::metaClass()));
  setGuard(info, guardSpec(u"c0 > c1", true, {u"c0", u"c1"}));
  backend.clear();
  ElementChecker::isElementOrphanedOrError<syntax::AltOperandInfo>(*diagram, info);
  EXPECT_EQ(backend.calls(),
            (std::vector<BackendCall>{
                {"isConditionElementOrphanedOrError", {kBackendRootUri, u"c0", u"port", u"c0"}},
                {"isConditionElementOrphanedOrError", {kBackendRootUri, u"c1", u"port", u"c1"}},
            }));
}

// The guard is set through the edit operation and not by the fixture, so this covers the way from
// the typed condition to the question put to the backend.
TEST_F(ConditionCheckTest, GuardSetByTheEditOperationIsCheckedByItsConditionElements) {
  Uuid const operand = addOperand(syntax::AltCompositeFragment::metaClass());
  std::vector<core::PotentialBase> candidates;
  // Links the name "x" in the condition text to the backend id "port-x", which becomes the id of
  // the condition element.
  core::PotentialConditionData const data(candidates, u"", {{u"x", u"port-x"}});
  edit([&](Operations& ops) { ops.setOperandCondition(operand, u"x > 1", data); });
  backend.orphanResults[u"port-x"] = true;
  backend.clear();

  EXPECT_TRUE(ElementChecker::isElementOrphaned<syntax::AltOperandInfo>(*diagram, infoOf(operand)));
  // The path has a single segment, so only "x" follows the id. The number in "x > 1" gives no
  // condition element and is not asked about.
  EXPECT_EQ(backend.calls(), (std::vector<BackendCall>{
                                 {"isConditionElementOrphanedOrError", {kBackendRootUri, u"port-x", u"x"}},
                             }));
}

} // namespace
} // namespace sd::orphan_test
