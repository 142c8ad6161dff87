// Lifeline edits: the chain of view lifelines after adds and moves, the duplicate
// backend id, reparenting, renaming and backend ids.
#include "EditFixture.hpp"

#include <foundation/core/diag/terminate.hpp>

#include <map>

namespace sd::edit_test {
namespace {

namespace diag = foundation::core::diag;
using Names = std::vector<std::u16string>;

class LifelineTest : public EditTest {};

TEST_F(LifelineTest, FirstLifelineStandsAloneWithItsBackendElementAndTwin) {
  // Calls the operation directly because the backend id differs from the name here; the
  // addLifeline helper uses the name as the backend id.
  Uuid const a = edit([](Operations* ops) { return ops->addLifeline(u"A", u"backend/a", nil, nil); });

  auto const lifeline = syntaxElement<syntax::Lifeline>(a);
  ASSERT_TRUE(lifeline);
  EXPECT_EQ(lifeline->getName(), u"A");
  EXPECT_TRUE(interaction()->getOwnedLifelines().contains(lifeline));
  ASSERT_EQ(lifeline->getBackendElements().size(), 1u);
  EXPECT_EQ(lifeline->getBackendElements()[0]->getElementID(), u"backend/a");

  auto const twin = qf::zero::element_cast<view::Lifeline>(twinOf(a));
  ASSERT_TRUE(twin);
  // The view side refers to its syntax element by uuid, held in an optional, so a view lifeline
  // can also exist without one.
  EXPECT_EQ(twin->getSyntaxElement(), boost::optional<Uuid>(a));
  EXPECT_FALSE(twin->hasPrevious());
  EXPECT_FALSE(twin->hasNext());
  EXPECT_EQ(rootDiagram()->getViewElements().size(), 1u);
}

// Each step adds a lifeline after the named one ("" for a nil sibling).
struct AddCase {
  char const* name;
  // Pairs of new name and predecessor. A predecessor has to be made by an earlier step, because
  // the test looks it up with map::at, which throws for a missing name.
  std::vector<std::pair<std::u16string, std::u16string>> steps;
  Names chain;
};

class AddLifelineOrderTest : public EditTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddLifelineOrderTest, PlacesTheViewLifelineInTheChain) {
  std::map<std::u16string, Uuid> made;
  for (auto const& [name, after] : GetParam().steps)
    made[name] = addLifeline(name, nil, after.empty() ? nil : made.at(after));
  // The map is sorted, so this starts from A wherever it stands. In the first case A is the last
  // of C, B, A and the full chain is still expected, so chainOf has to find the head before it
  // lists names.
  EXPECT_EQ(chainOf(made.begin()->second), GetParam().chain);
}

// The last case, traced: A; then B, A; then B, A, C, since C goes behind A; and D with a nil
// sibling lands in front, giving D, B, A, C.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddLifelineOrderTest,
    ::testing::Values(AddCase{"nil_sibling_goes_first", {{u"A", u""}, {u"B", u""}, {u"C", u""}}, {u"C", u"B", u"A"}},
                      AddCase{"after_the_last", {{u"A", u""}, {u"B", u"A"}, {u"C", u"B"}}, {u"A", u"B", u"C"}},
                      AddCase{"after_a_middle_one", {{u"A", u""}, {u"B", u"A"}, {u"C", u"A"}}, {u"A", u"C", u"B"}},
                      AddCase{"nil_sibling_after_reorders",
                              {{u"A", u""}, {u"B", u""}, {u"C", u"A"}, {u"D", u""}},
                              {u"D", u"B", u"A", u"C"}}),
    [](auto const& p) { return std::string(p.param.name); });

TEST_F(LifelineTest, ChildrenFormTheirOwnChain) {
  Uuid const a = addLifeline(u"A");
  // The helper takes the parent and the sibling as syntax uuids, whereas Operations::addLifeline
  // wants those of the view lifelines. B gives the top level a chain of two, so a link leaking
  // between the rows would show up.
  Uuid const b = addLifeline(u"B", nil, a);
  Uuid const x = addLifeline(u"X", a);
  EXPECT_EQ(chainOf(x), Names{u"X"});
  // Without a sibling Y goes before X, the head of the children's chain, and not before A. Z then
  // goes behind X, which makes Y, X, Z.
  Uuid const y = addLifeline(u"Y", a);
  Uuid const z = addLifeline(u"Z", a, x);

  EXPECT_EQ(chainOf(a), (Names{u"A", u"B"}));
  EXPECT_EQ(chainOf(y), (Names{u"Y", u"X", u"Z"}));
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(y)->getParent().getUuid(), a);
  // The derived name is the path of names from the top-level lifeline down, joined by slashes.
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(z)->getDerivedName(), u"A/Z");
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(a)->getChildren().size(), 3u);
  // The interaction owns the top-level lifelines only; a child is reached through its parent's
  // children.
  EXPECT_FALSE(interaction()->getOwnedLifelines().contains(syntaxElement<syntax::Lifeline>(x)));
  (void)b;
}

