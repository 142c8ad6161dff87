// The uuids that one finder run yielded.
#pragma once

#include <sd/core/Export.hpp>

#include <boost/unordered_set.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstddef>

namespace sd::core {

/// A set of element uuids; its order carries no meaning.
class SD_CORE_API FinderResults {
public:
  using Set = boost::unordered_set<boost::uuids::uuid>;
  using const_iterator = Set::const_iterator;

  explicit FinderResults(Set&& uuids);

  const_iterator begin() const { return uuids.begin(); }
  const_iterator end() const { return uuids.end(); }
  std::size_t size() const { return uuids.size(); }
  bool empty() const { return uuids.empty(); }
  Set const& toSTLCollection() const { return uuids; }
  /// The same uuids, in any order.
  bool operator==(FinderResults const& other) const;

private:
  Set uuids;
};

} // namespace sd::core
