// Feature flags: constructor arguments, the value, the registry by name.
#include <vkfeature/VkFeature.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Namespace-scope because the callback is a plain function and cannot capture a test's local.
std::vector<VkFeature*> changes;
// Stores the address, so a test can check which flag called as well as how often.
void recordChange(VkFeature& feature) { changes.push_back(&feature); }

class VkFeatureTest : public ::testing::Test {
protected:
  // The list outlives each test and may still hold addresses of flags that are gone.
  void SetUp() override { changes.clear(); }
};

TEST_F(VkFeatureTest, KeepsItsConstructorArguments) {
  VkFeature const flag("SDMessageOperandOrphanHighlighting",
                       "Enable sequence diagram orphan highlighting for Message & Operand "
                       "conditions",
                       "backend/ElementChecker", "Archiplex (Sequence Diagram)", 2429466, 0,
                       nullptr);
  EXPECT_STREQ(flag.name(), "SDMessageOperandOrphanHighlighting");
  EXPECT_STREQ(flag.description(),
               "Enable sequence diagram orphan highlighting for Message & Operand conditions");
  EXPECT_STREQ(flag.sourceFile(), "backend/ElementChecker");
  EXPECT_STREQ(flag.group(), "Archiplex (Sequence Diagram)");
  EXPECT_EQ(flag.id(), 2429466);
  EXPECT_EQ(flag.defaultValue(), 0);
  EXPECT_EQ(flag.changeCallback(), nullptr);
  EXPECT_EQ(flag.value(), 0);
}

// The value begins at the default, here 3, and null texts read back as "", so callers can treat
// them as C strings.
TEST_F(VkFeatureTest, StartsAtItsDefaultAndNullTextsAreEmpty) {
  VkFeature const flag(nullptr, nullptr, nullptr, nullptr, 1, 3, &recordChange);
  EXPECT_EQ(flag.value(), 3);
  EXPECT_STREQ(flag.name(), "");
  EXPECT_STREQ(flag.group(), "");
  EXPECT_EQ(flag.changeCallback(), &recordChange);
}

// From 0, setting 0 does nothing, 1 calls back, 1 again does nothing, and -4 calls back: two
// entries, both for this flag. Negative values are kept as they are.
TEST_F(VkFeatureTest, SetValueIsReadBackAndCallbackRunsOnlyOnChange) {
  VkFeature flag("VkFeatureTest.callback", "", "", "", 0, 0, &recordChange);
  flag.setValue(0); // unchanged
  EXPECT_TRUE(changes.empty());
  flag.setValue(1);
  EXPECT_EQ(flag.value(), 1);
  flag.setValue(1);
  flag.setValue(-4);
  EXPECT_EQ(flag.value(), -4);
  EXPECT_EQ(changes, (std::vector<VkFeature*>{&flag, &flag}));
}

// A null callback is allowed; the change is stored without a call.
TEST_F(VkFeatureTest, SetValueWithoutCallback) {
  VkFeature flag("VkFeatureTest.noCallback", "", "", "", 0, 0, nullptr);
  flag.setValue(7);
  EXPECT_EQ(flag.value(), 7);
}

// A flag can be found from its construction until its destruction. Names are compared whole, so
// the bare prefix "VkFeatureTest" finds nothing.
TEST_F(VkFeatureTest, FoundByNameWhileItLives) {
  EXPECT_EQ(VkFeature::find("VkFeatureTest.lifetime"), nullptr);
  {
    // Held by pointer so that it can be destroyed in mid-test while other is still alive.
    auto flag = std::make_unique<VkFeature>("VkFeatureTest.lifetime", "", "", "", 0, 0, nullptr);
    VkFeature const other("VkFeatureTest.other", "", "", "", 0, 0, nullptr);
    EXPECT_EQ(VkFeature::find("VkFeatureTest.lifetime"), flag.get());
    EXPECT_EQ(VkFeature::find("VkFeatureTest.other"), &other);
    EXPECT_EQ(VkFeature::find("VkFeatureTest"), nullptr);

    // The host sets the value through the registry; the owner reads it.
    VkFeature::find("VkFeatureTest.lifetime")->setValue(1);
    // find returns the live object itself, so a value set through it shows up in the owner's flag.
    EXPECT_EQ(flag->value(), 1);

    flag.reset();
    EXPECT_EQ(VkFeature::find("VkFeatureTest.lifetime"), nullptr);
    // Removing one flag leaves the other's entry in place.
    EXPECT_EQ(VkFeature::find("VkFeatureTest.other"), &other);
  }
  // The end of the block destroyed other, which took it out of the registry.
  EXPECT_EQ(VkFeature::find("VkFeatureTest.other"), nullptr);
}

// Two live flags may share a name. The one constructed earlier is found, and when it is destroyed
// the later one takes its place, so find can return a different object for the same name over
// time.
TEST_F(VkFeatureTest, SharedNameFindsTheFirstLiveOne) {
  auto first = std::make_unique<VkFeature>("VkFeatureTest.shared", "", "", "", 0, 0, nullptr);
  VkFeature const second("VkFeatureTest.shared", "", "", "", 0, 0, nullptr);
  EXPECT_EQ(VkFeature::find("VkFeatureTest.shared"), first.get());
  first.reset();
  EXPECT_EQ(VkFeature::find("VkFeatureTest.shared"), &second);
}

} // namespace
