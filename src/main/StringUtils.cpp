/*
 * Converts uuids to and from narrow and wide text. The wide parser turns every bad input into one
 * framework error, while the narrow one lets Boost's own exception through.
 */
#include <sd/core/StringUtils.hpp>

#include <fl/i18n/Utf.hpp>
#include <qf/zero/Errors.hpp>

#include <boost/lexical_cast.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <exception>
#include <ios>
#include <sstream>

namespace sd::core::StringUtils {

namespace {

/// Reads the text the way `boost::lexical_cast` does: no whitespace skipping, and the
/// uuid must take the whole text.
boost::optional<boost::uuids::uuid> readUuid(ustring const& text) {
  try {
    std::istringstream stream(fl::i18n::ustring_to_utf8(text));
    stream.unsetf(std::ios::skipws);
    boost::uuids::uuid uuid{};
    stream >> uuid;
    if (stream.fail() || stream.bad())
      return boost::none;
    // Reading one more character must hit the end: a valid uuid followed by a single space is
    // refused.
    if (stream.get() != std::istringstream::traits_type::eof())
      return boost::none;
    return uuid;
  } catch (std::exception const&) {
    return boost::none;
  }
}

} // namespace

std::string uuidToStdStr(boost::uuids::uuid const& uuid) { return boost::lexical_cast<std::string>(uuid); }

ustring uuidToStr(boost::uuids::uuid const& uuid) {
  std::string const narrow = uuidToStdStr(uuid);
  // Uuid text is just hex digits and dashes, so widening each char is exact.
  return ustring(narrow.begin(), narrow.end());
}

boost::uuids::uuid uuidFromStr(ustring const& text) {
  boost::optional<boost::uuids::uuid> const uuid = readUuid(text);
  if (!uuid)
    qf::zero::errors::raise(qf::zero::errors::kMessages, "InvalidValue");
  return *uuid;
}

// Also takes forms that uuidFromStr refuses, such as a uuid in braces or without dashes.
boost::uuids::uuid uuidFromStdStr(std::string const& text) { return boost::uuids::string_generator()(text); }

} // namespace sd::core::StringUtils
