// Z-order of composite fragments and operands, and the direction styles of message events.
#include "LayoutScene.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sd::test {
namespace {

using O = sd::core::Operations;
using sequencediagram::lang::syntax::AltCompositeFragment;
using sequencediagram::lang::syntax::OptCompositeFragment;
using sequencediagram::lang::syntax::SeqCompositeFragment;

std::u16string const kRight = u"messageToRightOfEvent";
std::u16string const kLeft = u"messageToLeftOfEvent";

// One scene and the z-orders it must end with. The build function runs inside a single edit of a
// fresh scene, and expected pairs element labels with their z after layout.
struct ZCase {
  std::string label;
  std::function<void(LayoutScene&, O&)> build;
  std::vector<std::pair<std::string, double>> expected;
};

// An operand lies one below the lowest fragment inside it, or at -2 when it is empty; a fragment
// lies one below its lowest operand, or at -1 when it has none. In the last case alt.1 is empty
// and gets -2, while alt.0 holds opt at -3 and gets -4. The alt goes below the lower of the two,
// to -5, and the root operand and root fragment follow at -6 and -7.
TEST(ZOrderTest, ContainersLieBelowTheirContent) {
  std::vector<ZCase> const cases = {
      {"new_diagram", [](LayoutScene& s, O& o) { s.showRoot(o); }, {{"rootOp", -2}, {"root", -3}}},
      {"opt_in_the_root",
       [](LayoutScene& s, O& o) {
         s.showRoot(o);
         s.fragment(o, "opt", OptCompositeFragment::metaClass(), {}, s.rootOperand());
       },
       {{"opt.0", -2}, {"opt", -3}, {"rootOp", -4}, {"root", -5}}},
      {"fragment_without_operands",
       [](LayoutScene& s, O& o) {
         // The trailing 0 asks for no operands. Without that argument a fragment gets one, such as
         // opt.0, and the alt below asks for two.
         s.showRoot(o);
         s.fragment(o, "seq", SeqCompositeFragment::metaClass(), {}, s.rootOperand(), 0);
       },
       {{"seq", -1}, {"rootOp", -2}, {"root", -3}}},
      {"opt_inside_one_operand_of_an_alt",
       [](LayoutScene& s, O& o) {
         s.showRoot(o);
         s.fragment(o, "alt", AltCompositeFragment::metaClass(), {}, s.rootOperand(), 2);
         // The label alt.0 exists only once the alt has been built, so these two calls cannot
         // change places.
         s.fragment(o, "opt", OptCompositeFragment::metaClass(), {}, s["alt.0"]);
       },
       {{"opt.0", -2}, {"opt", -3}, {"alt.0", -4}, {"alt.1", -2}, {"alt", -5}, {"rootOp", -6}, {"root", -7}}},
  };
  for (ZCase const& c : cases) {
    SCOPED_TRACE(c.label);
    LayoutScene scene;
    scene.edit([&](O& o) { c.build(scene, o); });
    scene.layOut();
    for (auto const& [element, z] : c.expected) {
      SCOPED_TRACE(element);
      // The z-order may be absent, and the next line dereferences it, so this check has to stop
      // the test rather than merely record a failure.
      ASSERT_TRUE(scene.zOrder(element));
      EXPECT_EQ(*scene.zOrder(element), z);
    }
  }
}

TEST(ZOrderTest, LifelinesMessagesAndEndsGetNoZOrder) {
  LayoutScene scene;
  scene.edit([&](O& o) {
    // The inner call runs first as an argument, so A exists by the time B is placed after it.
    scene.lifeline(o, "B", {}, scene.lifeline(o, "A"));
    scene.message(o, "m", scene["A"], scene["B"], {}, scene.rootOperand());
  });
  scene.layOut();
  for (char const* element : {"A", "B", "m", "m.s", "m.e"})
    EXPECT_FALSE(scene.zOrder(element)) << element;
}

/// Lifelines A then B and one message of the given ends.
struct DirectionScene : LayoutScene {
  // A false flag passes a nil uuid, which leaves that end off any lifeline. self takes precedence
  // over toB and puts the end on A as well. The scene is already laid out when the constructor
  // returns, so styles can be read at once.
  DirectionScene(bool fromA, bool toB, bool self = false) {
    edit([&](O& o) {
      uuid const a = lifeline(o, "A");
      uuid const b = lifeline(o, "B", {}, a);
      message(o, "m", fromA ? a : uuid(), self ? a : (toB ? b : uuid()), {}, rootOperand());
    });
    layOut();
  }
};

using Styles = std::vector<std::u16string>;

TEST(DirectionStyleTest, MarksTheSideOnWhichTheMessageLeaves) {
  struct Case {
    std::string label;
    bool fromA, toB, self;
    Styles start, end;
  };
  std::vector<Case> const cases = {
      {"a_to_b", true, true, false, {kRight}, {kLeft}},
      {"self_message_counts_as_right", true, true, true, {kRight}, {kRight}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    DirectionScene scene(c.fromA, c.toB, c.self);
    EXPECT_EQ(scene.styles("m.s"), c.start);
    EXPECT_EQ(scene.styles("m.e"), c.end);
    EXPECT_TRUE(scene.styles("m").empty());
  }
}

// The gate counts as left of A whichever way the message runs, so the end on A gets the left style
// both for the incoming and for the outgoing message.
TEST(DirectionStyleTest, GateEndsAreNeverStyledAndCountAsFarLeft) {
  LayoutScene scene;
  scene.edit([&](O& o) {
    uuid const a = scene.lifeline(o, "A");
    scene.message(o, "in", {}, a, {}, scene.rootOperand());
    scene.message(o, "out", a, {}, {}, scene.rootOperand());
  });
  scene.layOut();
  EXPECT_TRUE(scene.styles("in.s").empty());
  EXPECT_EQ(scene.styles("in.e"), Styles{kLeft});
  EXPECT_EQ(scene.styles("out.s"), Styles{kLeft});
  EXPECT_TRUE(scene.styles("out.e").empty());
}

TEST(DirectionStyleTest, StylesSwapWhenTheLifelinesSwap) {
  DirectionScene scene(true, true);
  // The message still runs from A to B, but A now stands on the right, so the start must lose the
  // right style that the first layout gave it.
  scene.edit([&](O& o) { o.moveLifelines({scene.viewOf(scene["B"])}, {}, {}); }); // B first
  scene.layOut();
  EXPECT_EQ(scene.styles("m.s"), Styles{kLeft});
  EXPECT_EQ(scene.styles("m.e"), Styles{kRight});
}

TEST(DirectionStyleTest, OtherStylesSurviveAndAStaleDirectionIsErased) {
  DirectionScene scene(true, true);
  scene.edit([&](O&) {
    qf::zero::StringSetRef styles = scene.twin("m.s")->getStylesMutable();
    styles.insert(u"hitMessage");
    styles.insert(u"viewElementOrphaned");
    // The first layout already put the right style on this event, so it now carries both
    // directions and the next layout has to remove only this one.
    styles.insert(kLeft);
  });
  scene.layOut();
  // Styles is a vector here, so the order counts too, and the three names are expected
  // alphabetically.
  EXPECT_EQ(scene.styles("m.s"), (Styles{u"hitMessage", kRight, u"viewElementOrphaned"}));
}

/// The walk takes a message's other end from the end next to it when it can; ends that lie
/// apart in the chain, or in the other order, are styled by their message all the same.
/// Both messages run from A to B, so an end on B that took a neighbour of the other
/// message for its own other end would come out right instead of left.
TEST(DirectionStyleTest, EndsApartInTheChainAreStyledByTheirMessage) {
  struct Case {
    std::string label;
    std::vector<std::string> moved; ///< moved, in order, behind `anchor` in the root operand
    std::string anchor;
  };
  std::vector<Case> const cases = {
      {"another_message_between_the_ends", {"m.e"}, "n.e"},
      {"end_before_start", {"m.s"}, "m.e"},
      {"messages_crossed", {"n.s", "m.e", "n.e"}, "m.s"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    LayoutScene scene;
    scene.edit([&](O& o) {
      scene.twoLifelines(o);
      MessageIds const m = scene.message(o, "m", scene["A"], scene["B"], {}, scene.rootOperand());
      scene.message(o, "n", scene["A"], scene["B"], m.end, scene.rootOperand());
      std::vector<uuid> moved;
      for (std::string const& label : c.moved)
        moved.push_back(scene[label]);
      o.moveFragments(moved, scene[c.anchor], scene.rootOperand());
    });
    scene.layOut();
    for (std::string const message : {"m", "n"}) {
      EXPECT_EQ(scene.styles(message + ".s"), Styles{kRight}) << message;
      EXPECT_EQ(scene.styles(message + ".e"), Styles{kLeft}) << message;
    }
  }
}

/// An event that no chain reaches still gets its style, from the pass over every event.
TEST(DirectionStyleTest, AnEventOffEveryChainIsStyledToo) {
  DirectionScene scene(true, true);
  scene.edit([&](O& o) {
    qf::zero::element_cast<syntax::Fragment>(o.getSyntaxModel()->findElement(scene["m.e"], 1))->unlink();
    scene.twin("m.e")->getStylesMutable().insert(kRight);
  });
  scene.layOut();
  EXPECT_EQ(scene.styles("m.s"), Styles{kRight});
  EXPECT_EQ(scene.styles("m.e"), Styles{kLeft});
}

} // namespace
} // namespace sd::test
