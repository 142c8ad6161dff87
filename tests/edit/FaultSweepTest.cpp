// Fault sweep: every change that an edit makes can fail, and whichever fails, the edit
// throws, both models are as they were and no listener hears of it.
#include "EditFixture.hpp"

#include "support/FaultSweep.hpp"

namespace sd::edit_test {
namespace {

// A diagram with lifelines A > Child and B, a message A -> B, and an alt with two
// operands; `Scene` names what the edits below need.
struct Scene {
  // These are syntax uuids. Operations that want a view lifeline get theirs through viewOf at the
  // time of the call.
  Uuid a, child, b, message, alt, firstOperand, secondOperand, loop;
};

// One edit to sweep. The name becomes part of the googletest test name, so it must be unique and
// made of letters, digits and underscores.
struct SweepCase {
  char const* name;
  // Runs inside modify once per attempt, so it must request the same change each time and keep no
  // state between runs. The scene and fixture are const here; changes go through the Operations
  // pointer.
  std::function<void(Operations*, Scene const&, EditTest const&)> edit;
};

// WithParamInterface adds the parameter to a fixture that doesn't have one itself, so EditTest
// stays usable for plain tests.
class FaultSweepTest : public EditTest, public ::testing::WithParamInterface<SweepCase> {
protected:
  // The order matters: each step uses uuids returned by earlier ones. The result is A with Child
  // below it, B behind A, and a loop inside the first of alt's two operands; the second operand
  // stays empty.
  void SetUp() override {
    s.a = addLifeline(u"A");
    s.b = addLifeline(u"B", nil, s.a);
    s.child = addLifeline(u"Child", s.a);
    s.message = addMessage(u"m", s.a, s.b);
    s.alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
    s.firstOperand = addOperand(s.alt);
    s.secondOperand = addOperand(s.alt, s.firstOperand);
    s.loop = addFragment(u"loop", syntax::LoopCompositeFragment::metaClass(), s.firstOperand);
    // Registered after the scene is built, so its construction isn't counted and reports starts
    // the test at 0. One listener serves both models, so their reports add up in one counter.
    syntaxModel()->addShallowListener(&heard);
    viewModel()->addShallowListener(&heard);
  }
  // heard is a member of this class and is destroyed before the base fixture that holds the
  // diagram, so the models must let go of it here.
  void TearDown() override {
    syntaxModel()->removeListener(&heard);
    viewModel()->removeListener(&heard);
  }

