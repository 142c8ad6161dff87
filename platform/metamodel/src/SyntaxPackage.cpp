#include <sequencediagram/lang/syntax/Syntax.hpp>

#include "PackageSource.hpp"

namespace sequencediagram::lang::syntax {

struct PackageBuilder {
  static void build() {
    static std::vector<std::unique_ptr<qf::zero::meta::Class>> store;
    detail::Builder builder("sequencediagram.lang.syntax.", store);
#include "BuildPass.hpp"
#include <sequencediagram/lang/syntax/Syntax.def>
#include <sequencediagram/lang/detail/EndPass.hpp>
  }
};

namespace {
void ensureBuilt() {
  static bool const built = (PackageBuilder::build(), true);
  (void)built;
}
} // namespace

#include "DefinePass.hpp"
#include <sequencediagram/lang/syntax/Syntax.def>
#include <sequencediagram/lang/detail/EndPass.hpp>
#undef QF_DEFINE_CLASS
#undef QF_PROPERTY_DEF
#undef QF_BUILD_CLASS

} // namespace sequencediagram::lang::syntax
