// UTF-8 and UTF-16 transcoding over Boost.Locale's code-unit traits, strict or lenient.
#pragma once

#include <boost/locale/utf.hpp>

#include <iterator>
#include <string>
#include <string_view>

namespace host::detail {

/// Decodes `text` from position `from`, handing each code point to `onCodePoint`, until the
/// end or the first code unit that does not start a well-formed sequence; returns that
/// unit's offset, or the length of `text` when all of it was decoded.
template <typename CharIn, typename OnCodePoint>
std::size_t decodeUntilInvalid(std::basic_string_view<CharIn> text, std::size_t from,
                               OnCodePoint&& onCodePoint) {
  namespace utf = boost::locale::utf;
  CharIn const* const begin = text.data();
  CharIn const* const end = begin + text.size();
  CharIn const* p = begin + from;
  while (p != end) {
    CharIn const* const start = p;
    utf::code_point const c = utf::utf_traits<CharIn>::decode(p, end);
    if (c == utf::illegal || c == utf::incomplete) {
      return static_cast<std::size_t>(start - begin);
    }
    onCodePoint(c);
  }
  return text.size();
}

/// `decodeUntilInvalid`, appending what it decodes to `out` in the other encoding.
template <typename CharOut, typename CharIn>
std::size_t transcodeUntilInvalid(std::basic_string_view<CharIn> text, std::size_t from,
                                  std::basic_string<CharOut>& out) {
  auto sink = std::back_inserter(out);
  return decodeUntilInvalid(text, from, [&sink](boost::locale::utf::code_point c) {
    sink = boost::locale::utf::utf_traits<CharOut>::encode(c, sink);
  });
}

/// Transcodes `text`, dropping every code unit that does not start a well-formed sequence
/// (only that unit: what follows it is decoded afresh). For texts meant for people.
template <typename CharOut, typename CharIn>
std::basic_string<CharOut> transcodeLeniently(std::basic_string_view<CharIn> text) {
  std::basic_string<CharOut> out;
  out.reserve(text.size());
  std::size_t position = 0;
  while ((position = transcodeUntilInvalid(text, position, out)) < text.size()) {
    ++position;
  }
  return out;
}

inline std::string lenientUtf8(std::u16string_view text) {
  return transcodeLeniently<char>(text);
}

inline std::u16string lenientUtf16(std::string_view text) {
  return transcodeLeniently<char16_t>(text);
}

} // namespace host::detail
