/*
 * Takes over a set of uuids by move and compares two results by content.
 */
#include <sd/core/FinderResults.hpp>

#include <utility>

namespace sd::core {

FinderResults::FinderResults(Set&& results) : uuids(std::move(results)) {}

bool FinderResults::operator==(FinderResults const& other) const {
  if (uuids.size() != other.uuids.size())
    return false;
  // With equal sizes, looking one way is enough.
  for (boost::uuids::uuid const& uuid : uuids)
    if (other.uuids.count(uuid) == 0)
      return false;
  return true;
}

} // namespace sd::core
