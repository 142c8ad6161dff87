// A feature flag of the host: a named integer value that the host sets and library code
// reads, found by name through a process-wide registry.
#pragma once

#include <host/Export.hpp>

#include <atomic>
#include <string>
#include <string_view>

/// One feature flag. A library usually defines its flags as objects with static storage, so
/// a flag lives from library load to unload; it is in the registry for exactly that time.
///
/// The two integers of the constructor: the first is an identifier that the host may use to
/// track the flag (kept and reported, with no other meaning here); the second is the flag's
/// default, the value it starts with. How a library interprets the value is its own
/// affair (commonly "on" when greater than 0).
///
/// Not copyable or movable: the registry refers to the object by address.
class HOST_API VkFeature {
public:
  /// Called after `setValue` has changed the value (not when the value stays the same).
  using ChangeCallback = void (*)(VkFeature&);

  /// Null texts count as empty. `onChange` may be null.
  VkFeature(char const* name, char const* description, char const* sourceFile,
            char const* group, int id, int defaultValue, ChangeCallback onChange);
  ~VkFeature();
  VkFeature(VkFeature const&) = delete;
  VkFeature& operator=(VkFeature const&) = delete;

  char const* name() const noexcept { return name_.c_str(); }
  char const* description() const noexcept { return description_.c_str(); }
  char const* sourceFile() const noexcept { return sourceFile_.c_str(); }
  char const* group() const noexcept { return group_.c_str(); }
  int id() const noexcept { return id_; }
  int defaultValue() const noexcept { return defaultValue_; }
  ChangeCallback changeCallback() const noexcept { return onChange_; }

  /// The current value; `defaultValue()` until the host sets another.
  int value() const noexcept { return value_.load(std::memory_order_relaxed); }

  /// Stores `value`; when it differs from the current value, calls the change callback (if
  /// any) afterwards. An exception from the callback reaches the caller, the new value kept.
  void setValue(int value);

  /// The live flag registered under `name`, or null. When several live flags share a name,
  /// the one registered first.
  static VkFeature* find(std::string_view name);

private:
  std::string name_;
  std::string description_;
  std::string sourceFile_;
  std::string group_;
  int id_;
  int defaultValue_;
  ChangeCallback onChange_;
  std::atomic<int> value_;
};
