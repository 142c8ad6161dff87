// Composite fragments and operands: the thirteen kinds, the one-operand rule, operand
// placement and infos, loop bounds.
#include "EditFixture.hpp"

#include <climits>

namespace sd::edit_test {
namespace {

using Names = std::vector<std::u16string>;
using qf::zero::meta::Class;

class FragmentTest : public EditTest {};

// One row per composite-fragment kind.
struct KindCase {
  char const* name;
  // Stored as a function, not as a class reference, so building the table calls no metaClass();
  // the metaclass is fetched when a test body invokes the pointer.
  Class const* (*kind)();
  bool oneOperand;
  Class const* (*info)(); // null: no operand info
};

// Wraps the static metaClass() of T in a plain function whose address fits the KindCase columns.
// It hands out the address of the metaclass object, and the tests compare those addresses, so a
// match means the very same class and not merely a related one.
template <class T> Class const* classOf() { return &T::metaClass(); }

// The name column becomes the suffix of the generated test name, so it must be unique and may hold
// only letters, digits and underscores. In the last row a false oneOperand goes with a null info:
// several operands are accepted, and none of them carries an info.
std::vector<KindCase> const kinds = {
    {"seq", classOf<syntax::SeqCompositeFragment>, true, classOf<syntax::SeqOperandInfo>},
    {"alt", classOf<syntax::AltCompositeFragment>, false, classOf<syntax::AltOperandInfo>},
    {"opt", classOf<syntax::OptCompositeFragment>, true, classOf<syntax::OptOperandInfo>},
    {"break", classOf<syntax::BreakCompositeFragment>, true, classOf<syntax::BreakOperandInfo>},
    {"par", classOf<syntax::ParCompositeFragment>, false, classOf<syntax::ParOperandInfo>},
    {"strict", classOf<syntax::StrictCompositeFragment>, true, classOf<syntax::StrictOperandInfo>},
    {"loop", classOf<syntax::LoopCompositeFragment>, true, classOf<syntax::LoopOperandInfo>},
    {"critical", classOf<syntax::CriticalCompositeFragment>, false, classOf<syntax::CriticalOperandInfo>},
    {"neg", classOf<syntax::NegCompositeFragment>, true, classOf<syntax::NegOperandInfo>},
    {"assert", classOf<syntax::AssertCompositeFragment>, true, classOf<syntax::AssertOperandInfo>},
    {"ignore", classOf<syntax::IgnoreCompositeFragment>, false, classOf<syntax::IgnoreOperandInfo>},
    {"consider", classOf<syntax::ConsiderCompositeFragment>, false, classOf<syntax::ConsiderOperandInfo>},
    {"root", classOf<syntax::RootCompositeFragment>, true, classOf<syntax::RootOperandInfo>},
    {"interaction_reference", classOf<syntax::InteractionReference>, false, nullptr},
};

class FragmentKindTest : public EditTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FragmentKindTest, CreatesTheKindInTheOperandWithAPlainTwin) {
  Class const& kind = *GetParam().kind();
  Uuid const f = addFragment(u"frag", kind);

