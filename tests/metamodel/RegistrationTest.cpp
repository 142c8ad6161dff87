// The metamodel's classes are registered when the library is loaded, before any element
// exists: parsers find classes by their qualified names.
#include <qf/zero/Meta.hpp>

#include <gtest/gtest.h>

namespace {

// Evaluated while this program starts, after its libraries were loaded and before any
// test has touched a metaclass.
bool const syntaxKnownAtStart = qf::zero::meta::Class::find("sequencediagram.lang.syntax.Lifeline") != nullptr;
bool const viewKnownAtStart = qf::zero::meta::Class::find("sequencediagram.lang.view.Diagram") != nullptr;

TEST(Registration, ClassesAreKnownByNameOnceTheLibraryIsLoaded) {
  EXPECT_TRUE(syntaxKnownAtStart);
  EXPECT_TRUE(viewKnownAtStart);
}

} // namespace
