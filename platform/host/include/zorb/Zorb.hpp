// The class-object system as a library sees it: packages of classes with static methods and
// double-valued properties, registered by name and set up when the host asks for them.
//
// This is a small stand-in for a host's class-object system, with the names library code
// uses. Simplified on purpose:
// - a value (`COSValue`) is either empty or an object handle; there are no other kinds;
// - every method is static, takes no inputs and is called with an output count;
// - every property holds a `double` ("double scalar") and is read and written on the
//   instance bound under its class's qualified name ("<package>.<class>");
// - the method attributes, property flags, the add-class value and the bool parameter of
//   `HandleClassInfo` are kept as given and mean nothing here;
// - registries are process-wide; registration and set-up are meant for one thread at a
//   time (the host's start-up), while interning and bindings may be used from any thread.
// The host side (set-up, listing, calls, property access) is in zorb/Host.hpp.
#pragma once

#include <host/Export.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

/// Frees memory that was allocated with malloc or calloc and handed over to or from the
/// class-object system. A null pointer does nothing.
extern "C" HOST_API void utFree(void* memory);

namespace zorb {

namespace internal {

/// A name stored once per process: equal texts give the same stored string, so two interned
/// names compare by address. The default value is the empty name.
class HOST_API InternedString {
public:
  InternedString() noexcept = default;

  std::string const& str() const noexcept;
  char const* c_str() const noexcept { return str().c_str(); }

  friend bool operator==(InternedString a, InternedString b) { return a.text_ == b.text_; }
  friend bool operator!=(InternedString a, InternedString b) { return a.text_ != b.text_; }

private:
  friend HOST_API InternedString makeInterned(std::string_view name);
  explicit InternedString(std::string const* text) noexcept : text_(text) {}

  std::string const* text_ = nullptr;
};

/// The interned form of `name`; stays valid until the process ends.
HOST_API InternedString makeInterned(std::string_view name);

} // namespace internal

/// A value handed between the host and a library: empty, or an object handle (an instance
/// and the interned qualified name of its class).
class COSValue {
public:
  COSValue() noexcept = default;
  COSValue(void* instance, internal::InternedString className) noexcept
      : instance_(instance), className_(className) {}

  bool isEmpty() const noexcept { return instance_ == nullptr; }
  void* instance() const noexcept { return instance_; }
  internal::InternedString className() const noexcept { return className_; }

private:
  void* instance_ = nullptr;
  internal::InternedString className_;
};

namespace factory {

/// Attribute bits of a method, kept as given.
struct MethodAttributes {
  explicit MethodAttributes(int value = 0) noexcept : bits(value) {}
  int bits;
};

namespace impl {

/// The type names of a method's inputs and outputs.
struct Signature {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

class HOST_API Invoker {
public:
  /// What a method runs. `outputs` has room for at least max(outputCount, 1) values; the
  /// function fills them and may change `outputCount` (a method that always gives one
  /// output sets it to 1 when the caller asked for none).
  using Function = std::function<void(int& outputCount, std::vector<COSValue>& outputs)>;

  /// Fills `slot` from two comma-separated lists of type names (an empty text is an empty
  /// list; blanks around names and empty names are dropped). `reserved` is accepted for
  /// the form of the call and ignored; pass null. A null `slot` is refused by assertion.
  static void createSignature(char const* inputs, char const* outputs, void const* reserved,
                              Signature* slot);
};

} // namespace impl

/// The description of one static method: name, attributes, description text, signature and
/// the function that runs it.
class HOST_API ZorbMethod {
public:
  ZorbMethod(char const* name, MethodAttributes attributes, char const* description);
  ~ZorbMethod();
  ZorbMethod(ZorbMethod const&) = delete;
  ZorbMethod& operator=(ZorbMethod const&) = delete;

  std::string const& name() const noexcept { return name_; }
  std::string const& description() const noexcept { return description_; }
  MethodAttributes attributes() const noexcept { return attributes_; }
  impl::Signature const& signature() const noexcept { return signature_; }
  /// Where `Invoker::createSignature` writes the signature.
  impl::Signature* signatureSlot() noexcept { return &signature_; }

