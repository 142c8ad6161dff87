// Covered lifelines and horizontal placement: composite fragments span the stems of the
// lifelines they cover plus a margin and enclose their nested fragments; operands take
// their fragment's x and width, message ends x 0.
#include "LayoutScene.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sd::test {
namespace {

using O = sd::core::Operations;
using sequencediagram::lang::syntax::AltCompositeFragment;
using sequencediagram::lang::syntax::OptCompositeFragment;

// A missing width is an expectation too: the test then requires that the figure has no size at
// all.
struct HorizontalFigure {
  std::string element;
  double x;
  std::optional<double> width; ///< none: the layout writes no size
};

// Only the figures listed are checked, so a case can name just those that show its rule.
struct HorizontalCase {
  std::string label;
  std::function<void(LayoutScene&, O&)> build;
  std::vector<HorizontalFigure> expected;
};

// The name is fixed, so a scene should hold one such fragment; cases reach its first operand as
// "opt.0".
uuid opt(LayoutScene& s, O& o, uuid const& operand, uuid const& anchor = {}) {
  return s.fragment(o, "opt", OptCompositeFragment::metaClass(), anchor, operand);
}

std::vector<HorizontalCase> const& horizontalCases() {
  static std::vector<HorizontalCase> const cases = {
      {"one_message_in_the_root",
       [](LayoutScene& s, O& o) {
         // A fragment reaches 30 past the outer stems. The two stems are at 110 and 240, which
         // gives 80 to 270, a width of 190.
         s.twoLifelines(o);
         s.message(o, "m", s["A"], s["B"], {}, s.rootOperand());
       },
       {{"root", 80, 190}, {"rootOp", 80, 190}, {"m.s", 0, {}}, {"m.e", 0, {}}}},
      {"opt_holding_the_message_widens_the_root",
       [](LayoutScene& s, O& o) {
         // A fragment keeps 8 on each side of one nested in it. The opt spans 80 to 270, so the
         // root spans 72 to 278: x 72, width 206.
         s.twoLifelines(o);
         opt(s, o, s.rootOperand());
         s.message(o, "m", s["A"], s["B"], {}, s["opt.0"]);
       },
       {{"opt", 80, 190}, {"opt.0", 80, 190}, {"root", 72, 206}, {"rootOp", 72, 206}}},
      {"fragment_touching_one_lifeline",
       [](LayoutScene& s, O& o) {
         // Both ends lie on A, so only one stem counts: 110 - 30 = 80, and the width is twice 30.
         s.twoLifelines(o);
         opt(s, o, s.rootOperand());
         s.message(o, "m", s["A"], s["A"], {}, s["opt.0"]);
       },
       {{"opt", 80, 60}, {"opt.0", 80, 60}}},
      {"gate_message_covers_its_lifeline_only",
       [](LayoutScene& s, O& o) {
         // The empty first uuid gives the message no lifeline at its start, so that end adds
         // nothing to what the opt covers.
         s.twoLifelines(o);
         opt(s, o, s.rootOperand());
         s.message(o, "m", {}, s["A"], {}, s["opt.0"]);
       },
       {{"opt", 80, 60}, {"m.s", 0, {}}}},
      {"empty_fragment_spans_all_lifelines",
       [](LayoutScene& s, O& o) {
         s.twoLifelines(o);
         opt(s, o, s.rootOperand());
       },
       {{"opt", 80, 190}, {"opt.0", 80, 190}}},
      {"all_lifelines_include_nested_ones",
       [](LayoutScene& s, O& o) {
         s.showRoot(o);
         // The margin of 30 around the outer stems gives 100 - 30 = 70 and 350 + 30 = 380, hence a
         // width of 310.
         uuid const p = s.lifeline(o, "P"); // stems: P 100, C1 220, C2 350
         s.lifeline(o, "C2", p, s.lifeline(o, "C1", p));
         opt(s, o, s.rootOperand());
       },
       {{"opt", 70, 310}}},
      {"empty_fragment_borrows_from_its_enclosing_fragment",
       [](LayoutScene& s, O& o) {
         // The opt has no message of its own and takes the alt's coverage, which is A alone, and
         // not both lifelines. The alt then widens by 8 on each side, from 80 and 60 to 72 and 76.
         s.twoLifelines(o);
         s.fragment(o, "alt", AltCompositeFragment::metaClass(), {}, s.rootOperand());
         MessageIds const m = s.message(o, "m", s["A"], s["A"], {}, s["alt.0"]);
         opt(s, o, s["alt.0"], m.end);
       },
       {{"opt", 80, 60}, {"alt", 72, 76}, {"alt.0", 72, 76}}},
      {"nested_fragment_on_one_side",
       [](LayoutScene& s, O& o) {
         // Each side is settled separately. The opt around B spans 210 to 270, so it pushes the
         // alt's right edge to 278 but leaves its left edge at 80, for a width of 198. The root
         // encloses the alt with 72 to 286.
         s.twoLifelines(o);
         s.fragment(o, "alt", AltCompositeFragment::metaClass(), {}, s.rootOperand());
         MessageIds const m = s.message(o, "m", s["A"], s["B"], {}, s["alt.0"]);
         opt(s, o, s["alt.0"], m.end);
         s.message(o, "self", s["B"], s["B"], {}, s["opt.0"]);
       },
       {{"opt", 210, 60}, {"alt", 80, 198}, {"root", 72, 214}}},
      {"no_lifelines", [](LayoutScene& s, O& o) { s.showRoot(o); }, {{"root", 80, 60}, {"rootOp", 80, 60}}},
      {"no_lifelines_with_an_opt",
       [](LayoutScene& s, O& o) {
         // With no stem to go by, the innermost fragment falls back to x 80 and width 60, and the
         // root still adds its 8 on each side.
         s.showRoot(o);
         opt(s, o, s.rootOperand());
       },
       {{"opt", 80, 60}, {"opt.0", 80, 60}, {"root", 72, 76}, {"rootOp", 72, 76}}},
  };
  return cases;
}

TEST(HorizontalLayoutTest, PlacesEveryFigure) {
  for (HorizontalCase const& c : horizontalCases()) {
    SCOPED_TRACE(c.label);
    // A new scene for each case, because the cases reuse names such as "A", "m" and "opt".
    LayoutScene scene;
    scene.edit([&](O& o) { c.build(scene, o); });
    scene.layOut();
    for (HorizontalFigure const& f : c.expected) {
      SCOPED_TRACE(f.element);
      // Stops here when the figure has no position, since the next line dereferences it.
      ASSERT_TRUE(scene.position(f.element));
      EXPECT_EQ(scene.position(f.element)->x, f.x);
      if (f.width) {
        ASSERT_TRUE(scene.size(f.element));
        EXPECT_EQ(scene.size(f.element)->width, *f.width);
      } else {
        EXPECT_FALSE(scene.size(f.element));
      }
    }
  }
}

TEST(HorizontalLayoutTest, FragmentsFollowTheirLifelinesWhenTheyMove) {
  LayoutScene scene;
  scene.edit([&](O& o) {
    scene.twoLifelines(o);
    opt(scene, o, scene.rootOperand());
    // A message from B to itself makes B the only covered lifeline, so the opt starts at 240 - 30
    // = 210.
    scene.message(o, "m", scene["B"], scene["B"], {}, scene["opt.0"]);
  });
  scene.layOut();
  EXPECT_EQ(scene.position("opt")->x, 210);

  // Only the order of the lifelines changes; the opt still covers B. B now takes the first stem at
  // 110, so the opt must move to 80 and keep its width of 60.
  scene.edit([&](O& o) { o.moveLifelines({scene.viewOf(scene["B"])}, {}, {}); }); // B first
  // Positions are read after a second run, because the edit itself is not what this test expects
  // to move the fragment.
  scene.layOut();
  EXPECT_EQ(scene.position("opt")->x, 80);
  EXPECT_EQ(scene.size("opt")->width, 60);
}

} // namespace
} // namespace sd::test
