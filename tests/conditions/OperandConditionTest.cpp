// Operand guards: alt, opt and loop operand infos store a parsed or orphaned constraint and
// the text; every other operand-info kind is refused, an operand without info is left alone.
#include "ConditionFixture.hpp"

namespace sd::conditions_test {
namespace {

using qf::zero::meta::Class;

// Guards in this file that use other names, such as αβ, rely on those names being absent here.
Ports const ports = {{u"x", u"id-x"}, {u"p1", u"id-p1"}};

// Taking the address needs metaClass() to return a reference to an object that outlives the call.
template <class T> Class const* classOf() { return &T::metaClass(); }

struct GuardedKind {
  char const* name;
  // A function is stored instead of the class pointer, so metaClass() runs when a test calls
  // kind() and not while the parameter list is being built.
  Class const* (*kind)();
};

class OperandConditionTest : public ConditionTest {
protected:
  // Guards are matched with the port map alone. The empty candidate list does not stop p1.sig from
  // being built as an element.
  PotentialConditionData const data = conditionData({}, ports);

  void setGuard(Uuid const& operand, std::u16string const& text) {
    edit([&](Operations& ops) { ops.setOperandCondition(operand, text, data); });
  }
};

class GuardedOperandTest : public OperandConditionTest, public ::testing::WithParamInterface<GuardedKind> {
protected:
  // This initializer edits the diagram, so the base fixture must have built it in its constructor;
  // setup done in SetUp() would come too late. GetParam() can already be used at this point.
  Uuid const operand = addOperand(*GetParam().kind());
};

// The rows run on one operand, so each guard also replaces the one before it. Empty text counts as
// parsed and leaves no element, "[]", whereas text that fails to parse leaves one empty element,
// "[<empty>]".
TEST_P(GuardedOperandTest, GuardIsParsedAgainstTheKnownNames) {
  struct Row {
    std::u16string text;
    std::string expected;
  };
  std::vector<Row> const rows = {
      {u"x > 1", "«x > 1» «// > 1» [x@id-x] | «x > 1»"},
      {u"p1.sig > 5 && x.a.b == 1", "«p1.sig > 5 && x.a.b == 1» «// > 5 && // == 1» [p1.sig@id-p1, x.a.b@id-x] | "
                                    "«p1.sig > 5 && x.a.b == 1»"},
      // parsed, but naming no known port: a constraint without elements
      {u"1 < 2", "«1 < 2» «1 < 2» [] | «1 < 2»"},
      {u"", "«» «» [] | «»"},
      // does not parse: the orphaned constraint
      {u"x ≤ 1", "«x ≤ 1» «x ≤ 1» [<empty>] | «x ≤ 1»"},
      {u"αβ > p1.x", "«αβ > p1.x» «αβ > p1.x» [<empty>] | «αβ > p1.x»"},
  };
  for (Row const& row : rows) {
    setGuard(operand, row.text);
    EXPECT_EQ(describeGuard(operand), row.expected) << "guard " << quoted(row.text);
    // The one top-level element is the interaction. A replaced constraint that was unlinked but
    // not destroyed could raise this count.
    EXPECT_EQ(topLevelCount(), 1u);
  }
}

TEST_P(GuardedOperandTest, ANewGuardDestroysTheOldConstraint) {
  setGuard(operand, u"p1.s > 1");
  // This size includes three elements for the guard: the constraint, one condition element and its
  // backend element. The later sizes are measured against it.
  std::size_t const sizeWithOne = syntaxModel()->size();
  // The old uuids must be read before the next setGuard, because afterwards the info leads to the
  // new constraint.
  Uuid const oldConstraint = getter().get<Getter::OperandInfoConstraint>(infoOf(operand));
  std::vector<Uuid> const oldElements = getter().get<Getter::ConditionConstraintElements>(oldConstraint);
  ASSERT_EQ(oldElements.size(), 1u);

  setGuard(operand, u"x == p1.t");
  EXPECT_FALSE(exists(oldConstraint));
  EXPECT_FALSE(exists(oldElements[0]));
  EXPECT_EQ(describeGuard(operand), "«x == p1.t» «// == //» [x@id-x, p1.t@id-p1] | «x == p1.t»");
  EXPECT_EQ(syntaxModel()->size(), sizeWithOne + 2) << "one more condition element with its backend element";

  setGuard(operand, u"x ≤ 1");
  EXPECT_EQ(describeGuard(operand), "«x ≤ 1» «x ≤ 1» [<empty>] | «x ≤ 1»");
  // The orphaned form takes two elements, the constraint and its empty condition element, against
  // three for the first guard, hence minus one.
  EXPECT_EQ(syntaxModel()->size(), sizeWithOne - 1) << "one empty condition element, no backend element";
}

TEST_P(GuardedOperandTest, UuidsThatNameNoOperandAreRefused) {
  // A guard is set first so that the info has a constraint whose uuid can be tried below, and so
  // that a refused call has something it could damage.
  setGuard(operand, u"x > 1");
  Uuid const info = infoOf(operand);
  Uuid const twin = rootDiagram()->getViewElements().find(operand).getUuid();
  // A nil twin would merely repeat the nil case in the list below.
  ASSERT_FALSE(twin.is_nil());
  for (Uuid const& uuid : {nil, info, getter().get<Getter::OperandInfoConstraint>(info), twin})
    expectCommandError([&](Operations& ops) { ops.setOperandCondition(uuid, u"x > 2", data); }, "InvalidModelElement");
}

// The last argument turns each kind's name into the test name suffix, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, GuardedOperandTest,
                         ::testing::Values(GuardedKind{"alt", classOf<syntax::AltCompositeFragment>},
                                           GuardedKind{"opt", classOf<syntax::OptCompositeFragment>},
                                           GuardedKind{"loop", classOf<syntax::LoopCompositeFragment>}),
                         [](auto const& row) { return std::string(row.param.name); });

TEST_F(OperandConditionTest, GuardsOfTwoAltOperandsAreTheirOwn) {
  Uuid const first = addOperand(syntax::AltCompositeFragment::metaClass());
  Uuid const fragment = element<syntax::Operand>(first)->getParent().getUuid();
  // The second operand goes into the same fragment, found as the parent of the first, so both
  // guards live under one alt.
  Uuid const second = run([&](Operations& ops) { return ops.createOperand(first, fragment); });

  // Both guards are set before either is read, so a write that reached the wrong operand would
  // show in one of the two descriptions.
  setGuard(second, u"x > 1");
  setGuard(first, u"p1 < 0");
  EXPECT_EQ(describeGuard(first), "«p1 < 0» «// < 0» [p1@id-p1] | «p1 < 0»");
  EXPECT_EQ(describeGuard(second), "«x > 1» «// > 1» [x@id-x] | «x > 1»");
}

// Every operand-info kind without a guard, with a text that would parse and one that would not.
TEST_F(OperandConditionTest, OtherOperandInfoKindsAreRefusedUnchanged) {
  std::vector<GuardedKind> const kinds = {
      {"seq", classOf<syntax::SeqCompositeFragment>},           {"break", classOf<syntax::BreakCompositeFragment>},
      {"par", classOf<syntax::ParCompositeFragment>},           {"strict", classOf<syntax::StrictCompositeFragment>},
      {"critical", classOf<syntax::CriticalCompositeFragment>}, {"neg", classOf<syntax::NegCompositeFragment>},
      {"assert", classOf<syntax::AssertCompositeFragment>},     {"ignore", classOf<syntax::IgnoreCompositeFragment>},
      {"consider", classOf<syntax::ConsiderCompositeFragment>}, {"root", classOf<syntax::RootCompositeFragment>},
  };
  // The diagram's own root operand is tried as well as an operand in a newly created fragment of
  // the root kind.
  std::vector<std::pair<std::string, Uuid>> operands = {{"the root operand", rootOperand().getUuid()}};
  for (GuardedKind const& kind : kinds)
    operands.emplace_back(kind.name, addOperand(*kind.kind()));
  for (auto const& [name, operand] : operands)
    for (std::u16string const& text : {std::u16string(u"x > 1"), std::u16string(u"x ≤ 1")}) {
      SCOPED_TRACE(name + " " + quoted(text));
      // The operand is copied into the lambda under a new name because C++17 does not let a lambda
      // capture a structured binding. Both texts must give the same key, so the refusal does not
      // depend on whether the text parses.
      expectCommandError([&, o = operand](Operations& ops) { ops.setOperandCondition(o, text, data); },
                         "OperandTypeDoesNotSupportGuardCondition");
    }
}

TEST_F(OperandConditionTest, OperandWithoutInfoIsLeftAsItIs) {
  Uuid const operand = addOperand(syntax::InteractionReference::metaClass());
  // This precondition separates the case from the refused kinds: those have an info that takes no
  // guard, while here there is no info at all.
  ASSERT_TRUE(infoOf(operand).is_nil());
  // The edits below succeed and raise change levels even though nothing else changes, so those
  // lines are dropped before comparing.
  std::string const before = withoutChangeLevels(dumpBoth());
  for (std::u16string const& text : {std::u16string(u"x > 1"), std::u16string(u"x ≤ 1")}) {
    edit([&](Operations& ops) { ops.setOperandCondition(operand, text, data); });
    EXPECT_EQ(withoutChangeLevels(dumpBoth()), before) << "guard " << quoted(text);
  }
}

} // namespace
} // namespace sd::conditions_test