  void setInvoker(impl::Invoker::Function function) { invoker_ = std::move(function); }
  bool hasInvoker() const noexcept { return static_cast<bool>(invoker_); }
  /// Runs the invoker (see `Invoker::Function`); a method without one raises "host:zorb"
  /// "NoInvoker" with the method's name.
  void invoke(int& outputCount, std::vector<COSValue>& outputs) const;

private:
  std::string name_;
  std::string description_;
  MethodAttributes attributes_;
  impl::Signature signature_;
  impl::Invoker::Function invoker_;
};

/// A double-valued property of a class, read and written on an instance of it.
class HOST_API Property {
public:
  Property(char const* name, char const* description, int flags);
  virtual ~Property();
  Property(Property const&) = delete;
  Property& operator=(Property const&) = delete;

  std::string const& name() const noexcept { return name_; }
  std::string const& description() const noexcept { return description_; }
  int flags() const noexcept { return flags_; }

  virtual char const* typeName() const = 0;
  virtual double get(void* instance) const = 0;
  virtual void set(void* instance, double value) const = 0;

private:
  std::string name_;
  std::string description_;
  int flags_;
};

namespace impl {

/// The type name a property of value type `Value` reports; only `double` is known.
template <typename Value>
struct ValueTypeName;
template <>
struct ValueTypeName<double> {
  static constexpr char const* value = "double scalar";
};

/// Reads a property through a free function `Function` taking a `Class*` and returning
/// `Result`, which is converted to `Value`.
template <typename Value, typename Class, typename Function, typename Result>
class AdaptedClassGetter {
public:
  using ValueType = Value;
  using ClassType = Class;

  explicit AdaptedClassGetter(Function function) : function_(function) {}
  static char const* typeName() { return ValueTypeName<Value>::value; }
  Value operator()(Class* instance) const {
    return static_cast<Value>(static_cast<Result>(function_(instance)));
  }

private:
  Function function_;
};

/// Writes a property through a free function `Function` taking a `Class*` and a `Value`.
template <typename Value, typename Class, typename Function>
class AdaptedClassSetter {
public:
  using ValueType = Value;
  using ClassType = Class;

  explicit AdaptedClassSetter(Function function) : function_(function) {}
  static char const* typeName() { return ValueTypeName<Value>::value; }
  void operator()(Class* instance, Value value) const { function_(instance, value); }

private:
  Function function_;
};

/// A property made of a getter and a setter adapter over the same class and value type.
template <typename Getter, typename Setter>
class PropertyImpl final : public Property {
  static_assert(std::is_same<typename Getter::ValueType, double>::value &&
                    std::is_same<typename Setter::ValueType, double>::value,
                "properties hold doubles");
  static_assert(std::is_same<typename Getter::ClassType, typename Setter::ClassType>::value,
                "getter and setter of one class");

public:
  PropertyImpl(char const* name, char const* description, int flags, Getter getter,
               Setter setter)
      : Property(name, description, flags), getter_(getter), setter_(setter) {}

  char const* typeName() const override { return Getter::typeName(); }
  double get(void* instance) const override { return getter_(classInstance(instance)); }
  void set(void* instance, double value) const override {
    setter_(classInstance(instance), value);
  }

private:
  static typename Getter::ClassType* classInstance(void* instance) {
    return static_cast<typename Getter::ClassType*>(instance);
  }

  Getter getter_;
  Setter setter_;
};

} // namespace impl

/// What `COSClassInfo::defineClass` fills: the class's methods and properties, each kept in
/// the order it was added. A second member of the same name raises "host:zorb"
/// "DuplicateName" with that name (the refused object is released).
class HOST_API ClassDefinition {
public:
  ClassDefinition();
  ~ClassDefinition();
  ClassDefinition(ClassDefinition&&) noexcept;
  ClassDefinition& operator=(ClassDefinition&&) noexcept;

  void addMethod(std::unique_ptr<ZorbMethod> method);
  void addProperty(std::unique_ptr<Property> property);

