// The feature flag that the library makes when it is loaded, and the data symbol through
// which the host reaches it.
#include "orphans/OrphanFixture.hpp"

#include <dlfcn.h>

#include <string>

namespace sd::orphan_test {
namespace {

TEST(FeatureFlagTest, LibraryRegistersTheFlagWithItsArguments) {
  VkFeature const* flag = VKFEAT_SDMessageOperandOrphanHighlighting;
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(VkFeature::find("SDMessageOperandOrphanHighlighting"), flag);
  EXPECT_EQ(std::string(flag->name()), "SDMessageOperandOrphanHighlighting");
  EXPECT_EQ(std::string(flag->description()),
            "Enable sequence diagram orphan highlighting for Message & Operand conditions");
  EXPECT_EQ(std::string(flag->sourceFile()), "backend/ElementChecker");
  EXPECT_EQ(std::string(flag->group()), "Archiplex (Sequence Diagram)");
  EXPECT_EQ(flag->id(), 2429466);
  EXPECT_EQ(flag->defaultValue(), 0);
  EXPECT_EQ(flag->value(), 0);
  EXPECT_EQ(flag->changeCallback(), nullptr);
}

TEST(FeatureFlagTest, PointerIsAnUnmangledDataSymbolOfTheLibrary) {
  // The library file, found through one of its functions; the lookup in the library itself
  // (not in the process, where the executable may hold a copy of the pointer).
  Dl_info library{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ElementChecker::hasOrphanedElements), &library), 0);
  void* const handle = dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  void* const symbol = dlsym(handle, "VKFEAT_SDMessageOperandOrphanHighlighting");
  dlclose(handle);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(*static_cast<VkFeature* const*>(symbol), VKFEAT_SDMessageOperandOrphanHighlighting);
}

} // namespace
} // namespace sd::orphan_test
