// Deep nesting: the lifeline row and the fragment walk keep their own stacks, so a diagram
// nested a hundred thousand levels deep lays out on a thread with a small stack; and a
// fragment chain that leads back into the fragment that holds it ends the walk.
#include "LayoutScene.hpp"
#include "io/StackLimit.hpp"

#include <foundation/core/diag/terminate.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd::test {
namespace {

using O = sd::core::Operations;

constexpr int kLevels = 100000;

/// Registers a plain view twin for `element` in the root diagram.
void showElement(O& o, qf::zero::ModelElement const& element) {
  view::ViewElement const twin = view::ViewElement::create(o.getViewModel());
  twin->setSyntaxElement(element.getUuid());
  o.getRootDiagram()->getViewElementsMutable().insert(twin);
}

/// `levels` opt fragments nested one in the other's operand, the outermost in the root
/// operand, each with a view twin. Built from the inside out: an element joins its
/// container while that container is still top-level, which keeps the framework's
/// containment-cycle check short. Returns the fragments from the outermost in.
std::vector<syntax::OptCompositeFragment> nestOpts(O& o, int levels, syntax::Operand const& into) {
  qf::zero::Model const model = o.getSyntaxModel();
  std::vector<syntax::OptCompositeFragment> fragments(static_cast<std::size_t>(levels));
  syntax::OptCompositeFragment inner;
  for (int level = levels; level-- > 0;) {
    syntax::OptCompositeFragment const fragment = syntax::OptCompositeFragment::create(model);
    syntax::Operand const operand = syntax::Operand::create(model);
    operand->setUp();
    fragment->getOperandsMutable().insert(operand);
    if (inner) {
      operand->getCompositeFragmentsMutable().insert(inner);
      operand->getHeadFragment()->setNext(inner);
    }
    showElement(o, fragment);
    showElement(o, operand);
    fragments[static_cast<std::size_t>(level)] = fragment;
    inner = fragment;
  }
  into->getCompositeFragmentsMutable().insert(inner);
  into->getHeadFragment()->setNext(inner);
  return fragments;
}

TEST(DeepNestingTest, AHundredThousandNestedFragmentsLayOutOnASmallStack) {
  LayoutScene scene;
  std::vector<syntax::OptCompositeFragment> opts;
  scene.edit([&](O& o) {
    scene.twoLifelines(o);
    opts = nestOpts(o, kLevels, scene.rootFragment()->getOperands()[0]);
    scene.name("inner.0", opts.back()->getOperands()[0].getUuid());
    scene.name("outer", opts.front().getUuid());
    scene.name("inner", opts.back().getUuid());
    scene.message(o, "m", scene["A"], scene["B"], {}, scene["inner.0"]);
  });
  iotest::runWithSmallStack([&scene] { scene.layOut(); });

  double const n = kLevels;
  // Each level adds the header and the operand's spacing above, the fragment's spacing below.
  EXPECT_EQ(scene.position("outer")->y, 40);
  EXPECT_EQ(scene.size("outer")->height, 104 * n);
  EXPECT_EQ(scene.position("inner")->y, 64 * n - 24);
  EXPECT_EQ(scene.size("inner")->height, 104);
  EXPECT_EQ(scene.position("m.s")->y, 64 * n + 40);
  EXPECT_EQ(scene.size("rootOp")->height, 104 * n + 80);
  // The innermost spans A and B; each level out widens by the child spacing on both sides.
  EXPECT_EQ(scene.position("inner")->x, 80);
  EXPECT_EQ(scene.size("inner")->width, 190);
  EXPECT_EQ(scene.position("inner.0")->x, 80);
  EXPECT_EQ(scene.position("outer")->x, 80 - 8 * (n - 1));
  EXPECT_EQ(scene.size("outer")->width, 190 + 16 * (n - 1));
  EXPECT_EQ(scene.position("root")->x, 80 - 8 * n);
  // Two z-order steps per level.
  EXPECT_EQ(*scene.zOrder("inner.0"), -2);
  EXPECT_EQ(*scene.zOrder("inner"), -3);
  EXPECT_EQ(*scene.zOrder("outer"), -1 - 2 * n);
  EXPECT_EQ(*scene.zOrder("root"), -3 - 2 * n);
}

TEST(DeepNestingTest, AHundredThousandNestedLifelinesLayOutOnASmallStack) {
  LayoutScene scene;
  scene.edit([&](O& o) {
    qf::zero::Model const syntaxModel = o.getSyntaxModel();
    syntax::Lifeline inner;
    for (int level = kLevels; level-- > 0;) {
      syntax::Lifeline const lifeline = syntax::Lifeline::create(syntaxModel);
      if (inner)
        lifeline->getChildrenMutable().insert(inner);
      view::Lifeline const twin = view::Lifeline::create(o.getViewModel());
      twin->setSyntaxElement(lifeline.getUuid());
      o.getRootDiagram()->getViewElementsMutable().insert(twin);
      if (level == kLevels - 1)
        scene.name("innermost", lifeline.getUuid());
      inner = lifeline;
    }
    o.getInteraction()->getOwnedLifelinesMutable().insert(inner);
    scene.name("outermost", inner.getUuid());
  });
  iotest::runWithSmallStack([&scene] { scene.layOut(); });

  double const deepest = kLevels - 1;
  // A row per level, each parent's empty space and spacing to the left of its child.
  EXPECT_EQ(scene.position("innermost")->x, 50 + 110 * deepest);
  EXPECT_EQ(scene.position("innermost")->y, 20 + 40 * deepest);
  EXPECT_EQ(scene.size("innermost")->width, 120);
  EXPECT_EQ(scene.viewLifeline("innermost")->getTailPosition(), 60);
  EXPECT_EQ(scene.position("outermost")->x, 50);
  EXPECT_EQ(scene.position("outermost")->y, 20);
  EXPECT_EQ(scene.size("outermost")->width, 110 * deepest + 120);
  EXPECT_EQ(scene.viewLifeline("outermost")->getTailPosition(), 50);
}

/// An operand's head fragment taken into the chain that holds the operand's fragment: the
/// operand's chain now leads to that fragment again.
TEST(DeepNestingTest, AChainBackIntoItsOwnFragmentIsReportedAndTheLayoutEnds) {
  foundation::core::diag::ScopedAssertionsDisabled const off;
  foundation::core::diag::clearRecordedFailures();
  LayoutScene scene;
  scene.edit([&](O& o) {
    scene.twoLifelines(o);
    uuid const opt =
        scene.fragment(o, "opt", syntax::OptCompositeFragment::metaClass(), {}, scene.rootOperand());
    scene.message(o, "m", scene["A"], scene["B"], opt, scene.rootOperand());
    syntax::Operand const inner =
        scene.rootFragment()->getOperands()[0]->getCompositeFragments()[0]->getOperands()[0];
    scene.rootFragment()->getOperands()[0]->getHeadFragment()->setNext(inner->getHeadFragment());
  });
  // Laid out at every edit from here on.
  scene.edit([](O& o) { o.keepViewInSync(true); });

  std::vector<foundation::core::diag::AssertionFailure> const failures =
      foundation::core::diag::recordedFailures();
  ASSERT_FALSE(failures.empty());
  for (foundation::core::diag::AssertionFailure const& failure : failures) { // one per layout run
    EXPECT_EQ(failure.expression, "firstVisit");
    EXPECT_EQ(failure.file, "layout/SequenceDiagramLayout");
  }
  // The fragment is laid out once; the message after it lies on both chains and is
  // placed by the root's walk, which reaches it last.
  EXPECT_EQ(scene.position("opt")->y, 40);
  EXPECT_EQ(*scene.zOrder("opt"), -3);
  EXPECT_EQ(scene.position("m.s")->y, 184);
  EXPECT_EQ(*scene.zOrder("rootOp"), -4);
  // Both ends are styled although the walk passed them twice.
  EXPECT_EQ(scene.styles("m.s"), std::vector<std::u16string>{u"messageToRightOfEvent"});
  EXPECT_EQ(scene.styles("m.e"), std::vector<std::u16string>{u"messageToLeftOfEvent"});
}

} // namespace
} // namespace sd::test
