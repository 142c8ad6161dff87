/*
 * Supplies the nil uuid, all bytes zero, and forwards to the invalid-element error.
 */
#include <sd/core/FinderUtils.hpp>

#include "main/CommandErrors.hpp"

namespace sd::core::FinderUtils {

boost::uuids::uuid getNilUuid() { return boost::uuids::uuid(); }

void throwInvalidElementException() { raiseInvalidModelElement(); }

} // namespace sd::core::FinderUtils
