// The entry points a host calls when it loads and unloads the library.
#pragma once

#include <sd/core/Export.hpp>

extern "C" {

/// Registers the class-object package "sequencediagram.internal.core.kernel" with its
/// class "LayoutConfig", through which the host reads and changes the layout values.
/// Each call registers the package again.
SD_CORE_API void QJInitialize_sequencediagram_core_kernel();

/// Does nothing: the registration stays for the life of the process.
SD_CORE_API void QJTerminate_sequencediagram_core_kernel();
}
