// Vertical placement: y and height of composite fragments and operands, y of message ends,
// walked in document order with one running y.
#include "LayoutScene.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sd::test {
namespace {

using O = sd::core::Operations;

// Expected figures of one named element. The name must have a view twin, which the root and its
// operand get only through showRoot.
struct VerticalFigure {
  std::string element;
  double y;
  std::optional<double> height; ///< none: the layout writes no size
};

struct VerticalCase {
  std::string label;
  std::function<void(LayoutScene&, O&)> build;
  std::vector<VerticalFigure> expected;
};

void expectVertical(LayoutScene const& scene, std::vector<VerticalFigure> const& expected) {
  for (VerticalFigure const& f : expected) {
    SCOPED_TRACE(f.element);
    ASSERT_TRUE(scene.position(f.element));
    EXPECT_EQ(scene.position(f.element)->y, f.y);
    // An expected height must match, and an absent one demands that no size was written at all, so
    // a stray size on a message end fails too.
    if (f.height) {
      ASSERT_TRUE(scene.size(f.element));
      EXPECT_EQ(scene.size(f.element)->height, *f.height);
    } else {
      EXPECT_FALSE(scene.size(f.element));
    }
  }
}

std::vector<VerticalCase> const& verticalCases() {
  static std::vector<VerticalCase> const cases = {
      {"new_diagram", [](LayoutScene& s, O& o) { s.showRoot(o); }, {{"root", 0, 80}, {"rootOp", 0, 80}}},
      {"one_message",
       [](LayoutScene& s, O& o) {
         // Ends of a message between two lifelines share one y when they are adjacent: 40 here,
         // then 40 more to close the operand at 80.
         s.twoLifelines(o);
         s.message(o, "m", s["A"], s["B"], {}, s.rootOperand());
       },
       {{"m.s", 40, {}}, {"m.e", 40, {}}, {"rootOp", 0, 80}, {"root", 0, 80}}},
      {"self_message",
       [](LayoutScene& s, O& o) {
         // Sender and receiver are the same, so the end drops by NonCrossingSelfMessageSpacingY:
         // 40 + 50 = 90, and the operand closes at 130.
         s.twoLifelines(o);
         s.message(o, "m", s["A"], s["A"], {}, s.rootOperand());
       },
       {{"m.s", 40, {}}, {"m.e", 90, {}}, {"rootOp", 0, 130}, {"root", 0, 130}}},
      {"ends_not_adjacent",
       [](LayoutScene& s, O& o) {
         s.twoLifelines(o);
         // Anchoring m2 at the start of m1 places it between the two ends of m1. These are no
         // longer adjacent, so m1.e gets a step of its own: 40, 80, 80, 120.
         MessageIds const outer = s.message(o, "m1", s["A"], s["B"], {}, s.rootOperand());
         s.message(o, "m2", s["A"], s["B"], outer.start, s.rootOperand()); // m1.s m2.s m2.e m1.e
       },
       {{"m1.s", 40, {}}, {"m2.s", 80, {}}, {"m2.e", 80, {}}, {"m1.e", 120, {}}, {"rootOp", 0, 160}}},
      {"opt_holding_a_message",
       [](LayoutScene& s, O& o) {
         // The opt starts at 40 and its header takes 24, so the operand is at 64 and the message
         // at 104. The operand is 80 high, the opt 24 + 80 = 104, and the root operand ends 40
         // below it at 184.
         s.twoLifelines(o);
         s.fragment(o, "opt", sequencediagram::lang::syntax::OptCompositeFragment::metaClass(), {}, s.rootOperand());
         s.message(o, "m", s["A"], s["B"], {}, s["opt.0"]);
       },
       {{"opt", 40, 104},
        {"opt.0", 64, 80},
        {"m.s", 104, {}},
        {"m.e", 104, {}},
        {"rootOp", 0, 184},
        {"root", 0, 184}}},
      {"alt_with_a_full_and_an_empty_operand",
       [](LayoutScene& s, O& o) {
         // The second operand starts where the first ends, 64 + 80 = 144, and is 80 high although
         // empty. The alt is thus 24 + 80 + 80 = 184 high.
         s.twoLifelines(o);
         s.fragment(o, "alt", sequencediagram::lang::syntax::AltCompositeFragment::metaClass(), {}, s.rootOperand(), 2);
         s.message(o, "m", s["A"], s["B"], {}, s["alt.0"]);
       },
       {{"alt", 40, 184}, {"alt.0", 64, 80}, {"m.s", 104, {}}, {"alt.1", 144, 80}, {"rootOp", 0, 264}}},
      {"fragment_without_operands",
       [](LayoutScene& s, O& o) {
         s.twoLifelines(o);
         // With no operands the fragment gets EmptyFragmentOrOperandHeight, 40, and no header is
         // added. It ends at 80, which puts the message at 120.
         uuid const empty = s.fragment(o, "seq", sequencediagram::lang::syntax::SeqCompositeFragment::metaClass(), {},
                                       s.rootOperand(), 0);
         s.message(o, "m", s["A"], s["B"], empty, s.rootOperand());
       },
       {{"seq", 40, 40}, {"m.s", 120, {}}, {"m.e", 120, {}}, {"rootOp", 0, 160}}},
      {"message_between_two_gates",
       [](LayoutScene& s, O& o) {
         s.twoLifelines(o);
         // Neither end has a lifeline, and the pair is spaced by 50 just like a self message.
         s.message(o, "m", {}, {}, {}, s.rootOperand());
       },
       {{"m.s", 40, {}}, {"m.e", 90, {}}, {"rootOp", 0, 130}}},
      {"message_from_a_gate_to_a_lifeline",
       [](LayoutScene& s, O& o) {
         s.twoLifelines(o);
         // One gate and one lifeline count as different ends, so both stay at 40.
         s.message(o, "m", {}, s["A"], {}, s.rootOperand());
       },
       {{"m.s", 40, {}}, {"m.e", 40, {}}, {"rootOp", 0, 80}}},
  };
  return cases;
}

TEST(VerticalLayoutTest, PlacesEveryFigure) {
  for (VerticalCase const& c : verticalCases()) {
    SCOPED_TRACE(c.label);
    // A new scene for each case, so no figure is left over from the one before.
    LayoutScene scene;
    scene.edit([&](O& o) { c.build(scene, o); });
    scene.layOut();
    expectVertical(scene, c.expected);
  }
}

TEST(VerticalLayoutTest, WithEveryValueZeroEverythingIsAtZeroAndNoHeightIsWritten) {
  LayoutConfigScope scope;
  // Covers the spacings as well as the heights, so nothing can move the running y away from 0.
  scope.setAll(0);
  LayoutScene scene;
  scene.edit([&](O& o) {
    scene.twoLifelines(o);
    scene.fragment(o, "opt", sequencediagram::lang::syntax::OptCompositeFragment::metaClass(), {},
                   scene.rootOperand());
    scene.message(o, "m", scene["A"], scene["A"], {}, scene["opt.0"]);
    scene.fragment(o, "seq", sequencediagram::lang::syntax::SeqCompositeFragment::metaClass(), scene["opt"],
                   scene.rootOperand(), 0);
  });
  scene.layOut();
  // Positions are still written as 0, but a height of 0 creates no size, even for fragments and
  // operands.
  expectVertical(scene, {{"root", 0, {}},
                         {"rootOp", 0, {}},
                         {"opt", 0, {}},
                         {"opt.0", 0, {}},
                         {"m.s", 0, {}},
                         {"m.e", 0, {}},
                         {"seq", 0, {}}});
}

TEST(VerticalLayoutTest, AHeightWrittenOnceIsLeftAloneWhenItComesOutZero) {
  LayoutScene scene;
  scene.edit([&](O& o) { scene.showRoot(o); });
  // Has to run with the defaults, before the scope below sets zeros, so that a height of 80 is
  // stored.
  scene.layOut();
  ASSERT_EQ(scene.size("rootOp")->height, 80);

  LayoutConfigScope scope;
  scope.setAll(0);
  scene.layOut();
  EXPECT_EQ(scene.position("rootOp")->y, 0);
  // The second run writes y but skips the zero height, so the 80 from the first run remains. A
  // stored height therefore does not prove that the latest run computed it.
  EXPECT_EQ(scene.size("rootOp")->height, 80);
}

} // namespace
} // namespace sd::test
