// The syntax metamodel: interaction, lifelines, fragments, operands, messages and their
// conditions. The classes are generated from Syntax.def; the chain operations of
// fragments, the operand set-up and the lifeline's derived name are written by hand.
#pragma once

#include <sequencediagram/lang/Export.hpp>
#include <sequencediagram/lang/detail/Support.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sequencediagram::lang::syntax {

/// How a message is triggered: by a change of a signal (rising, falling, crossing) or by
/// the arrival of a message on a port.
enum class MessageType : std::int32_t { SignalTriggered = 1, MessageTriggered = 2 };

struct PackageBuilder;

// The generation passes: the include order matters, so the formatter leaves it alone.
// clang-format off
#define QF_PASS 1
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/syntax/Syntax.def>
#include <sequencediagram/lang/detail/EndPass.hpp>

#define QF_PASS 2
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/syntax/Syntax.def>
#include <sequencediagram/lang/detail/EndPass.hpp>

#define QF_PASS 3
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/syntax/Syntax.def>
#include <sequencediagram/lang/detail/EndPass.hpp>

#define QF_PASS 4
#include <sequencediagram/lang/detail/BeginPass.hpp>
#include <sequencediagram/lang/syntax/Syntax.def>
#include <sequencediagram/lang/detail/EndPass.hpp>
// clang-format on

// The hand-written operations, in short:
//  - `FragmentImpl::setNext(f)` inserts f directly after this fragment, in this fragment's
//    operand; f leaves the chain it was in first. Inserting several fragments one after the
//    other behind the same fragment leaves the last one first.
//  - `FragmentImpl::unlink()` takes the fragment out of its chain, joins its neighbours and
//    clears its operand. Neither walks the chain, so a damaged chain cannot trap them.
//  - `OperandImpl::setUp()` gives a new operand its head and tail fragments, linked head
//    then tail; an operand that has them already is left as it is.
//  - `LifelineImpl::getDerivedName()` is the names of the lifeline's ancestors from the
//    top-level lifeline down to the lifeline itself, joined by "/" (for example
//    "Car/Engine/Starter"), so that lifelines of one name under different parents can be
//    told apart.

} // namespace sequencediagram::lang::syntax
