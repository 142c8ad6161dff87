// The process-wide spacing and size values of the layout engine, and their class info for
// the host's class-object system.
#pragma once

#include <zorb/Zorb.hpp>

#include <cstddef>

namespace sd::core {

/// The seventeen layout values, in view-model units ("y" grows downwards, "x" to the
/// right). The engine reads the members of the one instance at the moment it needs each
/// value, so a change takes effect at the next read. No value is range-checked.
struct LayoutConfig {
  double CompositeFragmentHeaderYSpacing = 24;
  double OperandStartSpacingY = 40;
  double EmptyFragmentOrOperandHeight = 40;
  double ChildFragmentXSpacing = 8;
  double FragmentLifelineXSpacing = 30;
  double FragmentWidthNoLifelines = 60;
  double FragmentXPosNoLifelines = 80;
  double NonCrossingSelfMessageSpacingY = 50;
  double FragmentSpacingY = 40;
  double FragmentInitialStartY = 0;
  double LifelineSpacingY = 10;
  double LifelineSpacingX = 10;
  double LifelineHeight = 30;
  double LifelineParentEmptySpaceWidth = 100;
  double LifelineWidth = 120;
  double LifelineStartY = 20;
  double LifelineStartX = 50;

  /// The instance of the process, made with the defaults above on the first call (a
  /// thread-safe one-time initialisation) and never destroyed or reset.
  static LayoutConfig* getInstance();
};

/// The accessors the class-object system calls, one getter and one setter per member.
template <double LayoutConfig::*Member> double getLayoutConfigValue(LayoutConfig* config) {
  return config->*Member;
}
template <double LayoutConfig::*Member> void setLayoutConfigValue(LayoutConfig* config, double value) {
  config->*Member = value;
}

/// The class info of a library-owned class `T` handed to the host as a handle. It is
/// allocated zero-filled with calloc and, since the package releases it with `delete`,
/// freed with `utFree` by its deleting destructor. `defineClass` is given per class.
template <class T> class CosConfig final : public zorb::factory::HandleClassInfo<T, false> {
public:
  CosConfig(char const* name, char const* description)
      : zorb::factory::HandleClassInfo<T, false>(name, description) {}
  ~CosConfig() override = default;

  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept { utFree(memory); }

  void defineClass(zorb::factory::ClassDefinition& definition) override;
};

/// Registers the package "sequencediagram.internal.core.kernel"; its initialiser adds the
/// class "LayoutConfig" when the host sets the package up.
void initializeZorbPackageSequencediagramCoreKernel();

} // namespace sd::core
