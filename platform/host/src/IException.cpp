/*
 * Composes the exception's narrow description once, at construction: the rendered id, then a colon
 * and the text in UTF-8 unless the text is empty.
 */
#include <foundation/core/except/IException.hpp>

#include "UtfCodec.hpp"

#include <utility>

namespace foundation::core::except {

IException::IException(resource_core::BaseMsgID id, std::u16string text)
    : id_(std::move(id)), text_(std::move(text)), what_(id_.toString()) {
  if (!text_.empty()) {
    what_ += ": " + host::detail::lenientUtf8(text_);
  }
}

IException::~IException() = default;

std::bad_alloc bad_alloc() { return std::bad_alloc(); }

} // namespace foundation::core::except
