/*
 * Exposes the layout values to the host's class-object system as named properties. The C entry
 * point registers a package initialiser, which gives the package a class info; its `defineClass`
 * then adds the `getInstance` method and one property per table row. The instance that method
 * hands out is the one the layout engine reads, so a property written through it changes later
 * layouts.
 */
#include "layout/LayoutConfig.hpp"

#include <sd/core/ModuleEntryPoints.hpp>

#include <foundation/core/except/IException.hpp>

#include <cstdlib>
#include <memory>
#include <vector>

namespace sd::core {

namespace {

namespace factory = zorb::factory;

char const* const kPackageName = "sequencediagram.internal.core.kernel";
char const* const kQualifiedClassName = "sequencediagram.internal.core.kernel.LayoutConfig";

using Getter = factory::impl::AdaptedClassGetter<double, LayoutConfig, double (*)(LayoutConfig*), double>;
using Setter = factory::impl::AdaptedClassSetter<double, LayoutConfig, void (*)(LayoutConfig*, double)>;

// Plain function pointers give every row the same accessor types, so a single loop and one
// `PropertyImpl` instantiation serve all members.
struct PropertyEntry {
  char const* name;
  double (*get)(LayoutConfig*);
  void (*set)(LayoutConfig*, double);
};

// The property name is the member's own spelling: `LifelineWidth` gives the string "LifelineWidth"
// and accessors bound to that member. Renaming a member therefore renames its public property.
#define SD_LAYOUT_PROPERTY(Member)                                                                                 \
  PropertyEntry {                                                                                                  \
    #Member, &getLayoutConfigValue<&LayoutConfig::Member>, &setLayoutConfigValue<&LayoutConfig::Member>           \
  }

/// The properties in the order the class declares them: the reverse of the members.
PropertyEntry const kProperties[] = {
    SD_LAYOUT_PROPERTY(LifelineStartX),
    SD_LAYOUT_PROPERTY(LifelineStartY),
    SD_LAYOUT_PROPERTY(LifelineWidth),
    SD_LAYOUT_PROPERTY(LifelineParentEmptySpaceWidth),
    SD_LAYOUT_PROPERTY(LifelineHeight),
    SD_LAYOUT_PROPERTY(LifelineSpacingX),
    SD_LAYOUT_PROPERTY(LifelineSpacingY),
    SD_LAYOUT_PROPERTY(FragmentInitialStartY),
    SD_LAYOUT_PROPERTY(FragmentSpacingY),
    SD_LAYOUT_PROPERTY(NonCrossingSelfMessageSpacingY),
    SD_LAYOUT_PROPERTY(FragmentXPosNoLifelines),
    SD_LAYOUT_PROPERTY(FragmentWidthNoLifelines),
    SD_LAYOUT_PROPERTY(FragmentLifelineXSpacing),
    SD_LAYOUT_PROPERTY(ChildFragmentXSpacing),
    SD_LAYOUT_PROPERTY(EmptyFragmentOrOperandHeight),
    SD_LAYOUT_PROPERTY(OperandStartSpacingY),
    SD_LAYOUT_PROPERTY(CompositeFragmentHeaderYSpacing),
};

#undef SD_LAYOUT_PROPERTY

/// The package initialiser: hands the class info over to the package, which owns it.
void addLayoutConfigClass(zorb::COSPackage* package) {
  std::unique_ptr<CosConfig<LayoutConfig>> info(
      new CosConfig<LayoutConfig>("LayoutConfig", "sequencediagram internal core kernel LayoutConfig"));
  package->addClass(std::move(info), 2);
}

} // namespace

LayoutConfig* LayoutConfig::getInstance() {
  static LayoutConfig instance;
  return &instance;
}

template <class T> void* CosConfig<T>::operator new(std::size_t size) {
  void* const memory = std::calloc(1, size);
  // calloc reports failure by returning null, but this operator is not noexcept, so it has to
  // throw instead; otherwise the constructor would run on a null pointer.
  if (!memory)
    throw foundation::core::except::bad_alloc();
  return memory;
}

template <> void CosConfig<LayoutConfig>::defineClass(factory::ClassDefinition& definition) {
  factory::detail::initStringDataTypes();

  auto method = std::make_unique<factory::ZorbMethod>("getInstance", factory::MethodAttributes(0), "");
  factory::impl::Invoker::createSignature("", kQualifiedClassName, nullptr, method->signatureSlot());
  LayoutConfig* (*const function)() = &LayoutConfig::getInstance;
  // The function pointer is captured by value, so the invoker stays usable after `defineClass`
  // returns.
  method->setInvoker([function](int& outputCount, std::vector<zorb::COSValue>& outputs) {
    LayoutConfig* const instance = function();
    zorb::internal::InternedString const className = zorb::internal::makeInterned(kQualifiedClassName);
    // Written whatever the requested count is, so the caller must supply at least one element even
    // when `outputCount` is 0.
    outputs[0] = factory::basic::BindingRegistry::announce(instance, className);
    // A request for 0 outputs comes back as 1; a request for 2 stays 2.
    if (outputCount == 0)
      outputCount = 1;
  });
  definition.addMethod(std::move(method));

  for (PropertyEntry const& entry : kProperties)
    definition.addProperty(std::make_unique<factory::impl::PropertyImpl<Getter, Setter>>(
        entry.name, "", 0, Getter(entry.get), Setter(entry.set)));
}

// Emits members such as `operator new`, whose body is not in the header, while `defineClass` keeps
// its specialisation above.
template class CosConfig<LayoutConfig>;

void initializeZorbPackageSequencediagramCoreKernel() {
  factory::registerZorbPackage(kPackageName, &addLayoutConfigClass);
}

} // namespace sd::core

// C linkage keeps the symbol unmangled, so it can be found by exactly this name.
extern "C" void QJInitialize_sequencediagram_core_kernel() {
  sd::core::initializeZorbPackageSequencediagramCoreKernel();
}

// Releases nothing: the package owns the class info, and the instance has static storage.
extern "C" void QJTerminate_sequencediagram_core_kernel() {}
