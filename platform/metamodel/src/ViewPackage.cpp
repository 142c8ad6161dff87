/*
 * Expands the shared package body for the view classes, with their own prefix and description.
 */
#include <sequencediagram/lang/view/View.hpp>

#include "PackageSource.hpp"

namespace sequencediagram::lang::view {
#define QF_PACKAGE_PREFIX "sequencediagram.lang.view."
#define QF_PACKAGE_DEF <sequencediagram/lang/view/View.def>
#include "PackageBody.inc"
} // namespace sequencediagram::lang::view