// Where the first and the second lifeline with one backend id go.
struct DuplicateCase {
  char const* name;
  bool firstUnderCar;
  // The second lifeline goes under Other, itself a child of Car, so when both flags are set the
  // two parents differ and sit at different depths.
  bool secondUnderCar;
};

class DuplicateLifelineTest : public EditTest, public ::testing::WithParamInterface<DuplicateCase> {};

// The second lifeline has another name, Motor, so the backend id alone causes the refusal. The
// error carries the derived name of the lifeline that already holds the id, such as Car/Engine,
// which means the search has to reach nested lifelines as well.
TEST_P(DuplicateLifelineTest, SecondLifelineForOneBackendIdIsRefused) {
  Uuid const car = addLifeline(u"Car");
  Uuid const other = addLifeline(u"Other", car);
  Uuid const first = edit([&](Operations* ops) {
    return ops->addLifeline(u"Engine", u"backend/engine", GetParam().firstUnderCar ? viewOf(car) : nil, nil);
  });
  Uuid const secondParent = GetParam().secondUnderCar ? viewOf(other) : nil;

  expectCommandError([&](Operations* ops) { ops->addLifeline(u"Motor", u"backend/engine", secondParent, nil); },
                     "DuplicateLifelineError", {syntaxElement<syntax::Lifeline>(first)->getDerivedName()});
  // The refused command must leave the holder of the id where it was, under its old name.
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(first)->getDerivedName(),
            GetParam().firstUnderCar ? u"Car/Engine" : u"Engine");
}

INSTANTIATE_TEST_SUITE_P(Cases, DuplicateLifelineTest,
                         ::testing::Values(DuplicateCase{"both_top_level", false, false},
                                           DuplicateCase{"top_level_then_child", false, true},
                                           DuplicateCase{"child_then_top_level", true, false},
                                           DuplicateCase{"children_of_different_parents", true, true}),
                         [](auto const& p) { return std::string(p.param.name); });

TEST_F(LifelineTest, BackendIdOfAMessageIsNoDuplicate) {
  Uuid const a = addLifeline(u"A");
  addMessage(u"m", a, a);
  // The message and its ends carry backend ids "m", "ms" and "me"; only lifelines count.
  Uuid const ms = edit([](Operations* ops) { return ops->addLifeline(u"Ms", u"ms", nil, nil); });
  EXPECT_TRUE(syntaxElement<syntax::Lifeline>(ms));
}

TEST_F(LifelineTest, ChangedBackendIdIsWhatTheDuplicateCheckSees) {
  Uuid const a = addLifeline(u"A");
  // changeUri addresses the backend element by its own uuid, not by that of the lifeline owning
  // it.
  Uuid const backendElement = syntaxElement<syntax::Lifeline>(a)->getBackendElements()[0].getUuid();
  edit([&](Operations* ops) { ops->changeUri(backendElement, u"backend/new"); });

  EXPECT_EQ(syntaxElement<syntax::BackendElement>(backendElement)->getElementID(), u"backend/new");
  // The id follows the backend element and not the name: there are now two top-level lifelines
  // called A, one with the id "backend/new" and one with "A".
  EXPECT_TRUE(addLifeline(u"A") != nil); // "A" is free again
  expectCommandError([](Operations* ops) { ops->addLifeline(u"B", u"backend/new", nil, nil); },
                     "DuplicateLifelineError", {u"A"});
}

