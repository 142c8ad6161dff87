// JSON value trees: what the candidate-element records render themselves as.
#pragma once

#include <boost/variant/recursive_variant.hpp>
#include <boost/variant/variant.hpp>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace sd::core {

// Alternatives by index: 0 null, 1 bool, 2 double, 3 string, 4 array, 5 object; the array and
// the object hold JSONValue again, on the heap. Build a string value from a std::u16string, never
// from a bare u"..." literal, which would convert to bool.
using JSONValue = boost::make_recursive_variant<
    std::nullptr_t, bool, double, std::u16string, std::vector<boost::recursive_variant_>,
    std::unordered_map<std::u16string, boost::recursive_variant_>>::type;

// Element order is meaningful.
using JSONArray = std::vector<JSONValue>;

// Keys are unique; iteration follows the hash table, so no key order is promised.
using JSONObject = std::unordered_map<std::u16string, JSONValue>;

} // namespace sd::core
