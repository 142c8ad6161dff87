/*
 * Registers packages by name, sets them up on request and answers queries by qualified class name.
 * Registration stores only an initialiser; setUpPackage runs it, lets each class fill its
 * definition and then publishes the package, whose classes cannot be found before that. Class
 * descriptions, static calls and property access all start from a search of the packages already
 * set up. Property access also needs an instance bound to the class.
 */
#include <zorb/Host.hpp>

#include "ZorbErrors.hpp"

#include <algorithm>
#include <map>

namespace zorb {
namespace {

struct PackageRecord {
  std::function<void(COSPackage*)> initialiser;
  std::unique_ptr<COSPackage> package; // null until set up
};

std::map<std::string, PackageRecord>& packages() {
  static std::map<std::string, PackageRecord> registry;
  return registry;
}

std::string qualifiedName(COSPackage const& package, COSPackage::ClassEntry const& entry) {
  return package.name() + "." + entry.info->name();
}

PackageRecord& findPackage(std::string const& name) {
  auto const it = packages().find(name);
  if (it == packages().end()) {
    detail::raise("UnknownPackage", name);
  }
  return it->second;
}

// References into the registry, valid while the package stays registered and its class list
// unchanged.
struct FoundClass {
  COSPackage const& package;
  COSPackage::ClassEntry const& entry;
};

FoundClass findClass(std::string const& qualified) {
  for (auto const& [name, record] : packages()) {
    if (!record.package) {
      continue;
    }
    for (COSPackage::ClassEntry const& entry : record.package->classes()) {
      // Compares the joined name instead of splitting the argument, so package names may
      // themselves contain dots: "a.b" and "C" match "a.b.C".
      if (qualifiedName(*record.package, entry) == qualified) {
        return FoundClass{*record.package, entry};
      }
    }
  }
  detail::raise("UnknownClass", qualified);
}

template <typename Member>
Member const& findMember(std::vector<std::unique_ptr<Member>> const& members,
                         std::string const& name, char const* missingKey) {
  auto const it = std::find_if(members.begin(), members.end(),
                               [&name](auto const& m) { return m->name() == name; });
  if (it == members.end()) {
    detail::raise(missingKey, name);
  }
  return **it;
}

/// The property and the instance it is read or written on.
std::pair<factory::Property const*, void*> boundProperty(std::string const& qualifiedClassName,
                                                         std::string const& propertyName) {
  COSPackage::ClassEntry const& entry = findClass(qualifiedClassName).entry;
  factory::Property const& property =
      findMember(entry.definition.properties(), propertyName, "UnknownProperty");
  // The binding is searched under the full qualified name, so the instance must have been
  // announced under that same name, package included.
  void* const instance =
      factory::basic::BindingRegistry::lookup(internal::makeInterned(qualifiedClassName));
  if (!instance) {
    detail::raise("NoBoundInstance", qualifiedClassName);
  }
  return {&property, instance};
}

host::ClassDescription describe(COSPackage const& package, COSPackage::ClassEntry const& entry) {
  host::ClassDescription result;
  result.name = entry.info->name();
  result.qualifiedName = qualifiedName(package, entry);
  result.description = entry.info->description();
  result.options = entry.options;
  for (auto const& method : entry.definition.methods()) {
    result.methods.push_back(host::MethodDescription{
        method->name(), method->description(), method->attributes().bits,
        method->signature().inputs, method->signature().outputs});
  }
  for (auto const& property : entry.definition.properties()) {
    result.properties.push_back(host::PropertyDescription{
        property->name(), property->description(), property->flags(), property->typeName()});
  }
  return result;
}

} // namespace

namespace factory {

void registerZorbPackage(std::string const& name, std::function<void(COSPackage*)> initialiser) {
  // Registering a known name replaces its record and destroys a package already set up under it,
  // which must then be set up again.
  packages()[name] = PackageRecord{std::move(initialiser), nullptr};
}

} // namespace factory

namespace host {

void setUpPackage(std::string const& packageName) {
  PackageRecord const& record = findPackage(packageName);
  if (record.package) {
    return;
  }
  // A copy: the initialiser may register packages itself.
  std::function<void(COSPackage*)> const initialiser = record.initialiser;
  auto package = std::make_unique<COSPackage>(packageName);
  if (initialiser) {
    // The package is not in the registry yet: if the initialiser throws, the record stays without
    // one and a later call starts afresh.
    initialiser(package.get());
  }
  // Runs after the initialiser so that every class it added gets defined.
  for (COSPackage::ClassEntry& entry : package->classes()) {
    entry.info->defineClass(entry.definition);
  }
  // Looked up again because the code run above may have replaced the record or set this package up
  // itself. In the second case the package already stored is kept and this one is dropped.
  auto const it = packages().find(packageName);
  if (it != packages().end() && !it->second.package) {
    it->second.package = std::move(package);
  }
}

std::vector<ClassDescription> describePackage(std::string const& packageName) {
  PackageRecord const& record = findPackage(packageName);
  if (!record.package) {
    detail::raise("PackageNotSetUp", packageName);
  }
  std::vector<ClassDescription> result;
  for (COSPackage::ClassEntry const& entry : record.package->classes()) {
    result.push_back(describe(*record.package, entry));
  }
  return result;
}

ClassDescription describeClass(std::string const& qualifiedClassName) {
  FoundClass const found = findClass(qualifiedClassName);
  return describe(found.package, found.entry);
}

std::vector<COSValue> callStaticMethod(std::string const& qualifiedClassName,
                                       std::string const& methodName, int& outputCount) {
  COSPackage::ClassEntry const& entry = findClass(qualifiedClassName).entry;
  factory::ZorbMethod const& method =
      findMember(entry.definition.methods(), methodName, "UnknownMethod");
  // At least one slot, so a method called with outputCount 0 can still store a first value.
  std::vector<COSValue> outputs(static_cast<std::size_t>(std::max(outputCount, 1)));
  method.invoke(outputCount, outputs);
  // Keeps as many values as the method reports, within the slots present: 5 reported with 2 slots
  // keeps 2, and -1 keeps none. The caller's outputCount stays as the method left it.
  outputs.resize(std::min(static_cast<std::size_t>(std::max(outputCount, 0)), outputs.size()));
  return outputs;
}

double getProperty(std::string const& qualifiedClassName, std::string const& propertyName) {
  auto const [property, instance] = boundProperty(qualifiedClassName, propertyName);
  return property->get(instance);
}

void setProperty(std::string const& qualifiedClassName, std::string const& propertyName,
                 double value) {
  auto const [property, instance] = boundProperty(qualifiedClassName, propertyName);
  property->set(instance, value);
}

} // namespace host
} // namespace zorb
