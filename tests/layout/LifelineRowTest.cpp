// The lifeline row: heads left to right in view-chain order, the children of a lifeline
// one row lower and inside it.
#include "LayoutScene.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sd::test {
namespace {

// Tests of where lifeline heads land, each built as a scene, laid out once or twice and compared
// with exact figures. Top-level heads follow one another with a gap of 10: A at 50 with width 120
// puts B at 180. Children start 110 to the right of their parent's x and 40 lower, and the
// parent's right edge ends level with its last child's. The table test runs each case in a fresh
// scene, while the move tests lay out the same scene again after changing the chain.
struct HeadFigure {
  std::string lifeline;
  double x, y, width, height, tail;
};

struct RowCase {
  std::string label;
  std::function<void(LayoutScene&, sd::core::Operations&)> build;
  std::vector<HeadFigure> expected;
};

// A missing position or size ends this helper only, and the calling test carries on.
void expectHeads(LayoutScene const& scene, std::vector<HeadFigure> const& expected) {
  for (HeadFigure const& f : expected) {
    SCOPED_TRACE(f.lifeline);
    ASSERT_TRUE(scene.position(f.lifeline));
    ASSERT_TRUE(scene.size(f.lifeline));
    EXPECT_EQ(scene.position(f.lifeline)->x, f.x);
    EXPECT_EQ(scene.position(f.lifeline)->y, f.y);
    EXPECT_EQ(scene.size(f.lifeline)->width, f.width);
    EXPECT_EQ(scene.size(f.lifeline)->height, f.height);
    EXPECT_EQ(scene.viewLifeline(f.lifeline)->getTailPosition(), f.tail);
  }
}

TEST(LifelineRowTest, PlacesHeadsByTheRowRule) {
  using O = sd::core::Operations;
  std::vector<RowCase> const cases = {
      {"two_top_level_lifelines",
       [](LayoutScene& s, O& o) { s.lifeline(o, "B", {}, s.lifeline(o, "A")); },
       {{"A", 50, 20, 120, 30, 60}, {"B", 180, 20, 120, 30, 60}}},
      {"parent_with_two_children_then_a_leaf",
       [](LayoutScene& s, O& o) {
         // P keeps 100 of empty space before its children, so C1 is at 50 + 100 + 10 = 160 and C2
         // at 290. C2 ends at 410, which makes P 360 wide and puts L at 420. The tail of P is half
         // the empty space, 50.
         uuid const p = s.lifeline(o, "P");
         s.lifeline(o, "C2", p, s.lifeline(o, "C1", p));
         s.lifeline(o, "L", {}, p);
       },
       {{"P", 50, 20, 360, 30, 50},
        {"C1", 160, 60, 120, 30, 60},
        {"C2", 290, 60, 120, 30, 60},
        {"L", 420, 20, 120, 30, 60}}},
      {"three_levels",
       [](LayoutScene& s, O& o) {
         // Widths grow from the innermost level outwards: R ends at 390, so Q is 390 - 160 = 230
         // wide and P is 390 - 50 = 340.
         uuid const p = s.lifeline(o, "P");
         s.lifeline(o, "R", s.lifeline(o, "Q", p));
         s.lifeline(o, "L", {}, p);
       },
       {{"P", 50, 20, 340, 30, 50},
        {"Q", 160, 60, 230, 30, 50},
        {"R", 270, 100, 120, 30, 60},
        {"L", 400, 20, 120, 30, 60}}},
      {"row_follows_the_chain_not_the_collection",
       [](LayoutScene& s, O& o) {
         s.lifeline(o, "A");
         s.lifeline(o, "B"); // no sibling: B becomes the head of the chain
       },
       {{"B", 50, 20, 120, 30, 60}, {"A", 180, 20, 120, 30, 60}}},
  };
  for (RowCase const& c : cases) {
    SCOPED_TRACE(c.label);
    LayoutScene scene;
    scene.edit([&](sd::core::Operations& o) { c.build(scene, o); });
    scene.layOut();
    expectHeads(scene, c.expected);
  }
}

TEST(LifelineRowTest, MovingALifelineInTheChainMovesItInTheRow) {
  LayoutScene scene;
  scene.edit([&](sd::core::Operations& o) {
    uuid const a = scene.lifeline(o, "A");
    scene.lifeline(o, "C", {}, scene.lifeline(o, "B", {}, a));
  });
  scene.layOut();
  expectHeads(scene, {{"A", 50, 20, 120, 30, 60}, {"B", 180, 20, 120, 30, 60}, {"C", 310, 20, 120, 30, 60}});

  scene.edit([&](sd::core::Operations& o) {
    // moveLifelines takes uuids of view twins, not of syntax lifelines. The nil parent keeps C at
    // the top level, right after A.
    o.moveLifelines({scene.viewOf(scene["C"])}, scene.viewOf(scene["A"]), {});
  });
  scene.layOut();
  expectHeads(scene, {{"A", 50, 20, 120, 30, 60}, {"C", 180, 20, 120, 30, 60}, {"B", 310, 20, 120, 30, 60}});
}

TEST(LifelineRowTest, MovingALifelineUnderAParentWidensTheParent) {
  LayoutScene scene;
  scene.edit([&](sd::core::Operations& o) {
    uuid const p = scene.lifeline(o, "P");
    scene.lifeline(o, "C1", p);
    scene.lifeline(o, "B", {}, p);
  });
  scene.layOut();
  expectHeads(scene, {{"P", 50, 20, 230, 30, 50}, {"B", 290, 20, 120, 30, 60}});

  scene.edit([&](sd::core::Operations& o) {
    // B leaves the top row to follow C1 under P, so P grows from 230 to 360 by B's width and one
    // gap.
    o.moveLifelines({scene.viewOf(scene["B"])}, scene.viewOf(scene["C1"]), scene.viewOf(scene["P"]));
  });
  scene.layOut();
  expectHeads(scene, {{"P", 50, 20, 360, 30, 50}, {"C1", 160, 60, 120, 30, 60}, {"B", 290, 60, 120, 30, 60}});
}

} // namespace
} // namespace sd::test
