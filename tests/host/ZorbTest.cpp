// The class-object system: a package with one class that has a static method handing out an
// instance and two double properties, declared the way a library declares its classes.
#include <zorb/Host.hpp>
#include <zorb/Zorb.hpp>

#include <foundation/core/except/IException.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

using foundation::core::except::IException;
using resource_core::BaseMsgID;
namespace factory = zorb::factory;

// The defaults are what PropertiesReadAndWriteTheBoundInstance reads before its first write, so
// changing 120 or 30 breaks that test.
struct Spacing {
  double Width = 120;
  double Height = 30;
};

// The accessors are plain functions taking the instance first, because addProperty accepts exactly
// these two function pointer types.
double getWidth(Spacing* s) { return s->Width; }
void setWidth(Spacing* s, double v) { s->Width = v; }
double getHeight(Spacing* s) { return s->Height; }
void setHeight(Spacing* s, double v) { s->Height = v; }

// Counts over the whole process and is not reset between tests, so a test saves the value first
// and compares the difference.
int infosDestroyed = 0;

/// What a test's class does when it is defined.
struct ClassBehaviour {
  // Serves twice in defineClass: as the output type in the signature of getInstance and, interned,
  // as the class name of the handle. SetUp keeps it equal to cls.
  std::string qualifiedName;
  // Not owned; points at the fixture's own Spacing.
  Spacing* instance = nullptr;
  int defineCalls = 0;
  // Read when defineClass runs, not at registration, so a test may change it up to the call of
  // setUpPackage.
  bool failDefine = false;
  bool duplicateProperty = false;
};

/// A class info as a library writes it: allocated zero-filled with calloc, released through
/// its deleting destructor with utFree.
class SpacingClassInfo final : public factory::HandleClassInfo<Spacing, false> {
public:
  // Keeps a reference to the behaviour, which must therefore outlive the info. The fixture drops
  // the package in TearDown, before its members are destroyed.
  SpacingClassInfo(char const* name, char const* description, ClassBehaviour& behaviour)
      : HandleClassInfo(name, description), behaviour_(behaviour) {}
  ~SpacingClassInfo() override { ++infosDestroyed; }

  // Pairs with the operator delete below: memory from calloc goes back through utFree. A throwing
  // operator new may not return null, hence the exception when calloc fails.
  static void* operator new(std::size_t size) {
    void* memory = std::calloc(1, size);
    if (!memory) {
      throw foundation::core::except::bad_alloc();
    }
    return memory;
  }
  // The destructor is virtual, so deleting through a base class pointer still ends up here.
  static void operator delete(void* memory) noexcept { utFree(memory); }

  // Adds the method, then "Width", then "Height"; the listing test expects the properties in this
  // order. The call is counted before the possible throw, so a failed attempt counts too, and that
  // throw comes before anything has been added to the definition.
  void defineClass(factory::ClassDefinition& definition) override {
    factory::detail::initStringDataTypes();
    ++behaviour_.defineCalls;
    if (behaviour_.failDefine) {
      throw std::runtime_error("defineClass failed");
    }
    auto method =
        std::make_unique<factory::ZorbMethod>("getInstance", factory::MethodAttributes(0), "");
    // The first text lists the input types and the second the output types, so this method has no
    // inputs and one output, the class itself.
    factory::impl::Invoker::createSignature("", behaviour_.qualifiedName.c_str(), nullptr,
                                            method->signatureSlot());
    // The invoker captures this pointer instead of the class info, so it depends only on the
    // fixture's behaviour object.
    ClassBehaviour* const behaviour = &behaviour_;
    // Announcing the instance is what binds it: property access by class name fails with
    // NoBoundInstance until this has run. The write to outputs[0] needs at least one slot, even
    // when the caller asked for 0 outputs.
    method->setInvoker([behaviour](int& outputCount, std::vector<zorb::COSValue>& outputs) {
      outputs[0] = factory::basic::BindingRegistry::announce(
          behaviour->instance, zorb::internal::makeInterned(behaviour->qualifiedName));
      // Only a count of 0 is raised to 1; a caller that passes 2 gets 2 back.
      if (outputCount == 0) {
        outputCount = 1;
      }
    });
    definition.addMethod(std::move(method));
    addProperty(definition, "Width", &getWidth, &setWidth);
    // With duplicateProperty set, the accessors of Height are added under the name "Width" a
    // second time, which must make the set-up fail.
    addProperty(definition, behaviour_.duplicateProperty ? "Width" : "Height", &getHeight,
                &setHeight);
  }

private:
  static void addProperty(factory::ClassDefinition& definition, char const* name,
                          double (*getter)(Spacing*), void (*setter)(Spacing*, double)) {
    using Getter = factory::impl::AdaptedClassGetter<double, Spacing, double (*)(Spacing*), double>;
    using Setter = factory::impl::AdaptedClassSetter<double, Spacing, void (*)(Spacing*, double)>;
    // The empty description and the 0 are the description and flags that
    // ListsMembersInDeclarationOrder reads back.
    definition.addProperty(std::make_unique<factory::impl::PropertyImpl<Getter, Setter>>(
        name, "", 0, Getter(getter), Setter(setter)));
  }

