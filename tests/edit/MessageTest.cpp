// Messages and fragment moves: what createMessage builds, gates, the ancestor rule, the
// order of the ends in the chain, and moveFragments' chain orders and collections.
#include "EditFixture.hpp"

#include <map>

namespace sd::edit_test {
namespace {

using Names = std::vector<std::u16string>;

// Drives createMessage and moveFragments through gtest fixtures and reads the results back from
// the syntax and view models. SetUp builds a small diagram on top of EditTest, and
// MoveFragmentsTest extends the two lifelines made here by three root messages and a nested alt.
// Changes meant to succeed go through edit or the add helpers, and their order is checked as the
// list of fragment names in an operand's chain. Expected refusals go through expectCommandError,
// or through expectFrameworkError for containment cycles. The fixtures keep uuids between steps
// and look the elements up again for each check.
class MessageTest : public EditTest {
protected:
  void SetUp() override {
    a = addLifeline(u"A");
    // The nil parent makes B a top-level lifeline next to A. Neither is the other's ancestor, so
    // messages between them pass the ancestor rule tested below.
    b = addLifeline(u"B", nil, a);
  }
  Uuid a, b;
};

TEST_F(MessageTest, BuildsEndsMessageDefinitionBackendElementsAndThreeTwins) {
  std::size_t const syntaxBefore = syntaxModel()->size();
  std::size_t const viewBefore = viewModel()->size();
  Uuid const m = edit([&](Operations* ops) {
    return ops->createMessage(u"call", u"be/call", u"send", u"be/send", a, u"receive", u"be/receive", b, nil,
                              rootOperand().getUuid());
  });

  auto const message = syntaxElement<syntax::Message>(m);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->getName(), u"call");
  ASSERT_EQ(message->getBackendElements().size(), 1u);
  EXPECT_EQ(message->getBackendElements()[0]->getElementID(), u"be/call");
  EXPECT_TRUE(rootOperand()->getMessages().contains(message));

  auto const start = qf::zero::element_cast<syntax::MessageEvent>(message->getStart());
  auto const end = qf::zero::element_cast<syntax::MessageEvent>(message->getEnd());
  ASSERT_TRUE(start);
  ASSERT_TRUE(end);
  EXPECT_EQ(start->getName(), u"send");
  EXPECT_EQ(end->getName(), u"receive");
  EXPECT_EQ(start->getCoveredLifeline().getUuid(), a);
  EXPECT_EQ(end->getCoveredLifeline().getUuid(), b);
  EXPECT_EQ(start->getBackendElements()[0]->getElementID(), u"be/send");
  EXPECT_EQ(end->getBackendElements()[0]->getElementID(), u"be/receive");
  EXPECT_EQ(start->getParent(), rootOperand());
  // Two separate structures record the message: the operand's messages hold the message itself,
  // and the operand's fragment chain holds its two ends, start before end.
  EXPECT_EQ(fragmentsOf(rootOperand()), (Names{u"send", u"receive"}));

  auto const definition = message->getDefinition();
  ASSERT_TRUE(definition);
  EXPECT_EQ(definition->getDefinitionType(), syntax::MessageType::SignalTriggered);
  // createMessage takes no type argument, so a new message gets SignalTriggered with no trigger,
  // constraint or condition. The number is checked as well, which pins the enumerator's value and
  // not only its name.
  EXPECT_EQ(static_cast<int>(definition->getDefinitionType()), 1);
  EXPECT_FALSE(definition->hasTrigger());
  EXPECT_FALSE(definition->hasConstraint());
  EXPECT_FALSE(definition->hasCondition());

