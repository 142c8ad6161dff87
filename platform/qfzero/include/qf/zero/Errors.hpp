// The framework's message ids and how it raises them.
#pragma once

#include <qf/zero/Export.hpp>

#include <string>
#include <vector>

namespace qf::zero::errors {

inline constexpr char const* kMessages = "qf0:messages";
inline constexpr char const* kQuery = "qf0:query";

/// Throws `foundation::core::except::IException` with the message id.
[[noreturn]] QF_ZERO_API void raise(char const* catalog, char const* key,
                                    std::vector<std::u16string> arguments = {});

} // namespace qf::zero::errors

// Keys of "qf0:messages":
//   NoActiveTransaction            a write while no transaction of the model is open
//   ElementNotValid                a write to a destroyed element
//   UniquenessConstraint           a map key already held by another element
//   CannotCreateCrossModelAssociation  an element of another model added or referenced
//   CannotCastIncompatibleTypes    a value or element of the wrong type for a property
//   ConstraintQueryMismatch        a query constraint on a property the class lacks
//   ContainmentCycle               an element added into its own containment subtree
//   CannotInstantiateAbstractClass instantiate() on an abstract class
//   DuplicateUuid                  an element created with a uuid the model holds already
//   InvalidValue                   a text that is not a valid value (uuid texts, parse input)
//   InjectedFault                  raised by the fault-injection hook (tests only)
// Keys of "qf0:query":
//   NoModel                        a query without a model
//   NoDataSourceForQuery           a query without a class to search
