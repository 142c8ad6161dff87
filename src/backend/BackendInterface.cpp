/*
 * Gives the backend interface its out-of-line destructor, whose body is empty.
 */
#include <sd/core/BackendInterface.hpp>

namespace sd::core {

BackendInterface::~BackendInterface() {}

} // namespace sd::core
