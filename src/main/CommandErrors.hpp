// The message ids that the library raises itself (catalog "sequencediagram:Command") and
// the one way they are raised.
#pragma once

#include <sd/core/Export.hpp>

#include <resource_core/BaseMsgID.hpp>

#include <string>
#include <vector>

namespace sequencediagram::Command {

/// Catalog "sequencediagram:Command", key "InvalidModelElement", no arguments.
class SD_CORE_API InvalidModelElement : public resource_core::BaseMsgID {
public:
  InvalidModelElement();
};

} // namespace sequencediagram::Command

namespace sd::core {

/// The catalog of the library's own messages.
inline constexpr char const* kCommandCatalog = "sequencediagram:Command";

/// The keys of "sequencediagram:Command". Only "DuplicateLifelineError" (the derived name of
/// the lifeline that already stands for the backend element) and "InvalidDiagramContent"
/// (the name of the failed load check) carry an argument.
namespace commandKeys {
inline constexpr char const* InvalidModelElement = "InvalidModelElement";
inline constexpr char const* NamedElementTypeDoesNotSupportBackendID = "NamedElementTypeDoesNotSupportBackendID";
inline constexpr char const* NamedElementTypeDoesNotSupportCoveredLifeline =
    "NamedElementTypeDoesNotSupportCoveredLifeline";
inline constexpr char const* OperandTypeDoesNotSupportGuardCondition = "OperandTypeDoesNotSupportGuardCondition";
inline constexpr char const* DirectMessageBetweenAncestorAndDescendant = "DirectMessageBetweenAncestorAndDescendant";
inline constexpr char const* CompositeFragmentTypeMustHaveOneOperand = "CompositeFragmentTypeMustHaveOneOperand";
inline constexpr char const* InvalidLoopBoundSpecification = "InvalidLoopBoundSpecification";
inline constexpr char const* DuplicateLifelineError = "DuplicateLifelineError";
inline constexpr char const* DeleteUnsupportedElement = "DeleteUnsupportedElement";
/// restoreDeletedElements (no arguments): the neighbours that restored fragments or view
/// lifelines had in their chain no longer stand next to each other in the same place, so
/// putting the elements back would cut the chain.
inline constexpr char const* RestoreConflict = "RestoreConflict";
/// Loading a saved diagram (main/LoadChecks): a record without a view text (no argument),
/// and parsed models that fail a check (one argument, the check's name).
inline constexpr char const* MissingViewModel = "MissingViewModel";
inline constexpr char const* InvalidDiagramContent = "InvalidDiagramContent";
/// `SequenceDiagram::modify`, the constructors and a styler's end (no arguments): the edit's
/// transactions were rolled back before they could be committed (a transaction begun
/// before them was rolled back in the meantime), so nothing of the edit is kept.
inline constexpr char const* TransactionCommitRefused = "TransactionCommitRefused";
} // namespace commandKeys

// Exported because the lookup templates of OperationsLookups.hpp call them from wherever
// they are instantiated.

/// Makes a diagnostic from `id` (empty text) and throws it as
/// `foundation::core::except::IException`.
[[noreturn]] SD_CORE_API void raiseMessageId(resource_core::BaseMsgID const& id);
/// Raises catalog "sequencediagram:Command" with `key` and `arguments`.
[[noreturn]] SD_CORE_API void raiseCommandError(char const* key, std::vector<resource_core::MsgArg> arguments = {});
/// Raises "sequencediagram:Command" "InvalidModelElement".
[[noreturn]] SD_CORE_API void raiseInvalidModelElement();

} // namespace sd::core
