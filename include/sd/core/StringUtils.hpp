// Element uuids as text and back, in UTF-16 and in narrow form.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/Types.hpp>

#include <boost/uuid/uuid.hpp>

#include <string>

namespace sd::core::StringUtils {

/// 36 characters: lower-case hexadecimal digits in the groups 8-4-4-4-12 joined by "-".
SD_CORE_API ustring uuidToStr(boost::uuids::uuid const& uuid);
SD_CORE_API std::string uuidToStdStr(boost::uuids::uuid const& uuid);
/// Exactly the 8-4-4-4-12 form (digits of either case, no braces, nothing before or
/// after); anything else raises "qf0:messages" "InvalidValue".
SD_CORE_API boost::uuids::uuid uuidFromStr(ustring const& text);
/// Boost's string generator: optional braces, all four dashes or none; anything else
/// raises std::runtime_error "invalid uuid string".
SD_CORE_API boost::uuids::uuid uuidFromStdStr(std::string const& text);

} // namespace sd::core::StringUtils