  // Ends, message, definition and three backend elements; three twins and nothing else.
  EXPECT_EQ(syntaxModel()->size(), syntaxBefore + 7);
  EXPECT_EQ(viewModel()->size(), viewBefore + 3);
  for (Uuid const& uuid : {start.getUuid(), end.getUuid(), m}) {
    ASSERT_TRUE(twinOf(uuid));
    EXPECT_EQ(&twinOf(uuid)->metaClass(), &view::ViewElement::metaClass());
    EXPECT_EQ(twinOf(uuid)->getSyntaxElement(), boost::optional<Uuid>(uuid));
  }
  EXPECT_FALSE(twinOf(definition.getUuid()));
  EXPECT_FALSE(twinOf(message->getBackendElements()[0].getUuid()));
}

TEST_F(MessageTest, SelfMessageHasTwoEventsOnTheLifelineInOrder) {
  Uuid const m = addMessage(u"self", a, a);
  auto const message = syntaxElement<syntax::Message>(m);
  auto const start = qf::zero::element_cast<syntax::MessageEvent>(message->getStart());
  auto const end = qf::zero::element_cast<syntax::MessageEvent>(message->getEnd());
  ASSERT_TRUE(start && end);
  EXPECT_EQ(start->getCoveredLifeline().getUuid(), a);
  EXPECT_EQ(end->getCoveredLifeline().getUuid(), a);
  EXPECT_EQ(start->getNext(), end);
}

// The flags say which ends lie on a lifeline; an end with false is given the nil uuid. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores and must be
// unique.
struct GateCase {
  char const* name;
  bool startOnLifeline;
  bool endOnLifeline;
};

class GateTest : public MessageTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, NilLifelineMakesAFormalGate) {
  Uuid const m = addMessage(u"m", GetParam().startOnLifeline ? a : nil, GetParam().endOnLifeline ? b : nil);
  auto const message = syntaxElement<syntax::Message>(m);
  // Both ends go through the same checks, each paired with the flag that chose its lifeline. For
  // start_at_gate that is (start, false) and (end, true), so the start must be a FormalGate and
  // the end a MessageEvent.
  for (auto const& [end, onLifeline] : {std::pair{message->getStart(), GetParam().startOnLifeline},
                                        std::pair{message->getEnd(), GetParam().endOnLifeline}}) {
    ASSERT_TRUE(end);
    EXPECT_EQ(&end->metaClass(), onLifeline ? &syntax::MessageEvent::metaClass() : &syntax::FormalGate::metaClass());
    EXPECT_EQ(end->getBackendElements().size(), 1u);
    EXPECT_TRUE(twinOf(end.getUuid()));
  }
  EXPECT_EQ(fragmentsOf(rootOperand()), (Names{u"ms", u"me"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, GateTest,
                         ::testing::Values(GateCase{"start_at_gate", false, true}, GateCase{"end_at_gate", true, false},
                                           GateCase{"both_at_gates", false, false}),
                         [](auto const& p) { return std::string(p.param.name); });

// Car > Engine > Starter, Car > Wheel, and Bus at the top level.
class AncestorTest : public EditTest, public ::testing::WithParamInterface<std::tuple<char const*, char const*, bool>> {
protected:
  // Parents are made before their children, because made[u"Car"] on a missing key would insert a
  // default uuid and pass that on as the parent without any error.
  void SetUp() override {
    made[u"Car"] = addLifeline(u"Car");
    made[u"Bus"] = addLifeline(u"Bus");
    made[u"Engine"] = addLifeline(u"Engine", made[u"Car"]);
    made[u"Wheel"] = addLifeline(u"Wheel", made[u"Car"]);
    made[u"Starter"] = addLifeline(u"Starter", made[u"Engine"]);
  }
  // Widens the name unit by unit, which is right for ASCII names only. at() throws on a name that
  // SetUp did not make, so a misspelt parameter fails and does not turn into a default uuid.
  Uuid lifeline(char const* name) { return made.at(std::u16string(name, name + std::char_traits<char>::length(name))); }
  std::map<std::u16string, Uuid> made;
};

TEST_P(AncestorTest, MessageBetweenAncestorAndDescendantIsRefused) {
  auto const [from, to, refused] = GetParam();
  Uuid const start = lifeline(from);
  Uuid const end = lifeline(to);
  if (refused) {
    // Refused before the operand is looked up: a bad operand does not change the answer.
    for (Uuid const& operand : {rootOperand().getUuid(), Uuid{{2}}})
      expectCommandError(
          [&](Operations* ops) { ops->createMessage(u"m", u"m", u"s", u"s", start, u"e", u"e", end, nil, operand); },
          "DirectMessageBetweenAncestorAndDescendant");
  } else {
    EXPECT_TRUE(syntaxElement<syntax::Message>(addMessage(u"m", start, end)));
  }
}

// The refused pairs run in both directions and across two levels (Car and Starter). The allowed
// ones are siblings, a lifeline and its sibling's child, lifelines of different trees, and a
// lifeline with itself, which is not its own ancestor.
INSTANTIATE_TEST_SUITE_P(
    Pairs, AncestorTest,
    ::testing::Values(std::make_tuple("Car", "Engine", true), std::make_tuple("Engine", "Car", true),
                      std::make_tuple("Car", "Starter", true), std::make_tuple("Starter", "Car", true),
                      std::make_tuple("Engine", "Starter", true), std::make_tuple("Engine", "Wheel", false),
                      std::make_tuple("Wheel", "Starter", false), std::make_tuple("Starter", "Bus", false),
                      std::make_tuple("Starter", "Starter", false)),
    [](auto const& p) { return std::string(std::get<0>(p.param)) + "_to_" + std::get<1>(p.param); });

TEST_F(MessageTest, NonLifelineUuidIsNoAncestorButAnInvalidElement) {
  Uuid const child = addLifeline(u"Child", a);
  Uuid const operand = rootOperand().getUuid();
  // An operand uuid as start lifeline: no ancestor test, the start end cannot be made.
  expectCommandError(
      [&](Operations* ops) { ops->createMessage(u"m", u"m", u"s", u"s", operand, u"e", u"e", child, nil, operand); },
      "InvalidModelElement");
  // View lifeline uuids are not syntax lifelines either.
  expectCommandError(
      [&](Operations* ops) { ops->createMessage(u"m", u"m", u"s", u"s", viewOf(a), u"e", u"e", child, nil, operand); },
      "InvalidModelElement");
  expectCommandError(
      [&](Operations* ops) { ops->createMessage(u"m", u"m", u"s", u"s", a, u"e", u"e", Uuid{{8}}, nil, operand); },
      "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->createMessage(u"m", u"m", u"s", u"s", a, u"e", u"e", b, nil, a); },
                     "InvalidModelElement");
  // An anchor that names no fragment is refused before either end exists.
  expectCommandError([&](Operations* ops) { ops->createMessage(u"m", u"m", u"s", u"s", a, u"e", u"e", b, a, operand); },
                     "InvalidModelElement");
}

TEST_F(MessageTest, NilAnchorPutsNewEndsFirstAndAnAnchorAfterIt) {
  // Each nil anchor inserts at the front, so the later message comes first: after "one" the chain
  // is ones, onee, and "two" goes ahead of both.
  addMessage(u"one", a, b);
  addMessage(u"two", b, a);
  EXPECT_EQ(fragmentsOf(rootOperand()), (Names{u"twos", u"twoe", u"ones", u"onee"}));

  // x goes to the front and its end then serves as the anchor, so three's ends land between xe and
  // twos, start before end.
  Uuid const anchor = syntaxElement<syntax::Message>(addMessage(u"x", a, a))->getEnd().getUuid();
  Uuid const three = addMessage(u"three", a, b, anchor);
  EXPECT_EQ(fragmentsOf(rootOperand()),
            (Names{u"xs", u"xe", u"threes", u"threee", u"twos", u"twoe", u"ones", u"onee"}));
  (void)three;
}

TEST_F(MessageTest, MessageInANestedOperand) {
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
  Uuid const first = addOperand(alt);
  Uuid const second = addOperand(alt, first);
  Uuid const m = addMessage(u"m", a, nil, nil, second);

  EXPECT_EQ(fragmentsOf(second), (Names{u"ms", u"me"}));
  EXPECT_TRUE(fragmentsOf(first).empty());
  EXPECT_EQ(fragmentsOf(rootOperand()), Names{u"alt"});
  EXPECT_TRUE(syntaxElement<syntax::Operand>(second)->getMessages().contains(syntaxElement(m)));
}

// ---- moveFragments -----------------------------------------------------------------------

// Root operand: messages p, q, r (ends ps pe qs qe rs re) and an alt "alt" with two
// operands, the first holding message n (ns ne).
class MoveFragmentsTest : public MessageTest {
protected:
  // The base SetUp must run first, as it creates a and b. The messages are added in reverse
  // because each goes to the front: r gives rs re, q gives qs qe rs re, and p completes the order.
  // alt is anchored at re, so it must come after r.
  void SetUp() override {
    MessageTest::SetUp();
    r = addMessage(u"r", a, b);
    q = addMessage(u"q", a, b);
    p = addMessage(u"p", a, b);
    alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass(), nil, endOf(r));
    first = addOperand(alt);
    second = addOperand(alt, first);
    n = addMessage(u"n", b, a, nil, first);
    // A fatal failure here keeps the test body from running, so every test can rely on this exact
    // order.
    ASSERT_EQ(fragmentsOf(rootOperand()), (Names{u"ps", u"pe", u"qs", u"qe", u"rs", u"re", u"alt"}));
  }
  Uuid startOf(Uuid const& message) const { return syntaxElement<syntax::Message>(message)->getStart().getUuid(); }
  Uuid endOf(Uuid const& message) const { return syntaxElement<syntax::Message>(message)->getEnd().getUuid(); }
  Uuid root() const { return rootOperand().getUuid(); }
  // The head is a marker ahead of the fragments: fragmentsOf does not list it, an empty operand
  // has one too, and createMessage accepts it as the anchor for the front of the chain.
  Uuid headOf(Uuid const& operand) const {
    return syntaxElement<syntax::Operand>(operand)->getHeadFragment().getUuid();
  }
  // The tail closes the chain and is likewise missing from fragmentsOf. Nothing may follow it, so
  // it is refused as an anchor as well as in a list.
  Uuid tailOf(Uuid const& operand) const {
    return syntaxElement<syntax::Operand>(operand)->getTailFragment().getUuid();
  }
  void move(std::vector<Uuid> const& list, Uuid const& anchor, Uuid const& operand) {
    edit([&](Operations* ops) { ops->moveFragments(list, anchor, operand); });
  }

  Uuid p, q, r, n, alt, first, second;
};

TEST_F(MoveFragmentsTest, ListFollowsTheAnchorInListOrder) {
  // Taking out re, ps and alt leaves pe qs qe rs; the three then go in behind qs in list order and
  // not in their old order. re ends up ahead of rs, so a move does not keep a message's start
  // before its end.
  move({endOf(r), startOf(p), alt}, startOf(q), root());
  EXPECT_EQ(fragmentsOf(root()), (Names{u"pe", u"qs", u"re", u"ps", u"alt", u"qe", u"rs"}));
  move({startOf(q), endOf(p)}, nil, root());
  EXPECT_EQ(fragmentsOf(root()), (Names{u"qs", u"pe", u"re", u"ps", u"alt", u"qe", u"rs"}));
  // Within one operand no collection changes.
  EXPECT_EQ(rootOperand()->getMessages().size(), 3u);
  EXPECT_EQ(rootOperand()->getCompositeFragments().size(), 1u);
}

TEST_F(MoveFragmentsTest, BothEndsOfAMessageBringItOnceIntoTheTargetOperand) {
  move({startOf(p), endOf(p)}, nil, second);
  auto const target = syntaxElement<syntax::Operand>(second);
  auto const message = syntaxElement<syntax::Message>(p);
  EXPECT_EQ(fragmentsOf(second), (Names{u"ps", u"pe"}));
  EXPECT_EQ(target->getMessages().size(), 1u);
  EXPECT_TRUE(target->getMessages().contains(message));
  EXPECT_FALSE(rootOperand()->getMessages().contains(message)); // a message has one container
  EXPECT_EQ(syntaxElement<syntax::Fragment>(startOf(p))->getParent().getUuid(), second);
}

TEST_F(MoveFragmentsTest, OneEndBringsItsMessageAlong) {
  // n's start stays behind in first, so a message can belong to one operand while one of its ends
  // lies in the chain of another.
  move({endOf(n)}, nil, root());
  EXPECT_TRUE(rootOperand()->getMessages().contains(syntaxElement(n)));
  EXPECT_EQ(fragmentsOf(first), Names{u"ns"});
  EXPECT_EQ(fragmentsOf(root()).front(), u"ne");
}

TEST_F(MoveFragmentsTest, CompositeFragmentJoinsTheTargetOperand) {
  Uuid const loop = addFragment(u"loop", syntax::LoopCompositeFragment::metaClass());
  move({loop}, startOf(n), first);
  EXPECT_EQ(fragmentsOf(first), (Names{u"ns", u"loop", u"ne"}));
  EXPECT_TRUE(syntaxElement<syntax::Operand>(first)->getCompositeFragments().contains(syntaxElement(loop)));
  EXPECT_FALSE(rootOperand()->getCompositeFragments().contains(syntaxElement(loop)));
}

TEST_F(MoveFragmentsTest, FailuresLeaveTheModelsAsTheyWere) {
  Uuid const bogus{{6}};
  // A bad uuid in the middle is refused before the entries behind it move.
  expectCommandError(
      [&](Operations* ops) {
        ops->moveFragments({endOf(r), bogus, startOf(p)}, nil, second);
      },
      "InvalidModelElement");
  // a names a real element, but a lifeline and not a fragment, so a lookup that tested only for
  // existence would let it through.
  expectCommandError([&](Operations* ops) { ops->moveFragments({endOf(r), a}, nil, second); }, "InvalidModelElement");
  // The operand and the anchor are looked up even for an empty list.
  expectCommandError([&](Operations* ops) { ops->moveFragments({}, nil, bogus); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->moveFragments({}, bogus, root()); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->moveFragments({}, nil, alt); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->moveFragments({startOf(p)}, second, root()); }, "InvalidModelElement");
}

// What would leave a chain without an end, a fragment in no chain or a chain that no head
// reaches is refused before anything moves, with view sync off and on (the layout walks the
// chains).
TEST_F(MoveFragmentsTest, RefusesListsAndAnchorsThatWouldBreakAChain) {
  struct Case {
    char const* name;
    std::vector<Uuid> list;
    Uuid anchor;
    Uuid operand;
  };
  Uuid const rootFragment = interaction()->getRootFragment().getUuid();
  // The uuids are read once, up front. A refused move changes nothing, so all cases run against
  // the same chains, in both sync modes, without a new setup.
  std::vector<Case> const cases = {
      {"a head in the list", {headOf(root())}, nil, second},
      {"the target's own head in the list", {startOf(p), headOf(second)}, nil, second},
      {"a tail in the list", {tailOf(first)}, nil, root()},
      {"the target's own tail in the list", {tailOf(root())}, startOf(q), root()},
      {"the anchor among the moved", {startOf(p), endOf(p)}, endOf(p), root()},
      {"the anchor in another operand's chain", {startOf(p)}, startOf(n), root()},
      {"another operand's head as anchor", {startOf(p)}, headOf(first), root()},
      {"the target's tail as anchor", {startOf(p)}, tailOf(root()), root()},
      {"the root fragment as anchor", {startOf(p)}, rootFragment, root()},
      {"a uuid twice", {startOf(p), startOf(q), startOf(p)}, nil, second},
  };
  for (bool const sync : {false, true}) {
    edit([&](Operations* ops) { ops->keepViewInSync(sync); });
    for (Case const& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (sync ? ", view sync on" : ", view sync off"));
      expectCommandError([&](Operations* ops) { ops->moveFragments(c.list, c.anchor, c.operand); },
                         "InvalidModelElement");
    }
  }
}

// A composite fragment moved into one of its own operands, directly or many levels down,
// is refused by the framework.
TEST_F(MoveFragmentsTest, CompositeMovedIntoItsOwnOperandIsAContainmentCycle) {
  // alt contains first, so putting alt into first would make it its own ancestor. startOf(n) is a
  // valid anchor there, which leaves the cycle as the only reason to refuse.
  expectFrameworkError([&](Operations* ops) { ops->moveFragments({alt}, startOf(n), first); }, "ContainmentCycle");
  expectFrameworkError(
      [&](Operations* ops) {
        ops->moveFragments({startOf(p), alt}, nil, second);
      },
      "ContainmentCycle");
  Uuid innermost = second;
  edit([&](Operations* ops) {
    // Each round puts an opt fragment into the current operand and an operand into that fragment,
    // then goes on from the new operand. After 40 rounds innermost lies 80 containment steps below
    // second, so the cycle test must follow the containers all the way up.
    for (int level = 0; level < 40; ++level)
      innermost = ops->createOperand(
          nil, ops->createCompositeFragment(u"opt", syntax::OptCompositeFragment::metaClass(), nil, innermost));
  });
  expectFrameworkError([&](Operations* ops) { ops->moveFragments({alt}, nil, innermost); }, "ContainmentCycle");
  // Moving an inner fragment out of the nesting is fine.
  Uuid const inner = syntaxElement<syntax::Operand>(innermost)->getParent().getUuid();
  // inner is the last opt fragment made. Its new container, the root operand, does not lie inside
  // it, so there is no cycle and it moves to the front.
  move({inner}, nil, root());
  EXPECT_EQ(fragmentsOf(root()).front(), u"opt");
}

// The anchor of new ends and new fragments must lie in the target operand's chain and not be
// its tail; nothing is created otherwise.
TEST_F(MoveFragmentsTest, CreateRefusesAnchorsOutsideTheOperandsChain) {
  Uuid const rootFragment = interaction()->getRootFragment().getUuid();
  // Four ways to miss: the chain's own tail, the root fragment, a fragment of another operand, and
  // another operand's head. Each is tried with both create operations.
  for (Uuid const& anchor : {tailOf(root()), rootFragment, startOf(n), headOf(first)}) {
    expectCommandError(
        [&](Operations* ops) { ops->createMessage(u"m", u"m", u"s", u"s", a, u"e", u"e", b, anchor, root()); },
        "InvalidModelElement");
    expectCommandError(
        [&](Operations* ops) {
          // The operation takes the anchor before the operand, while the fixture's addFragment
          // takes the operand first.
          ops->createCompositeFragment(u"f", syntax::OptCompositeFragment::metaClass(), anchor, root());
        },
        "InvalidModelElement");
  }
  // The head and any fragment of the operand's own chain are anchors.
  addMessage(u"x", a, b, headOf(first), first);
  // f is anchored at ne, the last fragment of first. That is allowed because only the tail itself
  // is refused: the new fragment lands between ne and the tail.
  addFragment(u"f", syntax::OptCompositeFragment::metaClass(), first, endOf(n));
  EXPECT_EQ(fragmentsOf(first), (Names{u"xs", u"xe", u"ns", u"ne", u"f"}));
}

TEST_F(MoveFragmentsTest, EmptyListMovesNothing) {
  // Anchor and operand are valid here, so the empty list is accepted; with a bad uuid for either,
  // such a call is refused although nothing would move.
  move({}, startOf(q), root());
  EXPECT_EQ(fragmentsOf(root()), (Names{u"ps", u"pe", u"qs", u"qe", u"rs", u"re", u"alt"}));
}

} // namespace
} // namespace sd::edit_test
