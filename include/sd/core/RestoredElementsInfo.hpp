// The uuids of the elements that Operations::restoreDeletedElements put back.
#pragma once

#include <sd/core/Export.hpp>

#include <boost/uuid/uuid.hpp>

#include <set>
#include <utility>

namespace sd::core {

/// The restored syntax elements and the restored view elements, each set ordered by uuid.
class SD_CORE_API RestoredElementsInfo {
public:
  RestoredElementsInfo() = default;
  RestoredElementsInfo(std::set<boost::uuids::uuid> &&syntaxUuids, std::set<boost::uuids::uuid> &&viewUuids)
      : syntaxElements(std::move(syntaxUuids)), viewElements(std::move(viewUuids)) {}

  std::set<boost::uuids::uuid> const &getSyntaxElements() const noexcept { return syntaxElements; }
  std::set<boost::uuids::uuid> const &getViewElements() const noexcept { return viewElements; }
  void clear() noexcept {
    syntaxElements.clear();
    viewElements.clear();
  }

private:
  std::set<boost::uuids::uuid> syntaxElements;
  std::set<boost::uuids::uuid> viewElements;
};

} // namespace sd::core