TEST_F(LifelineTest, ChangeUriKeepsOneLifelinePerBackendId) {
  Uuid const a = addLifeline(u"A");
  Uuid const b = addLifeline(u"B");
  Uuid const aBackend = syntaxElement<syntax::Lifeline>(a)->getBackendElements()[0].getUuid();
  Uuid const bBackend = syntaxElement<syntax::Lifeline>(b)->getBackendElements()[0].getUuid();
  // The message supplies a backend element that is not owned by a lifeline, for the cases below
  // where the one-per-id rule must not apply.
  Uuid const message = addMessage(u"m", a, b);
  Uuid const messageBackend = syntaxElement<syntax::Message>(message)->getBackendElements()[0].getUuid();

  // B's id on A's backend element: refused, and nothing changes.
  expectCommandError([&](Operations* ops) { ops->changeUri(aBackend, u"B"); }, "DuplicateLifelineError",
                     {syntaxElement<syntax::Lifeline>(b)->getDerivedName()});
  // Looked up again by uuid after the refusal, so this reads the state of the model and not a
  // value kept from before.
  EXPECT_EQ(syntaxElement<syntax::BackendElement>(aBackend)->getElementID(), u"A");

  // A lifeline's own id again, and a lifeline's id on a message's backend element, pass.
  edit([&](Operations* ops) { ops->changeUri(bBackend, u"B"); });
  edit([&](Operations* ops) { ops->changeUri(messageBackend, u"A"); });
  EXPECT_EQ(syntaxElement<syntax::BackendElement>(messageBackend)->getElementID(), u"A");
  // With a message's backend element holding "A" too, A's lifeline still takes a new id
  // and B still cannot take A's.
  expectCommandError([&](Operations* ops) { ops->changeUri(bBackend, u"A"); }, "DuplicateLifelineError",
                     {syntaxElement<syntax::Lifeline>(a)->getDerivedName()});
  edit([&](Operations* ops) { ops->changeUri(aBackend, u"A2"); });
  EXPECT_EQ(syntaxElement<syntax::BackendElement>(aBackend)->getElementID(), u"A2");
}

TEST_F(LifelineTest, BadParentOrSiblingCreatesNothing) {
  // Car and Bus form the top row and Wheel is a child of Car. With Car as parent Bus is in the
  // wrong row, and with no parent Wheel is.
  Uuid const car = addLifeline(u"Car");
  Uuid const wheel = addLifeline(u"Wheel", car);
  Uuid const bus = addLifeline(u"Bus", nil, car);
  Uuid const message = addMessage(u"m", car, bus);

  // A sibling of another parent, a syntax uuid where a view lifeline is needed, a view
  // element that is not a lifeline, a uuid that names nothing.
  std::vector<std::pair<Uuid, Uuid>> const cases = {
      {viewOf(car), viewOf(bus)},
      {nil, viewOf(wheel)},
      {car, nil},
      {nil, car},
      {viewOf(message), nil},
      {nil, viewOf(message)},
      {rootOperand().getUuid(), nil},
      {boost::uuids::uuid{{1}}, nil},
      {nil, boost::uuids::uuid{{1}}},
  };
  // The same name and backend id serve for all pairs, which works only because none of the refused
  // calls leaves a lifeline behind holding the id "new".
  for (auto const& [parent, sibling] : cases)
    expectCommandError([&, p = parent, s = sibling](Operations* ops) { ops->addLifeline(u"New", u"new", p, s); },
                       "InvalidModelElement");
}

TEST_F(LifelineTest, ViewLifelineWithoutSyntaxElementNamesNoLifeline) {
  addLifeline(u"A");
  // Created straight in the view model, so no syntax uuid is set on it. It is a genuine view
  // lifeline by type, which means a type check alone would let it through as parent, as sibling or
  // as a moved lifeline.
  Uuid const orphan = edit([](Operations* ops) { return view::Lifeline::create(ops->getViewModel()).getUuid(); });

  expectCommandError([&](Operations* ops) { ops->addLifeline(u"B", u"b", orphan, nil); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->addLifeline(u"B", u"b", nil, orphan); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->moveLifelines({orphan}, nil, nil); }, "InvalidModelElement");
}

// ---- moveLifelines -----------------------------------------------------------------------

// Top-level lifelines A, B, C, D chained in that order; move, then read the chain.
struct MoveCase {
  char const* name;
  // The order in this list matters: the moved lifelines end up in it, whatever their order in the
  // chain was.
  Names moved;
  std::u16string after; // "" for nil
  Names chain;
};

