// The snapshot that Operations::deleteElements hands back: what was removed and where it sat,
// so that Operations::restoreDeletedElements can put it back.
#pragma once

#include <sd/core/Export.hpp>

#include <memory>

namespace sd::core {

class RestoreDeletedElementsInfoImpl;

/// A move-only handle that owns at most one snapshot record. The record holds the JSON text
/// of the deleted syntax and view elements and, for each element that sat in a collection
/// of its parent, a restorer that puts it back there.
///
/// Empty (owning no record) after default construction, after it was moved from and after
/// `reset`. Restoring from an empty handle restores nothing.
class SD_CORE_API RestoreDeletedElementsInfo {
public:
  RestoreDeletedElementsInfo() noexcept;
  /// Takes the record over; `impl` is left empty.
  explicit RestoreDeletedElementsInfo(std::unique_ptr<RestoreDeletedElementsInfoImpl> &&impl) noexcept;
  ~RestoreDeletedElementsInfo();

  RestoreDeletedElementsInfo(RestoreDeletedElementsInfo &&other) noexcept;
  /// Takes `other`'s record, leaving `other` empty, then destroys the record held before.
  /// Moving a handle into itself changes nothing.
  RestoreDeletedElementsInfo &operator=(RestoreDeletedElementsInfo &&other) noexcept;
  RestoreDeletedElementsInfo(RestoreDeletedElementsInfo const &) = delete;
  RestoreDeletedElementsInfo &operator=(RestoreDeletedElementsInfo const &) = delete;

  /// The owned record, or null when the handle is empty.
  RestoreDeletedElementsInfoImpl *getImpl() const noexcept { return impl.get(); }
  /// Destroys the owned record; the handle is empty afterwards.
  void reset() noexcept;

private:
  std::unique_ptr<RestoreDeletedElementsInfoImpl> impl;
};

} // namespace sd::core