  ClassBehaviour& behaviour_;
};

// Fails without stopping the test if f returns normally or raises another message id. An exception
// that is not an IException passes through to the test framework.
template <typename F>
void expectRaises(F&& f, BaseMsgID const& expected) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << expected.toString();
  } catch (IException const& e) {
    EXPECT_EQ(e.msgId(), expected) << e.what();
  }
}

/// Registers a package of its own per test, named after the test, with the one class
/// "Spacing"; drops the package and the instance's binding afterwards.
class ZorbTest : public ::testing::Test {
protected:
  // Registers last, though the initialiser runs only on setUpPackage, so a test can still change
  // the behaviour flags in its body.
  void SetUp() override {
    package = std::string("zorbtest.") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    cls = package + ".Spacing";
    behaviour.qualifiedName = cls;
    behaviour.instance = &spacing;
    registerPackage();
  }

  // The binding points at spacing and the initialiser captures this, so both have to go before the
  // fixture does. It also runs for tests that never called getInstance and so have no binding to
  // remove.
  void TearDown() override {
    factory::basic::BindingRegistry::remove(&spacing);
    factory::registerZorbPackage(package, nullptr);
  }

  void registerPackage() {
    factory::registerZorbPackage(package, [this](zorb::COSPackage* p) {
      ++initialiserCalls;
      auto info = std::unique_ptr<SpacingClassInfo>(
          new SpacingClassInfo("Spacing", "test spacing values", behaviour));
      // Taken before the move, which leaves info null. The package owns the object, so this
      // pointer dangles once the package is dropped or its set-up fails.
      lastInfo = info.get();
      // The 2 comes back as the options of the class description.
      p->addClass(std::move(info), 2);
    });
  }

  // The count is passed by reference so that the test can see what the method made of it. An empty
  // result becomes an empty value instead of an access out of range.
  zorb::COSValue callGetInstance(int& outputCount) {
    std::vector<zorb::COSValue> outputs =
        zorb::host::callStaticMethod(cls, "getInstance", outputCount);
    return outputs.empty() ? zorb::COSValue() : outputs[0];
  }

  std::string package;
  std::string cls;
  Spacing spacing;
  ClassBehaviour behaviour;
  int initialiserCalls = 0;
  SpacingClassInfo* lastInfo = nullptr;
};

