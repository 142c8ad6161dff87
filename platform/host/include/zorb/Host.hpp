// The class-object system as a host sees it: set a registered package up, list its classes
// with their methods and properties, call static methods and read and write properties.
//
// Classes are named by their qualified name, "<package>.<class>"; only classes of packages
// that are set up are found. Failures raise `foundation::core::except::IException` of
// catalog "host:zorb", with the name that was not found as the one argument:
// "UnknownPackage", "PackageNotSetUp", "UnknownClass", "UnknownMethod", "UnknownProperty",
// "NoBoundInstance" (no instance is bound under the class's qualified name); a method
// without an invoker raises "NoInvoker" and set-up lets the "DuplicateName" of
// zorb/Zorb.hpp through.
#pragma once

#include <host/Export.hpp>
#include <zorb/Zorb.hpp>

#include <string>
#include <vector>

namespace zorb::host {

struct MethodDescription {
  std::string name;
  std::string description;
  int attributes = 0;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

struct PropertyDescription {
  std::string name;
  std::string description;
  int flags = 0;
  std::string typeName;
};

struct ClassDescription {
  std::string name;          ///< as the class info gives it
  std::string qualifiedName; ///< "<package>.<class>"
  std::string description;
  int options = 0; ///< the value given to the package's add-class operation
  std::vector<MethodDescription> methods;      ///< in declaration order
  std::vector<PropertyDescription> properties; ///< in declaration order
};

/// Sets the package up: calls its initialiser, then `defineClass` of each class it added, in
/// the order they were added. A package already set up is left as it is. An exception from
/// the initialiser or a `defineClass` reaches the caller; the package then stays not set up
/// and the classes added so far are released.
HOST_API void setUpPackage(std::string const& packageName);

/// The classes of a set-up package, in the order they were added.
HOST_API std::vector<ClassDescription> describePackage(std::string const& packageName);

HOST_API ClassDescription describeClass(std::string const& qualifiedClassName);

/// Calls a static method. `outputCount` is the number of outputs asked for, and afterwards
/// the number the method reports; the result holds that many values (at most the
/// max(asked, 1) the call made room for).
HOST_API std::vector<COSValue> callStaticMethod(std::string const& qualifiedClassName,
                                                std::string const& methodName, int& outputCount);

/// Reads or writes a property on the instance bound under the class's qualified name.
HOST_API double getProperty(std::string const& qualifiedClassName,
                            std::string const& propertyName);
HOST_API void setProperty(std::string const& qualifiedClassName, std::string const& propertyName,
                          double value);

} // namespace zorb::host
