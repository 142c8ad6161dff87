/*
 * Keeps the class-object model: packages hold classes, classes hold uniquely named methods and
 * properties, and a method runs through its invoker. Two process-wide tables, each with its own
 * mutex, sit beside it: one turns equal names into one shared string, the other binds instances to
 * class names. An instance is announced under an interned class name and later found by that name,
 * newest first. Name clashes and a method without an invoker raise errors from catalog host:zorb.
 */
#include <zorb/Zorb.hpp>

#include <foundation/core/diag/terminate.hpp>

#include "ZorbErrors.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

extern "C" void utFree(void* memory) { std::free(memory); }

namespace zorb {
namespace internal {
namespace {

struct InternTable {
  std::mutex mutex;
  std::unordered_set<std::string> names; // elements keep their address on rehash
};

InternTable& internTable() {
  static InternTable table;
  return table;
}

} // namespace

std::string const& InternedString::str() const noexcept {
  // Static because the result is a reference, which has to outlive the call.
  static std::string const empty;
  return text_ ? *text_ : empty;
}

InternedString makeInterned(std::string_view name) {
  InternTable& table = internTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // A repeated name yields the element already in the set, so equal names share one address.
  // Nothing here erases names, so the pointer lasts as long as the table.
  return InternedString(&*table.names.emplace(name).first);
}

} // namespace internal

namespace factory {
namespace impl {
namespace {

std::vector<std::string> typeNames(char const* list) {
  std::vector<std::string> names;
  std::string_view rest = list ? list : "";
  while (!rest.empty()) {
    // Without a comma find gives npos, which min turns into the full length, so the last name is
    // taken whole. For "double, string" comma is 6, leaving " string", whose leading space the
    // trim below drops.
    std::size_t const comma = std::min(rest.find(','), rest.size());
    std::string_view name = rest.substr(0, comma);
    // Clamped because after the last name comma + 1 is past the end, which remove_prefix does not
    // allow.
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    std::size_t const first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      // A blank entry, as in "a,,b", adds no name.
      continue;
    }
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    names.emplace_back(name);
  }
  return names;
}

} // namespace

void Invoker::createSignature(char const* inputs, char const* outputs, void const* /*reserved*/,
                              Signature* slot) {
  if (!FL_DIAG_CHECK(slot != nullptr, "zorb/Zorb", __LINE__)) {
    return;
  }
  *slot = Signature{typeNames(inputs), typeNames(outputs)};
}

} // namespace impl

ZorbMethod::ZorbMethod(char const* name, MethodAttributes attributes, char const* description)
    : name_(name ? name : ""), description_(description ? description : ""),
      attributes_(attributes) {}

ZorbMethod::~ZorbMethod() = default;

void ZorbMethod::invoke(int& outputCount, std::vector<COSValue>& outputs) const {
  if (!invoker_) {
    zorb::detail::raise("NoInvoker", name_);
  }
  invoker_(outputCount, outputs);
}

Property::Property(char const* name, char const* description, int flags)
    : name_(name ? name : ""), description_(description ? description : ""), flags_(flags) {}

Property::~Property() = default;

ClassDefinition::ClassDefinition() = default;
ClassDefinition::~ClassDefinition() = default;
ClassDefinition::ClassDefinition(ClassDefinition&&) noexcept = default;
ClassDefinition& ClassDefinition::operator=(ClassDefinition&&) noexcept = default;

namespace {

template <typename Member>
void addUnique(std::vector<std::unique_ptr<Member>>& members, std::unique_ptr<Member> member) {
  if (!FL_DIAG_CHECK(member != nullptr, "zorb/Zorb", __LINE__)) {
    return;
  }
  // Names are compared within one list only, so a method and a property may share a name. A clash
  // throws before push_back and leaves the list as it was.
  bool const taken = std::any_of(members.begin(), members.end(), [&member](auto const& m) {
    return m->name() == member->name();
  });
  if (taken) {
    zorb::detail::raise("DuplicateName", member->name());
  }
  members.push_back(std::move(member));
}

} // namespace

void ClassDefinition::addMethod(std::unique_ptr<ZorbMethod> method) {
  addUnique(methods_, std::move(method));
}

void ClassDefinition::addProperty(std::unique_ptr<Property> property) {
  addUnique(properties_, std::move(property));
}

namespace detail {
void initStringDataTypes() { internal::makeInterned("double scalar"); }
} // namespace detail

namespace basic {
namespace {

struct Bindings {
  std::mutex mutex;
  std::vector<std::pair<void*, internal::InternedString>> entries; // oldest first
};

Bindings& bindings() {
  static Bindings instance;
  return instance;
}

// The caller must hold b.mutex; it is not recursive, so locking it here as well would deadlock.
void eraseBinding(Bindings& b, void* instance) {
  b.entries.erase(std::remove_if(b.entries.begin(), b.entries.end(),
                                 [instance](auto const& e) { return e.first == instance; }),
                  b.entries.end());
}

} // namespace

COSValue BindingRegistry::announce(void* instance, internal::InternedString className) {
  Bindings& b = bindings();
  std::lock_guard<std::mutex> lock(b.mutex);
  // An instance has at most one entry, so announcing it again moves it to the newest position.
  eraseBinding(b, instance);
  b.entries.emplace_back(instance, className);
  return COSValue(instance, className);
}

void BindingRegistry::remove(void* instance) {
  Bindings& b = bindings();
  std::lock_guard<std::mutex> lock(b.mutex);
  eraseBinding(b, instance);
}

void* BindingRegistry::lookup(internal::InternedString className) {
  Bindings& b = bindings();
  std::lock_guard<std::mutex> lock(b.mutex);
  // Searches from the back: after two instances announce the same class the second is found, and
  // the first again once the second is removed.
  auto const it = std::find_if(b.entries.rbegin(), b.entries.rend(),
                               [className](auto const& e) { return e.second == className; });
  return it == b.entries.rend() ? nullptr : it->first;
}

} // namespace basic

ZorbFactoryClassInfo::ZorbFactoryClassInfo(char const* name, char const* description)
    : name_(name ? name : ""), description_(description ? description : "") {}

ZorbFactoryClassInfo::~ZorbFactoryClassInfo() = default;

} // namespace factory

COSClassInfo::~COSClassInfo() = default;

COSPackage::COSPackage(std::string name) : name_(std::move(name)) {}

COSPackage::~COSPackage() = default;

void COSPackage::addClass(std::unique_ptr<COSClassInfo> info, int options) {
  if (!FL_DIAG_CHECK(info != nullptr, "zorb/COSPackage", __LINE__)) {
    return;
  }
  std::string_view const name = info->name();
  bool const taken = std::any_of(classes_.begin(), classes_.end(),
                                 [name](ClassEntry const& c) { return c.info->name() == name; });
  if (taken) {
    zorb::detail::raise("DuplicateName", name);
  }
  // The definition starts empty and is filled when the package is set up.
  classes_.push_back(ClassEntry{std::move(info), options, factory::ClassDefinition()});
}

} // namespace zorb
