// Text and identity types shared by the library's interfaces.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <string>

namespace sd::core {

/// Every name, id, style name, URI and condition text is UTF-16.
using ustring = std::u16string;

} // namespace sd::core
