// The one exception type that carries a host message id (catalog, key, arguments).
#pragma once

#include <host/Export.hpp>
#include <resource_core/BaseMsgID.hpp>

#include <exception>
#include <new>
#include <string>
#include <vector>

namespace foundation::core::except {

/// Every message id raised in the process reaches its caller as this exception. `what()`
/// gives the id's `toString()` ("catalog:key", then "(a, b)" when there are arguments),
/// followed by ": " and the text when the text is not empty.
class HOST_API IException : public std::exception {
public:
  explicit IException(resource_core::BaseMsgID id, std::u16string text = {});
  ~IException() override;
  IException(IException const&) = default;
  IException& operator=(IException const&) = default;

  resource_core::BaseMsgID const& msgId() const noexcept { return id_; }
  std::string const& catalog() const noexcept { return id_.catalog(); }
  std::string const& key() const noexcept { return id_.key(); }
  std::vector<resource_core::MsgArg> const& arguments() const noexcept { return id_.arguments(); }
  /// The free text given when the diagnostic was made or thrown (often empty).
  std::u16string const& text() const noexcept { return text_; }

  char const* what() const noexcept override { return what_.c_str(); }

private:
  resource_core::BaseMsgID id_;
  std::u16string text_;
  std::string what_;
};

/// The exception to throw when memory cannot be had: a std::bad_alloc.
HOST_API std::bad_alloc bad_alloc();

} // namespace foundation::core::except
