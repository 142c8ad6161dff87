/*
 * Expands the shared package body with the name prefix and class description of the syntax
 * metamodel.
 */
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include "PackageSource.hpp"

namespace sequencediagram::lang::syntax {
#define QF_PACKAGE_PREFIX "sequencediagram.lang.syntax."
#define QF_PACKAGE_DEF <sequencediagram/lang/syntax/Syntax.def>
#include "PackageBody.inc"
} // namespace sequencediagram::lang::syntax
