/*
 * Defines the destructors of CommandModel and CommandTransaction out of line, both defaulted.
 */
#include <sd/core/CommandModel.hpp>

#include <sd/core/CommandTransaction.hpp>

namespace sd::core {

CommandModel::~CommandModel() = default;
CommandTransaction::~CommandTransaction() = default;

} // namespace sd::core
