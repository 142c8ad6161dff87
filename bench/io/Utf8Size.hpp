// The size in UTF-8 of a UTF-16 text, for benchmarks that give MB/s in both encodings.
#pragma once

#include <cstdint>
#include <string>

namespace benchtext {

inline std::int64_t utf8Size(std::u16string const& text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      n += 4;
      ++i;
    } else {
      n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return n;
}

} // namespace benchtext
