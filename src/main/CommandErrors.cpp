/*
 * Builds message ids from the library's catalog and throws them as diagnostics. Every raise helper
 * ends in raiseMessageId, so the way an error is thrown is decided in one place and control does
 * not come back to the caller.
 */
#include "main/CommandErrors.hpp"

#include <vksv/Diagnostics.hpp>

#include <utility>

namespace sequencediagram::Command {

InvalidModelElement::InvalidModelElement()
    : resource_core::BaseMsgID(sd::core::kCommandCatalog, sd::core::commandKeys::InvalidModelElement) {}

} // namespace sequencediagram::Command

namespace sd::core {

void raiseMessageId(resource_core::BaseMsgID const& id) {
  vksvThrowIExceptionFromDiagnostic(vksvCreateDiagnostic(id, std::u16string()));
}

void raiseCommandError(char const* key, std::vector<resource_core::MsgArg> arguments) {
  raiseMessageId(resource_core::BaseMsgID(kCommandCatalog, key, std::move(arguments)));
}

void raiseInvalidModelElement() { raiseMessageId(sequencediagram::Command::InvalidModelElement()); }

} // namespace sd::core