TEST_F(ZorbTest, SetUpCallsTheInitialiserThenDefineClassOnce) {
  EXPECT_EQ(initialiserCalls, 0); // registering alone calls nothing
  expectRaises([&] { zorb::host::describePackage(package); },
               BaseMsgID("host:zorb", "PackageNotSetUp", {std::u16string(package.begin(), package.end())}));

  zorb::host::setUpPackage(package);
  EXPECT_EQ(initialiserCalls, 1);
  EXPECT_EQ(behaviour.defineCalls, 1);

  // A second set-up of the same package must be a no-op, so both counters stay at 1.
  zorb::host::setUpPackage(package);
  EXPECT_EQ(initialiserCalls, 1);
  EXPECT_EQ(behaviour.defineCalls, 1);
}

TEST_F(ZorbTest, ListsMembersInDeclarationOrder) {
  zorb::host::setUpPackage(package);
  std::vector<zorb::host::ClassDescription> const classes = zorb::host::describePackage(package);
  ASSERT_EQ(classes.size(), 1u);
  zorb::host::ClassDescription const& c = classes[0];
  EXPECT_EQ(c.name, "Spacing");
  EXPECT_EQ(c.qualifiedName, cls);
  EXPECT_EQ(c.description, "test spacing values");
  EXPECT_EQ(c.options, 2);

  ASSERT_EQ(c.methods.size(), 1u);
  EXPECT_EQ(c.methods[0].name, "getInstance");
  EXPECT_EQ(c.methods[0].description, "");
  EXPECT_EQ(c.methods[0].attributes, 0);
  EXPECT_TRUE(c.methods[0].inputs.empty());
  EXPECT_EQ(c.methods[0].outputs, std::vector<std::string>{cls});

  // "Width" before "Height": declaration order, not sorted.
  ASSERT_EQ(c.properties.size(), 2u);
  EXPECT_EQ(c.properties[0].name, "Width");
  EXPECT_EQ(c.properties[1].name, "Height");
  for (zorb::host::PropertyDescription const& p : c.properties) {
    EXPECT_EQ(p.typeName, "double scalar") << p.name;
    EXPECT_EQ(p.flags, 0) << p.name;
    EXPECT_EQ(p.description, "") << p.name;
  }

  EXPECT_EQ(zorb::host::describeClass(cls).properties.size(), 2u);
}

TEST_F(ZorbTest, StaticMethodReportsOneOutputWhenNoneWasAsked) {
  zorb::host::setUpPackage(package);
  int outputCount = 0;
  zorb::COSValue const handle = callGetInstance(outputCount);
  EXPECT_EQ(outputCount, 1);
  EXPECT_EQ(handle.instance(), &spacing);
  EXPECT_EQ(handle.className(), zorb::internal::makeInterned(cls));
  EXPECT_EQ(handle.className().str(), cls);
}

// The method fills only slot 0, so with two outputs asked for the second has to come back empty.
TEST_F(ZorbTest, StaticMethodLeavesANonZeroOutputCount) {
  zorb::host::setUpPackage(package);
  int outputCount = 2;
  std::vector<zorb::COSValue> const outputs =
      zorb::host::callStaticMethod(cls, "getInstance", outputCount);
  EXPECT_EQ(outputCount, 2);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].instance(), &spacing);
  EXPECT_TRUE(outputs[1].isEmpty());
}

TEST_F(ZorbTest, PropertiesReadAndWriteTheBoundInstance) {
  zorb::host::setUpPackage(package);
  expectRaises([&] { zorb::host::getProperty(cls, "Width"); },
               BaseMsgID("host:zorb", "NoBoundInstance", {std::u16string(cls.begin(), cls.end())}));

  int outputCount = 0;
  callGetInstance(outputCount);
  EXPECT_EQ(zorb::host::getProperty(cls, "Width"), 120);
  EXPECT_EQ(zorb::host::getProperty(cls, "Height"), 30);

  // Checked in both directions: a write through the property shows in the object, and a direct
  // write to the object shows through the property. There is no copy in between.
  zorb::host::setProperty(cls, "Height", -2.5);
  EXPECT_EQ(spacing.Height, -2.5);
  EXPECT_EQ(spacing.Width, 120);
  spacing.Width = 7;
  EXPECT_EQ(zorb::host::getProperty(cls, "Width"), 7);
}

