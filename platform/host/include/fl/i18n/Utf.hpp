// Conversion between UTF-16 and UTF-8.
#pragma once

#include <host/Export.hpp>

#include <string>
#include <string_view>

namespace fl::i18n {

/// UTF-16 to UTF-8. Invalid input (a lone surrogate) raises
/// `foundation::core::except::IException` "host:i18n" "InvalidUTF16" (no arguments; the
/// exception's text names the offset of the first bad code unit).
HOST_API std::string to_utf8(std::u16string_view text);

/// The same conversion as `to_utf8`, under the name library code calls it by.
inline std::string ustring_to_utf8(std::u16string_view text) { return to_utf8(text); }

/// UTF-8 to UTF-16. Invalid input (a stray or missing continuation byte, an overlong form,
/// an encoded surrogate, a code point above U+10FFFF) raises "host:i18n" "InvalidUTF8", the
/// text naming the offset of the first bad byte.
HOST_API std::u16string to_utf16(std::string_view text);

/// True when `text` is well-formed UTF-16 (no unpaired surrogate).
HOST_API bool isValidUtf16(std::u16string_view text) noexcept;

} // namespace fl::i18n