class MoveLifelinesOrderTest : public EditTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveLifelinesOrderTest, RelinksTheMovedLifelines) {
  std::map<std::u16string, Uuid> made;
  Uuid last = nil;
  // The right-hand call still sees the previous value of last, so each lifeline goes behind the
  // one before it; nil starts the row with A.
  for (char16_t const* name : {u"A", u"B", u"C", u"D"})
    last = made[name] = addLifeline(name, nil, last);
  std::vector<Uuid> moved;
  for (auto const& name : GetParam().moved)
    moved.push_back(viewOf(made.at(name)));
  // moveLifelines takes the predecessor before the parent, the reverse of addLifeline, and both
  // are uuids, so the compiler does not notice a swap.
  Uuid const after = GetParam().after.empty() ? nil : viewOf(made.at(GetParam().after));

  edit([&](Operations* ops) { ops->moveLifelines(moved, after, nil); });

  EXPECT_EQ(chainOf(made.at(u"A")), GetParam().chain);
  // A move within the row relinks the chain but must neither drop a lifeline from its owner nor
  // add one.
  EXPECT_EQ(interaction()->getOwnedLifelines().size(), 4u);
}

// With nil, the place is before the first lifeline that is not itself moved. For B, A the search
// starts at A, skips A and B and stops at C, giving B, A, C, D. With a predecessor the moved ones
// are taken out first: C, A behind D leaves B, D and then gives B, D, C, A.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveLifelinesOrderTest,
    ::testing::Values(MoveCase{"nothing", {}, u"", {u"A", u"B", u"C", u"D"}},
                      MoveCase{"one_after_the_first", {u"D"}, u"A", {u"A", u"D", u"B", u"C"}},
                      MoveCase{"two_after_the_first_in_list_order", {u"D", u"C"}, u"A", {u"A", u"D", u"C", u"B"}},
                      MoveCase{"two_after_the_last", {u"C", u"A"}, u"D", {u"B", u"D", u"C", u"A"}},
                      MoveCase{"nil_after_goes_before_the_head", {u"C"}, u"", {u"C", u"A", u"B", u"D"}},
                      MoveCase{"two_before_the_head_in_list_order", {u"D", u"C"}, u"", {u"D", u"C", u"A", u"B"}},
                      MoveCase{"moved_head_skips_to_the_next", {u"A"}, u"", {u"A", u"B", u"C", u"D"}},
                      MoveCase{"moved_heads_skip_past_all_moved", {u"B", u"A"}, u"", {u"B", u"A", u"C", u"D"}},
                      MoveCase{
                          "all_moved_link_in_list_order", {u"D", u"A", u"B", u"C"}, u"", {u"D", u"A", u"B", u"C"}}),
    [](auto const& p) { return std::string(p.param.name); });

TEST_F(LifelineTest, MovingTheOnlyTwoLifelinesChainsThemInListOrder) {
  Uuid const a = addLifeline(u"A");
  Uuid const b = addLifeline(u"B");
  // Both were added with a nil sibling, so the chain starts out as B, A and the move really has to
  // reverse it.
  ASSERT_EQ(chainOf(a), (Names{u"B", u"A"}));
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(a), viewOf(b)}, nil, nil); });
  EXPECT_EQ(chainOf(a), (Names{u"A", u"B"}));
}

TEST_F(LifelineTest, MoveUnderAParentAndBack) {
  Uuid const a = addLifeline(u"A");
  Uuid const b = addLifeline(u"B", nil, a);
  Uuid const c = addLifeline(u"C", nil, b);
  Uuid const d = addLifeline(u"D", nil, c);

  // Into an empty children collection: the moved lifelines are linked to each other only.
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(c), viewOf(b)}, nil, viewOf(a)); });
  // Taking B and C out of the middle must close the gap, so that A is linked straight to D.
  EXPECT_EQ(chainOf(a), (Names{u"A", u"D"}));
  EXPECT_EQ(chainOf(b), (Names{u"C", u"B"}));
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(b)->getDerivedName(), u"A/B");
  // Ownership changes along with the chain: two lifelines remain with the interaction and two now
  // belong to A.
  EXPECT_EQ(interaction()->getOwnedLifelines().size(), 2u);
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(a)->getChildren().size(), 2u);

  // Into a collection that has lifelines: before the head of their chain.
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(d)}, nil, viewOf(a)); });
  // D goes in front of C, the head of the children's chain, and A is left alone in the top row.
  EXPECT_EQ(chainOf(b), (Names{u"D", u"C", u"B"}));
  EXPECT_EQ(chainOf(a), (Names{u"A"}));

  // From a parent to another lifeline's children, after a given lifeline.
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(b)}, nil, viewOf(c)); });
  // C is itself a child of A at this point, so the path has three parts.
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(b)->getDerivedName(), u"A/C/B");

  // Back to the top level, after A.
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(c)}, viewOf(a), nil); });
  EXPECT_EQ(chainOf(a), (Names{u"A", u"C"}));
  // D was in one row with C and B; both have left, and its links to them must be gone.
  EXPECT_EQ(chainOf(d), (Names{u"D"}));
  // A top-level lifeline reports no parent although the interaction owns it, so hasParent tells
  // rows apart and says nothing about ownership.
  EXPECT_FALSE(syntaxElement<syntax::Lifeline>(c)->hasParent());
  // B was not named in the move. It came along as a child of C, and its path is now derived from
  // C's new place.
  EXPECT_EQ(syntaxElement<syntax::Lifeline>(b)->getDerivedName(), u"C/B");
  EXPECT_TRUE(interaction()->getOwnedLifelines().contains(syntaxElement<syntax::Lifeline>(c)));
}

