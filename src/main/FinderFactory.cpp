/*
 * Sets up a factory by initialising its `model` from the argument.
 */
#include <sd/core/FinderFactory.hpp>

namespace sd::core {

FinderFactory::FinderFactory(qf::zero::Model const& factoryModel) : model(factoryModel) {}

} // namespace sd::core