TEST_F(ZorbTest, ReleasingTheInstanceDropsItsBinding) {
  zorb::host::setUpPackage(package);
  int outputCount = 0;
  callGetInstance(outputCount);
  ASSERT_NE(lastInfo, nullptr);
  // A handle class creates no instances itself; its objects come from getInstance.
  EXPECT_EQ(lastInfo->newInstance(), nullptr);
  EXPECT_TRUE(lastInfo->isHandleClass());

  lastInfo->releaseInstance(&spacing);
  expectRaises([&] { zorb::host::setProperty(cls, "Width", 1); },
               BaseMsgID("host:zorb", "NoBoundInstance", {std::u16string(cls.begin(), cls.end())}));
  // Releasing drops the binding but leaves the fixture's object alone, and the refused write of 1
  // must not have reached it.
  EXPECT_EQ(spacing.Width, 120);
}

TEST_F(ZorbTest, UnknownNamesRaise) {
  expectRaises([&] { zorb::host::setUpPackage("zorbtest.nowhere"); },
               BaseMsgID("host:zorb", "UnknownPackage", {u"zorbtest.nowhere"}));
  int outputCount = 0;
  // Not set up yet: the class is not known.
  expectRaises([&] { zorb::host::callStaticMethod(cls, "getInstance", outputCount); },
               BaseMsgID("host:zorb", "UnknownClass", {std::u16string(cls.begin(), cls.end())}));

  zorb::host::setUpPackage(package);
  expectRaises([&] { zorb::host::callStaticMethod(cls, "create", outputCount); },
               BaseMsgID("host:zorb", "UnknownMethod", {u"create"}));
  expectRaises([&] { zorb::host::getProperty(cls, "Depth"); },
               BaseMsgID("host:zorb", "UnknownProperty", {u"Depth"}));
  // The expected text spells out the package name, which SetUp builds from the test's name, so
  // renaming this test means changing the literal too.
  expectRaises([&] { zorb::host::describeClass(package + ".Other"); },
               BaseMsgID("host:zorb", "UnknownClass", {u"zorbtest.UnknownNamesRaise.Other"}));
}

TEST_F(ZorbTest, FailedDefineClassLeavesThePackageNotSetUpAndReleasesItsClasses) {
  behaviour.failDefine = true;
  int const destroyedBefore = infosDestroyed;
  EXPECT_THROW(zorb::host::setUpPackage(package), std::runtime_error);
  EXPECT_EQ(infosDestroyed, destroyedBefore + 1);
  expectRaises([&] { zorb::host::describePackage(package); },
               BaseMsgID("host:zorb", "PackageNotSetUp", {std::u16string(package.begin(), package.end())}));

  behaviour.failDefine = false;
  zorb::host::setUpPackage(package);
  // The failed attempt ran the initialiser once and the retry ran it again, building a new class
  // info.
  EXPECT_EQ(initialiserCalls, 2);
  EXPECT_EQ(zorb::host::describeClass(cls).properties.size(), 2u);
}

TEST_F(ZorbTest, DuplicatePropertyNameIsRefused) {
  behaviour.duplicateProperty = true;
  expectRaises([&] { zorb::host::setUpPackage(package); },
               BaseMsgID("host:zorb", "DuplicateName", {u"Width"}));
}

// Both infos must be released, the one already added and the one refused, hence the difference of
// 2.
TEST_F(ZorbTest, DuplicateClassNameIsRefusedAndTheInfoReleased) {
  int const destroyedBefore = infosDestroyed;
  factory::registerZorbPackage(package, [this](zorb::COSPackage* p) {
    p->addClass(std::unique_ptr<SpacingClassInfo>(new SpacingClassInfo("Spacing", "", behaviour)), 2);
    p->addClass(std::unique_ptr<SpacingClassInfo>(new SpacingClassInfo("Spacing", "", behaviour)), 2);
  });
  expectRaises([&] { zorb::host::setUpPackage(package); },
               BaseMsgID("host:zorb", "DuplicateName", {u"Spacing"}));
  EXPECT_EQ(infosDestroyed, destroyedBefore + 2);
}