  auto const fragment = syntaxElement<syntax::CompositeFragment>(f);
  ASSERT_TRUE(fragment);
  // Identity of the metaclass object: a fragment of a subclass or of a sibling kind fails here
  // even though the cast above succeeded.
  EXPECT_EQ(&fragment->metaClass(), &kind);
  EXPECT_EQ(fragment->getName(), u"frag");
  EXPECT_TRUE(fragment->getOperands().empty());
  // Containment is read from both ends, from the operand's collection here and from the child's
  // parent on the next line, so a one-sided link would show.
  EXPECT_TRUE(rootOperand()->getCompositeFragments().contains(fragment));
  EXPECT_EQ(fragment->getParent(), rootOperand());
  EXPECT_EQ(fragmentsOf(rootOperand()), Names{u"frag"});
  ASSERT_TRUE(twinOf(f));
  // The twin must be exactly the base ViewElement. Lifelines differ here: their twin can be cast
  // to view::Lifeline.
  EXPECT_EQ(&twinOf(f)->metaClass(), &view::ViewElement::metaClass());
}

TEST_P(FragmentKindTest, OperandCountAndInfoFollowTheKind) {
  Uuid const f = addFragment(u"frag", *GetParam().kind());
  Uuid const first = addOperand(f);

  auto const operand = syntaxElement<syntax::Operand>(first);
  ASSERT_TRUE(operand);
  EXPECT_TRUE(operand->getHeadFragment());
  EXPECT_TRUE(operand->getTailFragment());
  // An operand without composite fragments is not an empty chain: it starts with a head and a tail
  // fragment linked directly to each other, and composite fragments come on top of those two.
  EXPECT_EQ(operand->getHeadFragment()->getNext(), operand->getTailFragment());
  // Tests the function pointer itself, which must happen before the call in the branch, because
  // the interaction_reference row holds null there.
  if (GetParam().info) {
    ASSERT_TRUE(operand->getOperandInfo());
    EXPECT_EQ(&operand->getOperandInfo()->metaClass(), GetParam().info());
  } else {
    EXPECT_FALSE(operand->getOperandInfo());
  }
  ASSERT_TRUE(twinOf(first));
  EXPECT_EQ(&twinOf(first)->metaClass(), &view::ViewElement::metaClass());

  // The first operand is accepted for all kinds; the rule bites from the second one on. Both
  // placements are tried, behind the existing operand and nil for the front, so the refusal cannot
  // hinge on the position asked for.
  if (GetParam().oneOperand) {
    expectCommandError([&](Operations* ops) { ops->createOperand(first, f); },
                       "CompositeFragmentTypeMustHaveOneOperand");
    expectCommandError([&](Operations* ops) { ops->createOperand(nil, f); }, "CompositeFragmentTypeMustHaveOneOperand");
  } else {
    // Each new operand names the previous one as its predecessor, so the list grows at the end and
    // the fourth must land at index 3.
    Uuid const second = addOperand(f, first);
    Uuid const third = addOperand(f, second);
    Uuid const fourth = addOperand(f, third);
    auto const operands = syntaxElement<syntax::CompositeFragment>(f)->getOperands();
    ASSERT_EQ(operands.size(), 4u);
    EXPECT_EQ(operands[3].getUuid(), fourth);
    if (GetParam().info) { // each operand has an info of its own
      EXPECT_NE(operands[0]->getOperandInfo(), operands[1]->getOperandInfo());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FragmentKindTest, ::testing::ValuesIn(kinds),
                         [](auto const& p) { return std::string(p.param.name); });

TEST_F(FragmentTest, RootFragmentKeepsItsOneOperand) {
  // This root fragment comes with the interaction rather than from addFragment. A first
  // createOperand is already refused, which shows that it has its operand from the start.
  Uuid const root = interaction()->getRootFragment().getUuid();
  expectCommandError([&](Operations* ops) { ops->createOperand(nil, root); },
                     "CompositeFragmentTypeMustHaveOneOperand");
}

TEST_F(FragmentTest, NilAnchorPutsTheFragmentFirstAndAnAnchorAfterIt) {
  Uuid const first = addFragment(u"first", syntax::AltCompositeFragment::metaClass());
  addFragment(u"second", syntax::LoopCompositeFragment::metaClass());
  // A nil anchor inserts at the front, so creation order comes out reversed: first alone, then
  // second ahead of it.
  EXPECT_EQ(fragmentsOf(rootOperand()), (Names{u"second", u"first"}));
  // The third argument picks the operand, and nil stands for the root operand here; the fourth is
  // the anchor. Going behind first puts third last: second, first, third.
  addFragment(u"third", syntax::OptCompositeFragment::metaClass(), nil, first);
  EXPECT_EQ(fragmentsOf(rootOperand()), (Names{u"second", u"first", u"third"}));
  EXPECT_EQ(rootOperand()->getCompositeFragments().size(), 3u);
}

TEST_F(FragmentTest, FragmentsNestInOperandsOfFragments) {
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
  Uuid const operand = addOperand(alt);
  Uuid const loop = addFragment(u"loop", syntax::LoopCompositeFragment::metaClass(), operand);
  EXPECT_EQ(fragmentsOf(operand), Names{u"loop"});
  // The loop must not appear here: an operand lists the fragments it holds directly, not those
  // nested deeper.
  EXPECT_EQ(fragmentsOf(rootOperand()), Names{u"alt"});
  // The parent is the operand and not the alt fragment, so climbing from a nested fragment to the
  // enclosing one takes two steps.
  EXPECT_EQ(syntaxElement<syntax::Fragment>(loop)->getParent().getUuid(), operand);
}

TEST_F(FragmentTest, BadOperandOrAnchorCreatesNothing) {
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
  Uuid const lifeline = addLifeline(u"A");
  Class const& kind = syntax::LoopCompositeFragment::metaClass();
  Uuid const operand = rootOperand().getUuid();
  // The pairs are operand, then anchor, whereas createCompositeFragment takes the anchor first.
  // The first three fail on the operand (nil, a fragment, a lifeline); the last three have a valid
  // operand and fail on the anchor (a lifeline, the operand itself, an unknown uuid). The init
  // captures in the lambda are there because C++17 does not let a lambda capture structured
  // bindings directly.
  for (auto const& [target, anchor] : std::vector<std::pair<Uuid, Uuid>>{
           {nil, nil}, {alt, nil}, {lifeline, nil}, {operand, lifeline}, {operand, operand}, {operand, Uuid{{3}}}})
    expectCommandError([&, t = target, a = anchor](Operations* ops) { ops->createCompositeFragment(u"x", kind, a, t); },
                       "InvalidModelElement");
}

TEST_F(FragmentTest, OnlyCompositeFragmentKindsAreMade) {
  Uuid const operand = rootOperand().getUuid();
  // Two layers refuse a wrong class. A class that is no composite fragment is turned down by the
  // command itself.
  expectCommandError(
      [&](Operations* ops) { ops->createCompositeFragment(u"x", syntax::Lifeline::metaClass(), nil, operand); },
      "InvalidModelElement");
  // The abstract base does count as a composite fragment, so it gets past the command's check and
  // fails when the framework tries to instantiate it, hence the other helper and the other error
  // name.
  expectFrameworkError(
      [&](Operations* ops) {
        ops->createCompositeFragment(u"x", syntax::CompositeFragment::metaClass(), nil, operand);
      },
      "CannotInstantiateAbstractClass");
}

TEST_F(FragmentTest, OperandPlacement) {
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
  Uuid const a = addOperand(alt);
  Uuid const front = addOperand(alt);         // nil: the front
  Uuid const end = addOperand(alt, a);        // behind the last
  Uuid const middle = addOperand(alt, front); // behind the first

  std::vector<Uuid> order;
  for (syntax::Operand const& o : syntaxElement<syntax::CompositeFragment>(alt)->getOperands())
    order.push_back(o.getUuid());
  // Step by step: a; then front, a; then front, a, end; and finally front, middle, a, end.
  EXPECT_EQ(order, (std::vector<Uuid>{front, middle, a, end}));
}

TEST_F(FragmentTest, PrecedingOperandMustBelongToTheFragment) {
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
  Uuid const par = addFragment(u"par", syntax::ParCompositeFragment::metaClass());
  addOperand(alt);
  Uuid const parOperand = addOperand(par);
  Uuid const lifeline = addLifeline(u"A");

  // Nil is missing from this list because it is a valid predecessor meaning the front. The four
  // tried are an operand of another fragment, the root operand, a lifeline and an unknown uuid.
  for (Uuid const& preceding : {parOperand, rootOperand().getUuid(), lifeline, Uuid{{5}}})
    expectCommandError([&](Operations* ops) { ops->createOperand(preceding, alt); }, "InvalidModelElement");
  // Here the predecessor is nil and thus valid, so the refusal can come only from the fragment
  // argument. The view uuid shows that a view element does not stand in for a syntax element.
  for (Uuid const& fragment : {parOperand, lifeline, viewOf(lifeline), nil})
    expectCommandError([&](Operations* ops) { ops->createOperand(nil, fragment); }, "InvalidModelElement");
}

// An operand that has an info keeps it, with its guard, and nothing loose is left behind.
TEST_F(FragmentTest, OperandInfoOfAnOperandThatHasOneStays) {
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
  Uuid const operand = addOperand(alt);
  std::vector<core::PotentialBase> none;
  core::PotentialConditionData const data(none, u"");
  // Gives the info a guard, so that replacing it with a fresh one would lose something the last
  // check can see.
  edit([&](Operations* ops) { ops->setOperandCondition(operand, u"x > 1", data); });
  auto const guarded = syntaxElement<syntax::Operand>(operand);
  syntax::OperandInfo const info = guarded->getOperandInfo();
  ASSERT_TRUE(info);
  // Measured after the guard is set, so the comparison below covers just the createOperandInfo
  // calls.
  std::size_t const size = syntaxModel()->size();

  for (syntax::Operand const& o : {guarded, rootOperand()}) {
    syntax::OperandInfo const before = o->getOperandInfo();
    edit([&](Operations* ops) { ops->createOperandInfo(o); });
    EXPECT_EQ(o->getOperandInfo(), before);
  }
  EXPECT_EQ(syntaxModel()->size(), size);
  // An info created but not attached to an operand would sit beside the interaction as a second
  // top-level element.
  EXPECT_EQ(syntaxModel()->getTopLevelElements().size(), 1u);
  EXPECT_EQ(qf::zero::element_cast<syntax::AltOperandInfo>(info)->getCondition(), u"x > 1");
}

// ---- loop bounds -------------------------------------------------------------------------

struct BoundsCase {
  char const* name;
  // A max of 0 means no upper bound and is accepted with any min, as in 2, 0. Otherwise max must
  // not be below min.
  unsigned min, max;
  enum Target { Loop, Alt, Nothing } target;
  char const* error; // null: accepted
};

class LoopBoundsTest : public EditTest, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(LoopBoundsTest, ChecksTheBoundsBeforeTheLookup) {
  Uuid const loop = addFragment(u"loop", syntax::LoopCompositeFragment::metaClass());
  Uuid const alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass());
  // Both fragments exist in every case, so Alt is a real element of the wrong kind, while Nothing
  // yields a uuid that belongs to no element.
  Uuid const target = GetParam().target == BoundsCase::Loop  ? loop
                      : GetParam().target == BoundsCase::Alt ? alt
                                                             : Uuid{{4}};
  auto const set = [&](Operations* ops) { ops->setLoopBounds(target, GetParam().min, GetParam().max); };

  // A refused case ends here, since there are no stored bounds to read back.
  if (GetParam().error) {
    expectCommandError(set, GetParam().error);
    return;
  }
  edit(set);
  auto const fragment = syntaxElement<syntax::LoopCompositeFragment>(loop);
  EXPECT_EQ(fragment->getMin(), GetParam().min);
  EXPECT_EQ(fragment->getMax(), GetParam().max);
}

// The cases at UINT_MAX guard against arithmetic in the comparison: a test such as max + 1 > min
// would wrap to 0 and refuse equal largest bounds. Bounds 4, 3 on a missing element report the
// bounds, while 0, 0 on the same uuid passes that check and gets as far as the lookup.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopBoundsTest,
    ::testing::Values(BoundsCase{"max_zero_means_unbounded", 2, 0, BoundsCase::Loop, nullptr},
                      BoundsCase{"max_equal_to_min", 3, 3, BoundsCase::Loop, nullptr},
                      BoundsCase{"max_above_min", 1, 2, BoundsCase::Loop, nullptr},
                      BoundsCase{"largest_bounds", UINT_MAX, UINT_MAX, BoundsCase::Loop, nullptr},
                      BoundsCase{"max_below_min", 4, 3, BoundsCase::Loop, "InvalidLoopBoundSpecification"},
                      BoundsCase{"max_one_below_largest_min", UINT_MAX, UINT_MAX - 1, BoundsCase::Loop,
                                 "InvalidLoopBoundSpecification"},
                      BoundsCase{"bad_bounds_win_over_a_bad_uuid", 4, 3, BoundsCase::Nothing,
                                 "InvalidLoopBoundSpecification"},
                      BoundsCase{"good_bounds_on_an_alt", 1, 2, BoundsCase::Alt, "InvalidModelElement"},
                      BoundsCase{"good_bounds_on_nothing", 0, 0, BoundsCase::Nothing, "InvalidModelElement"}),
    [](auto const& p) { return std::string(p.param.name); });

} // namespace
} // namespace sd::edit_test
