// A message id: the catalog and key of a host message plus its arguments.
#pragma once

#include <host/Export.hpp>

#include <string>
#include <utility>
#include <vector>

namespace resource_core {

/// One argument of a message; the only argument type the host knows is text.
using MsgArg = std::u16string;

/// Catalog, key and arguments of one host message. The wording of a message lives in the
/// host's catalog; code and tests only ever deal with these three parts.
class HOST_API BaseMsgID {
public:
  BaseMsgID(std::string catalog, std::string key, std::vector<MsgArg> arguments = {})
      : catalog_(std::move(catalog)), key_(std::move(key)), arguments_(std::move(arguments)) {}

  std::string const& catalog() const noexcept { return catalog_; }
  std::string const& key() const noexcept { return key_; }
  std::vector<MsgArg> const& arguments() const noexcept { return arguments_; }

  /// "catalog:key" followed by the arguments in parentheses, separated by ", " (no
  /// parentheses when there are none); arguments are converted to UTF-8 leniently (invalid
  /// units are dropped). For logs and test output.
  std::string toString() const;

  friend bool operator==(BaseMsgID const& a, BaseMsgID const& b) {
    return a.catalog_ == b.catalog_ && a.key_ == b.key_ && a.arguments_ == b.arguments_;
  }
  friend bool operator!=(BaseMsgID const& a, BaseMsgID const& b) { return !(a == b); }

private:
  std::string catalog_;
  std::string key_;
  std::vector<MsgArg> arguments_;
};

} // namespace resource_core
