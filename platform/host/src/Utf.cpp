/*
 * Converts strictly between UTF-8 and UTF-16: one malformed sequence makes the whole conversion
 * throw, and no partial result is handed out. The validity test runs the same decoder, so it
 * accepts exactly the text that to_utf8 converts.
 */
#include <fl/i18n/Utf.hpp>

#include <foundation/core/except/IException.hpp>
#include <resource_core/BaseMsgID.hpp>

#include "UtfCodec.hpp"

namespace fl::i18n {
namespace {

/// Converts well-formed text; the first bad sequence raises "host:i18n" `key`, with its
/// offset as the exception's text.
template <typename CharOut, typename CharIn>
std::basic_string<CharOut> convertStrict(std::basic_string_view<CharIn> text, char const* key) {
  std::basic_string<CharOut> result;
  // Only a first guess at the size: one UTF-16 unit can become three UTF-8 bytes, so the string
  // may still grow.
  result.reserve(text.size());
  std::size_t const stop = host::detail::transcodeUntilInvalid(text, 0, result);
  if (stop != text.size()) {
    std::string const where = "at offset " + std::to_string(stop);
    throw foundation::core::except::IException(resource_core::BaseMsgID("host:i18n", key),
                                               std::u16string(where.begin(), where.end()));
  }
  return result;
}

} // namespace

std::string to_utf8(std::u16string_view text) {
  return convertStrict<char>(text, "InvalidUTF16");
}

std::u16string to_utf16(std::string_view text) {
  return convertStrict<char16_t>(text, "InvalidUTF8");
}

bool isValidUtf16(std::u16string_view text) noexcept {
  return host::detail::decodeUntilInvalid(text, 0, [](boost::locale::utf::code_point) {}) ==
         text.size();
}

} // namespace fl::i18n