TEST_F(LifelineTest, MoveLooksEverythingUpBeforeItChangesAnything) {
  Uuid const a = addLifeline(u"A");
  Uuid const b = addLifeline(u"B", nil, a);
  Uuid const bogus{{7}};

  // A valid lifeline comes ahead of the bad one, so moving them one by one while looking up would
  // already have displaced A when the error is raised.
  expectCommandError([&](Operations* ops) { ops->moveLifelines({viewOf(a), bogus}, nil, nil); }, "InvalidModelElement");
  // The second entry is a syntax uuid: it names an existing lifeline, but not the view lifeline
  // that is wanted.
  expectCommandError([&](Operations* ops) { ops->moveLifelines({viewOf(b), a}, nil, nil); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->moveLifelines({viewOf(b)}, bogus, nil); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->moveLifelines({viewOf(b)}, nil, a); }, "InvalidModelElement");
  // An empty list looks nothing up.
  edit([&](Operations* ops) { ops->moveLifelines({}, bogus, bogus); });
  // One look at the end covers the four refusals and the empty move: had one of them changed the
  // row, the order or the length would differ.
  EXPECT_EQ(chainOf(a), (Names{u"A", u"B"}));
}

TEST_F(LifelineTest, MoveIntoItsOwnSubtreeIsRefusedByTheFramework) {
  Uuid const a = addLifeline(u"A");
  Uuid const child = addLifeline(u"Child", a);
  // The command has no error of its own for this; the refusal comes from the framework's
  // containment check, so the other helper is needed.
  expectFrameworkError([&](Operations* ops) { ops->moveLifelines({viewOf(a)}, nil, viewOf(child)); },
                       "ContainmentCycle");
  // Far below, too.
  Uuid deepest = child;
  edit([&](Operations* ops) {
    // The name is also the backend id and must therefore be unique. It is L, the ones digit, then
    // the tens digit: level 12 gives L21 and level 21 gives L12, so the 40 names are all
    // different.
    for (int level = 0; level < 40; ++level) {
      std::u16string const name = u"L" + std::u16string(1, static_cast<char16_t>(u'0' + level % 10)) +
                                  std::u16string(1, static_cast<char16_t>(u'0' + level / 10));
      // Each round nests one level deeper and asks for the view of a lifeline made in the round
      // before, while the edit is still running. The twin therefore has to exist as soon as
      // addLifeline returns.
      deepest = ops->addLifeline(name, name, viewOf(deepest), nil);
    }
  });
  expectFrameworkError([&](Operations* ops) { ops->moveLifelines({viewOf(a)}, nil, viewOf(deepest)); },
                       "ContainmentCycle");
}

