/*
 * Holds integer flags that enter a process-wide registry on construction and leave it on
 * destruction, so that find can return a flag by name. The registry's mutex guards the list alone;
 * a flag's value is exchanged without it. A flag must stay at its address while registered,
 * because the list holds plain pointers.
 */
#include <vkfeature/VkFeature.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

/// Live flags in registration order. Constructed by the first flag, so it outlives every
/// flag that has static storage.
struct FeatureRegistry {
  std::mutex mutex;
  std::vector<VkFeature*> features;
};

FeatureRegistry& registry() {
  static FeatureRegistry instance;
  return instance;
}

std::string orEmpty(char const* text) { return text ? std::string(text) : std::string(); }

} // namespace

VkFeature::VkFeature(char const* name, char const* description, char const* sourceFile,
                     char const* group, int id, int defaultValue, ChangeCallback onChange)
    : name_(orEmpty(name)), description_(orEmpty(description)), sourceFile_(orEmpty(sourceFile)),
      group_(orEmpty(group)), id_(id), defaultValue_(defaultValue), onChange_(onChange),
      value_(defaultValue) {
  FeatureRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.features.push_back(this);
}

VkFeature::~VkFeature() {
  FeatureRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.features.erase(std::remove(r.features.begin(), r.features.end(), this), r.features.end());
}

void VkFeature::setValue(int value) {
  int const previous = value_.exchange(value);
  // The callback runs only on a real change: from 0, setValue(1) calls it once and a second
  // setValue(1) does not.
  if (previous != value && onChange_) {
    onChange_(*this);
  }
}

VkFeature* VkFeature::find(std::string_view name) {
  FeatureRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto const it = std::find_if(r.features.begin(), r.features.end(),
                               [name](VkFeature const* f) { return f->name_ == name; });
  // With duplicate names the earliest registered flag wins.
  return it == r.features.end() ? nullptr : *it;
}