  std::vector<std::unique_ptr<ZorbMethod>> const& methods() const noexcept { return methods_; }
  std::vector<std::unique_ptr<Property>> const& properties() const noexcept {
    return properties_;
  }

private:
  std::vector<std::unique_ptr<ZorbMethod>> methods_;
  std::vector<std::unique_ptr<Property>> properties_;
};

namespace detail {
/// Readies the built-in data type names (here only "double scalar"). Idempotent; a class's
/// `defineClass` calls it before declaring any member.
HOST_API void initStringDataTypes();
} // namespace detail

namespace basic {

/// Instances bound to the qualified names of their classes, so the host can reach the
/// instance a library handed out.
class HOST_API BindingRegistry {
public:
  /// Binds `instance` under `className` (a rebinding replaces the earlier name) and returns
  /// the handle that stands for it.
  static COSValue announce(void* instance, internal::InternedString className);
  /// Drops the binding of `instance`; an unbound instance changes nothing.
  static void remove(void* instance);
  /// The instance bound most recently under `className`, or null.
  static void* lookup(internal::InternedString className);
};

} // namespace basic
} // namespace factory

/// What a library tells the class-object system about one of its classes.
class HOST_API COSClassInfo {
public:
  virtual ~COSClassInfo();
  COSClassInfo(COSClassInfo const&) = delete;
  COSClassInfo& operator=(COSClassInfo const&) = delete;

  virtual char const* name() const = 0;
  virtual char const* description() const = 0;
  /// Declares the class's methods and properties.
  virtual void defineClass(factory::ClassDefinition& definition) = 0;
  /// A new instance made for the host, or null when the host cannot make instances.
  virtual void* newInstance() = 0;
  /// The host is done with `instance`.
  virtual void releaseInstance(void* instance) = 0;
  /// Whether instances are handles shared with the library rather than copies.
  virtual bool isHandleClass() const = 0;

protected:
  COSClassInfo() = default;
};

namespace factory {

/// A class info that holds its name and description.
class HOST_API ZorbFactoryClassInfo : public COSClassInfo {
public:
  ZorbFactoryClassInfo(char const* name, char const* description);
  ~ZorbFactoryClassInfo() override;

  char const* name() const override { return name_.c_str(); }
  char const* description() const override { return description_.c_str(); }

private:
  std::string name_;
  std::string description_;
};

/// The class info of a class `T` whose instances the library owns and hands out as
/// handles: the host cannot make one, releasing one drops its binding, and it is a handle
/// class. The flag is kept for the form of the declaration and means nothing here.
template <typename T, bool Flag>
class HandleClassInfo : public ZorbFactoryClassInfo {
public:
  using ZorbFactoryClassInfo::ZorbFactoryClassInfo;

  void* newInstance() override { return nullptr; }
  void releaseInstance(void* instance) override { basic::BindingRegistry::remove(instance); }
  bool isHandleClass() const override { return true; }
};

} // namespace factory

/// A package: a name and the classes its initialiser added.
class HOST_API COSPackage {
public:
  struct ClassEntry {
    std::unique_ptr<COSClassInfo> info;
    int options = 0;
    factory::ClassDefinition definition;
  };

  explicit COSPackage(std::string name);
  ~COSPackage();
  COSPackage(COSPackage const&) = delete;
  COSPackage& operator=(COSPackage const&) = delete;

  std::string const& name() const noexcept { return name_; }

  /// Takes `info` over; `options` is kept with the class. The package releases the info
  /// with `delete`, through its virtual destructor, so a class info allocated with calloc
  /// declares a class `operator new` that calls calloc and an `operator delete` that calls
  /// `utFree`. A null info is refused by assertion; a second class of the same name raises
  /// "host:zorb" "DuplicateName" (the refused info is released).
  void addClass(std::unique_ptr<COSClassInfo> info, int options);

  std::vector<ClassEntry>& classes() noexcept { return classes_; }
  std::vector<ClassEntry> const& classes() const noexcept { return classes_; }

private:
  std::string name_;
  std::vector<ClassEntry> classes_;
};

namespace factory {

/// Registers a package under `name`; `initialiser` is called with the package when the host
/// sets it up (zorb/Host.hpp). Registering a name again replaces the earlier registration
/// and drops its set-up package, which is set up afresh on the next request.
HOST_API void registerZorbPackage(std::string const& name,
                                  std::function<void(COSPackage*)> initialiser);

} // namespace factory
} // namespace zorb