// `after` must be a lifeline of the target collection that stays where it is: anything else
// would split a chain or draw a lifeline in another row.
TEST_F(LifelineTest, MoveRefusesAnAfterOutsideTheTargetRow) {
  // Two rows: A, B at the top, and C, D as the children of A.
  Uuid const a = addLifeline(u"A");
  Uuid const b = addLifeline(u"B", nil, a);
  Uuid const c = addLifeline(u"C", a);
  Uuid const d = addLifeline(u"D", a, c);
  struct Case {
    char const* name;
    std::vector<Uuid> moved;
    Uuid after, parent;
  };
  std::vector<Case> const cases = {
      {"after is the moved lifeline", {viewOf(b)}, viewOf(b), nil},
      {"after is one of the moved", {viewOf(a), viewOf(b)}, viewOf(a), nil},
      {"after in a child row", {viewOf(b)}, viewOf(c), nil},
      {"after is the parent", {viewOf(b)}, viewOf(a), viewOf(a)},
      {"after in the top row for a child row", {viewOf(d)}, viewOf(b), viewOf(a)},
  };
  // The cases share one layout, which holds as long as each refusal leaves the rows alone. The
  // trace adds the case name to a failure message.
  for (Case const& refused : cases) {
    SCOPED_TRACE(refused.name);
    expectCommandError([&](Operations* ops) { ops->moveLifelines(refused.moved, refused.after, refused.parent); },
                       "InvalidModelElement");
  }
  // The same moves behind a lifeline of the target row.
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(b)}, viewOf(d), viewOf(a)); });
  // B leaves the top row and goes behind D, the last child of A, so the children read C, D, B and
  // A stays alone above.
  EXPECT_EQ(chainOf(c), (Names{u"C", u"D", u"B"}));
  EXPECT_EQ(chainOf(a), (Names{u"A"}));
}

// ---- looping chains ----------------------------------------------------------------------

class LoopingChainTest : public EditTest {
protected:
  // A, B, C with C's next set back to A: a chain without a head.
  void SetUp() override {
    a = addLifeline(u"A");
    b = addLifeline(u"B", nil, a);
    c = addLifeline(u"C", nil, b);
    edit([&](Operations*) {
      // Writes the slot directly instead of going through an operation, because adds and moves
      // place a lifeline in a row and offer no way to ask for a loop.
      auto const last = viewElement<view::Lifeline>(viewOf(c));
      sequencediagram::lang::detail::setSlot(*last.get(), *view::LifelineImpl::p_next,
                                             viewElement<view::Lifeline>(viewOf(a)).get());
    });
    // Only next was written, so this confirms that the opposite end followed. The loop has to hold
    // backwards too, or a search for the head would stop at A.
    ASSERT_EQ(viewElement<view::Lifeline>(viewOf(a))->getPrevious().getUuid(), viewOf(c));
    // The record of failures is shared beyond this fixture, so it is emptied here for the tests to
    // count from zero, and again in TearDown so that nothing reaches the next test.
    diag::clearRecordedFailures();
  }
  void TearDown() override { diag::clearRecordedFailures(); }

  void expectOneFailure(char const* expression, int line, char const* function) {
    std::vector<diag::AssertionFailure> const failures = diag::recordedFailures();
    // ASSERT, since the lines below index the first entry. It also fails when the walk reports the
    // same loop more than once.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].expression, expression);
    EXPECT_EQ(failures[0].file, "main/Operations");
    EXPECT_EQ(failures[0].line, line);
    EXPECT_EQ(failures[0].function, function);
  }

  Uuid a, b, c;
};

TEST_F(LoopingChainTest, AddLifelineReportsTheLoopAndStillEnds) {
  // While this object lives, a failed assertion is recorded and execution goes on. It must come
  // before the edit, because otherwise the process would end there.
  diag::ScopedAssertionsDisabled const off;
  // No sibling is given, so the operation has to look for the head of the chain, and in this loop
  // there is none to find.
  Uuid const n = addLifeline(u"N");

  expectOneFailure("firstLifeline != viewLifelineSibling", 800,
                   "boost::uuids::uuid sd::core::Operations::addLifeline(const ustring&, const ustring&, const "
                   "boost::uuids::uuid&, const boost::uuids::uuid&) const");
  // Past the assertion the new lifeline goes in front of the collection's first member.
  EXPECT_EQ(viewElement<view::Lifeline>(viewOf(a))->getPrevious().getUuid(), viewOf(n));
  // N sits between C and A, so the loop is not repaired: it now runs A, B, C, N and back to A.
  EXPECT_EQ(viewElement<view::Lifeline>(viewOf(n))->getPrevious().getUuid(), viewOf(c));
}

TEST_F(LoopingChainTest, MoveLifelinesReportsTheLoopAndStillEnds) {
  diag::ScopedAssertionsDisabled const off;
  Uuid const d = addLifeline(u"D", nil, c); // after C, inside the loop; no walk, no failure
  ASSERT_TRUE(diag::recordedFailures().empty());

  // Taking D out leaves the loop A, B, C. Nil asks for a place before the head, so the search goes
  // round once, reports the loop and then settles on A.
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(d)}, nil, nil); });

  expectOneFailure("appendBeforeViewLifeline != startingViewLifeline", 1146,
                   "void sd::core::Operations::moveLifelines(const std::vector<boost::uuids::uuid>&, const "
                   "boost::uuids::uuid&, const boost::uuids::uuid&) const");
  EXPECT_EQ(viewElement<view::Lifeline>(viewOf(a))->getPrevious().getUuid(), viewOf(d));
}