  Scene s;
  CountingListener heard;
};

// The sweep makes the edit fail at one change after another and finally lets it run through. The
// checks after the sweep look at that last, successful run and keep the test from passing on an
// edit that does nothing.
TEST_P(FaultSweepTest, EveryFailingChangeLeavesBothModelsAsTheyWere) {
  std::string const before = texts();
  auto const run = [&](Operations* ops) { GetParam().edit(ops, s, *this); };

  // The second lambda receives the number of the change that failed. A failing ASSERT returns from
  // this lambda only, not from the test, so the checks after the sweep can still run.
  std::uint64_t const points = test::sweepFaults([&] { diagram->modify(run); }, [&](std::uint64_t n) {
    ASSERT_EQ(texts(), before) << "the fault at change " << n << " left changes behind";
    // The counter isn't reset between faults. If a report slips out at change 3, later changes
    // fail here as well, so the first number reported is the one to look at.
    ASSERT_EQ(heard.reports, 0) << "a listener heard of the failed edit at change " << n;
  });
  // With no injection points the lambda above would never have been called and its checks would
  // prove nothing.
  EXPECT_GT(points, 0u);
  // Stores the count in the test report; the cast is there because the sweep returns a 64-bit
  // number.
  RecordProperty("injection_points", static_cast<int>(points));
  EXPECT_NE(texts(), before) << "the edit changed nothing when it finally ran";
  // Shows that the listener is really connected, without which the zero count during the faults
  // would mean nothing. The exact number is left open because it depends on the edit.
  EXPECT_GT(heard.reports, 0);
}

// A new case needs a distinct name and an edit that succeeds on the scene and changes the text of
// at least one model, or the checks after the sweep fail.
INSTANTIATE_TEST_SUITE_P(Edits, FaultSweepTest,
                         ::testing::Values(SweepCase{"add_lifeline_first",
                                                     [](Operations* ops, Scene const&, EditTest const&) {
                                                       // Nil for parent and predecessor means top level and
                                                       // first, so the new lifeline goes ahead of A, which
                                                       // already heads that chain.
                                                       ops->addLifeline(u"N", u"n", nil, nil);
                                                     }},
                                           SweepCase{"add_lifeline_after_a_sibling",
                                                     [](Operations* ops, Scene const& s, EditTest const& fx) {
                                                       // Parent and predecessor have to match: Child
                                                       // already sits below A, so the new lifeline becomes
                                                       // the next sibling behind it.
                                                       ops->addLifeline(u"N", u"n", fx.viewOf(s.a), fx.viewOf(s.child));
                                                     }},
                                           SweepCase{"move_lifelines_under_a_parent",
                                                     [](Operations* ops, Scene const& s, EditTest const& fx) {
                                                       // Here the predecessor comes before the parent, the
                                                       // reverse of addLifeline. Swapping the two would ask
                                                       // for B behind A instead of below it.
                                                       ops->moveLifelines({fx.viewOf(s.b)}, nil, fx.viewOf(s.a));
                                                     }},
                                           SweepCase{"move_lifelines_after",
                                                     [](Operations* ops, Scene const& s, EditTest const& fx) {
                                                       // The list mixes levels: Child sits below A, and A
                                                       // itself is moved as well, both with B as
                                                       // predecessor.
                                                       ops->moveLifelines({fx.viewOf(s.child), fx.viewOf(s.a)},
                                                                          fx.viewOf(s.b), nil);
                                                     }},
                                           SweepCase{"rename_lifeline",
                                                     [](Operations* ops, Scene const& s, EditTest const&) {
                                                       // Takes the syntax uuid directly, unlike adding and
                                                       // moving lifelines, which take view uuids.
                                                       ops->renameLifeline(s.a, u"Renamed");
                                                     }},
                                           SweepCase{"name_changed_from_backend",
                                                     [](Operations* ops, Scene const& s, EditTest const&) {
                                                       ops->namedElementNameChangedFromBackend(s.child, u"Renamed");
                                                     }},
                                           SweepCase{"change_uri",
                                                     [](Operations* ops, Scene const& s, EditTest const& fx) {
                                                       // Wants the uuid of the backend element, not of the
                                                       // lifeline. Index 0 relies on addLifeline having
                                                       // given A at least one.
                                                       ops->changeUri(fx.syntaxElement<syntax::Lifeline>(s.a)
                                                                          ->getBackendElements()[0]
                                                                          .getUuid(),
                                                                      u"x");
                                                     }},
                                           SweepCase{"create_composite_fragment",
                                                     [](Operations* ops, Scene const& s, EditTest const&) {
                                                       // The anchor must lie in the target operand; the
                                                       // loop was created in firstOperand, so the pair
                                                       // fits.
                                                       ops->createCompositeFragment(
                                                           u"par", syntax::ParCompositeFragment::metaClass(), s.loop,
                                                           s.firstOperand);
                                                     }},
                                           SweepCase{"create_operand",
                                                     [](Operations* ops, Scene const& s, EditTest const&) {
                                                       // secondOperand already follows firstOperand, so
                                                       // this inserts in the middle of the chain: first,
                                                       // new, second.
                                                       ops->createOperand(s.firstOperand, s.alt);
                                                     }},
                                           SweepCase{"set_loop_bounds",
                                                     [](Operations* ops, Scene const& s, EditTest const&) {
                                                       ops->setLoopBounds(s.loop, 2, 5);
                                                     }},
                                           SweepCase{"create_message",
                                                     [](Operations* ops, Scene const& s, EditTest const&) {
                                                       // Covers a nested sender and an operand without any
                                                       // fragments yet, where nil as anchor puts the
                                                       // message first.
                                                       ops->createMessage(u"m2", u"m2", u"s", u"s", s.child, u"e", u"e",
                                                                          s.b, nil, s.secondOperand);
                                                     }},
                                           SweepCase{"create_message_between_gates",
                                                     [](Operations* ops, Scene const& s, EditTest const&) {
                                                       // Nil in both lifeline positions makes both ends
                                                       // gates. Unlike the case above, the message goes
                                                       // behind an existing fragment, the loop.
                                                       ops->createMessage(u"g", u"g", u"s", u"s", nil, u"e", u"e", nil,
                                                                          s.loop, s.firstOperand);
                                                     }},
                                           SweepCase{"move_fragments_to_another_operand",
                                                     [](Operations* ops, Scene const& s, EditTest const& fx) {
                                                       auto const message =
                                                           fx.syntaxElement<syntax::Message>(s.message);
                                                       // The uuids are deliberately out of chain order,
                                                       // with the end ahead of the start, and come from two
                                                       // operands: the message ends from the root operand,
                                                       // the loop from firstOperand.
                                                       ops->moveFragments({message->getEnd().getUuid(), s.loop,
                                                                           message->getStart().getUuid()},
                                                                          nil, s.secondOperand);
                                                     }}),
                         [](auto const& p) { return std::string(p.param.name); });

} // namespace
} // namespace sd::edit_test
