// The layout values as the host's class-object system sees them, and their effect on the
// next layout run.
#include "LayoutScene.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sd::test {
namespace {

// The tests read and write the layout values through the host's class-object calls, then check
// that the next layout run uses them. Registration, package setup and a first getInstance call
// come before any property access, and bindInstance does all three. Tests that change a value hold
// a LayoutConfigScope, which saves the values on entry and writes them back on exit, because they
// belong to one shared instance. The effect test builds a small scene, runs the layout, changes
// values and runs it again to compare positions.
TEST(LayoutConfigClassTest, DescribesTheClassWithItsMethodAndSeventeenProperties) {
  LayoutConfigScope::bindInstance();
  zorb::host::ClassDescription const c = zorb::host::describeClass(kLayoutConfigClass);
  EXPECT_EQ(c.name, "LayoutConfig");
  EXPECT_EQ(c.description, "sequencediagram internal core kernel LayoutConfig");
  EXPECT_EQ(c.options, 2);

  ASSERT_EQ(c.methods.size(), 1u);
  EXPECT_EQ(c.methods[0].name, "getInstance");
  EXPECT_EQ(c.methods[0].description, "");
  EXPECT_EQ(c.methods[0].attributes, 0);
  EXPECT_TRUE(c.methods[0].inputs.empty());
  EXPECT_EQ(c.methods[0].outputs, std::vector<std::string>{kLayoutConfigClass});

  std::vector<std::string> names;
  for (zorb::host::PropertyDescription const& p : c.properties) {
    names.push_back(p.name);
    EXPECT_EQ(p.typeName, "double scalar") << p.name;
    EXPECT_EQ(p.flags, 0) << p.name;
    EXPECT_EQ(p.description, "") << p.name;
  }
  // Compares whole vectors, so the order of declaration counts as well as the names.
  EXPECT_EQ(names, LayoutConfigScope::propertyNames());
}

TEST(LayoutConfigClassTest, EveryValueStartsAtItsDefault) {
  // Binding alone is enough here because nothing is changed. The defaults hold only as long as the
  // tests that do change values restore them.
  LayoutConfigScope::bindInstance();
  std::map<std::string, double> const defaults = {
      {"CompositeFragmentHeaderYSpacing", 24}, {"OperandStartSpacingY", 40},
      {"EmptyFragmentOrOperandHeight", 40},    {"ChildFragmentXSpacing", 8},
      {"FragmentLifelineXSpacing", 30},        {"FragmentWidthNoLifelines", 60},
      {"FragmentXPosNoLifelines", 80},         {"NonCrossingSelfMessageSpacingY", 50},
      {"FragmentSpacingY", 40},                {"FragmentInitialStartY", 0},
      {"LifelineSpacingY", 10},                {"LifelineSpacingX", 10},
      {"LifelineHeight", 30},                  {"LifelineParentEmptySpaceWidth", 100},
      {"LifelineWidth", 120},                  {"LifelineStartY", 20},
      {"LifelineStartX", 50}};
  // The loop below visits only this map, so a property missing from it would go unchecked without
  // the size comparison.
  ASSERT_EQ(defaults.size(), LayoutConfigScope::propertyNames().size());
  for (auto const& [name, value] : defaults)
    EXPECT_EQ(LayoutConfigScope::get(name), value) << name;
}

TEST(LayoutConfigClassTest, GetInstanceReportsOneOutputAndAlwaysTheSameInstance) {
  LayoutConfigScope scope;
  int outputCount = 0;
  std::vector<zorb::COSValue> const first =
      zorb::host::callStaticMethod(kLayoutConfigClass, "getInstance", outputCount);
  EXPECT_EQ(outputCount, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].className().str(), kLayoutConfigClass);
  ASSERT_NE(first[0].instance(), nullptr);

  // Changed between the two calls, so a second getInstance that built or reset the instance would
  // lose the 77.
  scope.set("LifelineWidth", 77);
  outputCount = 2; // a count asked for is left as it is
  std::vector<zorb::COSValue> const second =
      zorb::host::callStaticMethod(kLayoutConfigClass, "getInstance", outputCount);
  EXPECT_EQ(outputCount, 2);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].instance(), first[0].instance());
  EXPECT_EQ(LayoutConfigScope::get("LifelineWidth"), 77);
}

TEST(LayoutConfigClassTest, TerminatingTheModuleKeepsTheRegistration) {
  LayoutConfigScope scope;
  scope.set("LifelineHeight", -3.5); // taken without a range test
  // The scope's destructor still writes the properties after this call, so it too relies on the
  // class staying registered.
  QJTerminate_sequencediagram_core_kernel();
  EXPECT_EQ(LayoutConfigScope::get("LifelineHeight"), -3.5);
}

/// A lifeline pair with one message between them, its figures read after a layout run.
struct MessageScene : LayoutScene {
  MessageScene() {
    edit([this](sd::core::Operations& o) {
      uuid const a = lifeline(o, "A");
      lifeline(o, "B", {}, a);
      message(o, "m", (*this)["A"], (*this)["B"], {}, rootOperand());
    });
  }
};

TEST(LayoutConfigEffectTest, AValueChangedThroughTheClassObjectSystemMovesTheNextLayout) {
  LayoutConfigScope scope;
  MessageScene scene;
  scene.layOut();
  // 0 from FragmentInitialStartY plus a spacing of 40.
  EXPECT_EQ(scene.position("m.s")->y, 40);
  EXPECT_EQ(scene.position("A")->x, 50);

  // Setting a value moves nothing by itself; the figures change when layOut runs.
  scope.set("FragmentInitialStartY", 100);
  scene.layOut();
  EXPECT_EQ(scene.position("m.s")->y, 140);
  EXPECT_EQ(scene.position("m.e")->y, 140);
  EXPECT_EQ(scene.position("A")->y, 20); // lifelines do not follow the fragments

  scope.set("LifelineStartX", 0);
  scope.set("LifelineWidth", 60);
  scene.layOut();
  EXPECT_EQ(scene.position("A")->x, 0);
  // 0 + 60 + 10: start, width of A, then LifelineSpacingX, which keeps its default.
  EXPECT_EQ(scene.position("B")->x, 70);
  EXPECT_EQ(scene.size("B")->width, 60);
  // The stem sits at half the head's width, 60 / 2.
  EXPECT_EQ(scene.viewLifeline("B")->getTailPosition(), 30);
}

} // namespace
} // namespace sd::test