TEST_F(LoopingChainTest, MovingEveryLifelineOfTheLoopEnds) {
  diag::ScopedAssertionsDisabled const off;
  // With all members moved, no lifeline stays behind to be linked to. The list order alone sets
  // the links, and the result is an ordinary chain with B as its head.
  edit([&](Operations* ops) { ops->moveLifelines({viewOf(b), viewOf(a), viewOf(c)}, nil, nil); });
  EXPECT_EQ(chainOf(a), (Names{u"B", u"A", u"C"}));
}

TEST_F(LoopingChainTest, WithAssertionsOnTheProcessEnds) {
  // Shows that the setting is back on by default after tests that switched it off for their own
  // scope; without it the death test below would prove nothing.
  ASSERT_TRUE(diag::assertionsEnabled());
  // The statement runs in a child process, so neither its end nor its changes touch this one. The
  // text is a pattern matched against what the child writes to standard error.
  EXPECT_DEATH(addLifeline(u"N"), "firstLifeline != viewLifelineSibling");
}

// ---- names and backend ids ---------------------------------------------------------------

TEST_F(LifelineTest, RenameChangesLifelinesOnly) {
  Uuid const a = addLifeline(u"A");
  Uuid const m = addMessage(u"m", a, a);
  // A message uuid is accepted without an error and without effect, so the edit succeeds as a
  // whole. Uuids that name no syntax element, like the two below, are refused instead.
  edit([&](Operations* ops) {
    ops->renameLifeline(a, u"Renamed");
    ops->renameLifeline(m, u"NotAMessageName");
  });
  EXPECT_EQ(nameOf(a), u"Renamed");
  EXPECT_EQ(nameOf(m), u"m");

  expectCommandError([](Operations* ops) { ops->renameLifeline(nil, u"x"); }, "InvalidModelElement");
  expectCommandError([&](Operations* ops) { ops->renameLifeline(viewOf(a), u"x"); }, "InvalidModelElement");
}

TEST_F(LifelineTest, BackendNameChangesReachLifelinesAndMessageEnds) {
  Uuid const a = addLifeline(u"A");
  // With nil as its target the message still gets an end, the gate read below, so both kinds of
  // message end take part in the test.
  Uuid const m = addMessage(u"m", a, nil);
  auto const message = syntaxElement<syntax::Message>(m);
  Uuid const event = message->getStart().getUuid();
  Uuid const gate = message->getEnd().getUuid();
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());

  // All five uuids go through in one edit: the message and the fragment are passed over silently,
  // and do not make the command fail.
  edit([&](Operations* ops) {
    for (Uuid const& uuid : {a, event, gate, m, alt})
      ops->namedElementNameChangedFromBackend(uuid, u"new");
  });
  EXPECT_EQ(nameOf(a), u"new");
  EXPECT_EQ(nameOf(event), u"new");
  EXPECT_EQ(nameOf(gate), u"new");
  EXPECT_EQ(nameOf(m), u"m");
  EXPECT_EQ(nameOf(alt), u"alt");

  Uuid const backendElement = message->getBackendElements()[0].getUuid();
  // The line between ignored and refused: a backend element, an operand, a view uuid and an
  // unknown uuid raise an error, while the message and the alt above were merely left unchanged.
  for (Uuid const& uuid : {backendElement, rootOperand().getUuid(), viewOf(a), Uuid{{9}}})
    expectCommandError([&](Operations* ops) { ops->namedElementNameChangedFromBackend(uuid, u"x"); },
                       "InvalidModelElement");
}

TEST_F(LifelineTest, ChangeUriWantsABackendElement) {
  Uuid const a = addLifeline(u"A");
  // Even the lifeline that owns a backend element is refused: the operation does not go from the
  // owner to its element.
  for (Uuid const& uuid : {a, viewOf(a), nil})
    expectCommandError([&](Operations* ops) { ops->changeUri(uuid, u"x"); }, "InvalidModelElement");
}

} // namespace
} // namespace sd::edit_test
