// Pieces of the JSON trees that the candidate-element records share.
#pragma once

#include <sd/core/JSONValue.hpp>

#include <string>
#include <utility>

namespace sd::core {

// {"uri": uri, "name": name}, the object of every named backend element.
inline JSONObject uriNameJSON(std::u16string const& uri, std::u16string const& name) {
  JSONObject object;
  object.emplace(u"uri", uri);
  object.emplace(u"name", name);
  return object;
}

// An array of render(element) for each element, in order, reserved to the final size.
template <typename Container, typename Render>
JSONArray arrayJSON(Container const& elements, Render render) {
  JSONArray array;
  array.reserve(elements.size());
  for (auto const& element : elements)
    array.emplace_back(render(element));
  return array;
}

} // namespace sd::core
