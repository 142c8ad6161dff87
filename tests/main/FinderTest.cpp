// Finders: every element of one class and its subclasses, as a set of uuids.
#include "support/DiagramFixture.hpp"

#include <sd/core/FinderFactory.hpp>
#include <sd/core/FinderUtils.hpp>

#include <gtest/gtest.h>

namespace sd::test {
namespace {

using sd::core::FinderResults;
using FinderTest = DiagramFixture;

// Builds the expected value for comparisons. The uuids pass through a set, so their order is lost
// and duplicates count once.
FinderResults resultsOf(std::vector<boost::uuids::uuid> const& uuids) {
  FinderResults::Set set(uuids.begin(), uuids.end());
  return FinderResults(std::move(set));
}

TEST_F(FinderTest, NewDiagramHasNoLifelines) {
  FinderResults const results = diagram->syntaxFinderFactory().createFinder<syntax::Lifeline>().findAll();
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(results.size(), 0u);
  EXPECT_TRUE(results.begin() == results.end());
}

TEST_F(FinderTest, FindsTheElementsOfTheModelAsItIsWhenRun) {
  // The finder is made while the model has no lifelines and must still return both, so the search
  // has to happen in findAll and not when the finder is created.
  auto const finder = diagram->syntaxFinderFactory().createFinder<syntax::Lifeline>();
  syntax::Lifeline a, b;
  edit([&](sd::core::Operations& operations) {
    a = makeLifeline(operations, u"A");
    b = makeLifeline(operations, u"B");
  });
  FinderResults const results = finder.findAll();
  EXPECT_EQ(results.size(), 2u);
  EXPECT_TRUE(results == resultsOf({a.getUuid(), b.getUuid()}));
  EXPECT_EQ(results.toSTLCollection().count(a.getUuid()), 1u);

  FinderResults const views = diagram->viewFinderFactory().createFinder<view::Lifeline>().findAll();
  EXPECT_EQ(views.size(), 2u);
  // A class of the other model is not an error for a finder; it just matches nothing.
  EXPECT_TRUE(diagram->viewFinderFactory().createFinder<syntax::Lifeline>().findAll().empty());
}

// The searches name base classes, and elements of derived classes have to be included in the
// results.
TEST_F(FinderTest, SubclassesCount) {
  auto const infos = diagram->syntaxFinderFactory().createFinder<syntax::OperandInfo>().findAll();
  EXPECT_TRUE(infos == resultsOf({rootOperand()->getOperandInfo().getUuid()}));
  // Head and tail of the root operand, and the root fragment itself.
  EXPECT_EQ(diagram->syntaxFinderFactory().createFinder<syntax::Fragment>().findAll().size(), 3u);
  // Asking for the framework's base class counts everything in the view model, which holds a
  // single element in a new diagram.
  EXPECT_EQ(diagram->viewFinderFactory().createFinder<qf::zero::ModelElement>().findAll().size(), 1u);
}

// The subset is tried on both sides, since a comparison that only checks whether the left members
// occur on the right would accept {a} against {a, b}. The pair {a, b} and {a, c} has equal sizes,
// so comparing sizes alone would not do either.
TEST(FinderResultsTest, EqualityIgnoresOrderButNotSize) {
  boost::uuids::uuid const a{{1}}, b{{2}}, c{{3}};
  EXPECT_TRUE(resultsOf({a, b}) == resultsOf({b, a}));
  EXPECT_FALSE(resultsOf({a, b}) == resultsOf({a}));
  EXPECT_FALSE(resultsOf({a}) == resultsOf({a, b}));
  EXPECT_FALSE(resultsOf({a, b}) == resultsOf({a, c}));
  EXPECT_TRUE(resultsOf({}) == resultsOf({}));
}

TEST(FinderUtilsTest, NilUuidAndInvalidElement) {
  EXPECT_TRUE(sd::core::FinderUtils::getNilUuid().is_nil());
  std::string catalog;
  // thrownKey returns the message key of the raised exception and writes its catalog through the
  // pointer.
  EXPECT_EQ(thrownKey([] { sd::core::FinderUtils::throwInvalidElementException(); }, &catalog),
            "InvalidModelElement");
  EXPECT_EQ(catalog, "sequencediagram:Command");
}

} // namespace
} // namespace sd::test