TEST_F(ZorbTest, RegisteringAgainReplacesTheInitialiserAndDropsTheSetUpPackage) {
  zorb::host::setUpPackage(package);
  int const destroyedBefore = infosDestroyed;
  bool emptyInitialiserCalled = false;
  // Replacing the initialiser drops the old package at once, as the count below is checked before
  // any new set-up. The lambda refers to a local variable, so it must not run after this test
  // body.
  factory::registerZorbPackage(package,
                               [&emptyInitialiserCalled](zorb::COSPackage*) { emptyInitialiserCalled = true; });
  EXPECT_EQ(infosDestroyed, destroyedBefore + 1); // released through its deleting destructor
  expectRaises([&] { zorb::host::describeClass(cls); },
               BaseMsgID("host:zorb", "UnknownClass", {std::u16string(cls.begin(), cls.end())}));

  zorb::host::setUpPackage(package);
  EXPECT_TRUE(emptyInitialiserCalled);
  EXPECT_TRUE(zorb::host::describePackage(package).empty());
}

TEST(ZorbInternTest, EqualTextsGiveTheSameName) {
  zorb::internal::InternedString const a = zorb::internal::makeInterned("pkg.Class");
  std::string const text = "pkg.Class";
  EXPECT_EQ(a, zorb::internal::makeInterned(text));
  // Compares addresses, not texts: equal names share one stored string.
  EXPECT_EQ(&a.str(), &zorb::internal::makeInterned(text).str());
  EXPECT_NE(a, zorb::internal::makeInterned("pkg.Class2"));
  EXPECT_EQ(zorb::internal::InternedString().str(), "");
  EXPECT_STREQ(a.c_str(), "pkg.Class");
}

// Names are split at commas and trimmed outside only, so "double scalar" keeps its inner space.
// Empty pieces are dropped: " a ,, b ," gives a and b. A null text counts as empty.
TEST(ZorbSignatureTest, ParsesCommaSeparatedTypeNames) {
  struct Case {
    char const* text;
    std::vector<std::string> names;
  };
  Case const cases[] = {
      {"", {}},
      {nullptr, {}},
      {"pkg.Class", {"pkg.Class"}},
      {"double scalar, pkg.Class", {"double scalar", "pkg.Class"}},
      {" a ,, b ,", {"a", "b"}},
  };
  for (Case const& c : cases) {
    factory::impl::Signature signature;
    factory::impl::Invoker::createSignature(c.text, "", nullptr, &signature);
    EXPECT_EQ(signature.inputs, c.names) << (c.text ? c.text : "(null)");
    EXPECT_TRUE(signature.outputs.empty());
    // Reuses the signature filled above, so this also checks that a second call clears the earlier
    // inputs.
    factory::impl::Invoker::createSignature("", c.text, nullptr, &signature);
    EXPECT_EQ(signature.outputs, c.names) << (c.text ? c.text : "(null)");
    EXPECT_TRUE(signature.inputs.empty());
  }
}

TEST(ZorbMethodTest, MethodWithoutInvokerRaises) {
  factory::ZorbMethod const method("noop", factory::MethodAttributes(3), "d");
  EXPECT_FALSE(method.hasInvoker());
  EXPECT_EQ(method.attributes().bits, 3);
  int outputCount = 0;
  std::vector<zorb::COSValue> outputs(1);
  expectRaises([&] { method.invoke(outputCount, outputs); },
               BaseMsgID("host:zorb", "NoInvoker", {u"noop"}));
}

// Has no expectations; it passes if neither call crashes.
TEST(ZorbMemoryTest, UtFreeReleasesCallocMemoryAndAcceptsNull) {
  utFree(std::calloc(4, 8));
  utFree(nullptr);
}

} // namespace
