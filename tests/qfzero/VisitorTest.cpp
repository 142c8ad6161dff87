// Visitors: dispatch up the superclass chain, the first registration wins, the default
// result for a null element or a class without a handler, and a cache that follows new
// registrations.
#include "TestModel.hpp"

#include <qf/zero/Transaction.hpp>
#include <qf/zero/Visitor.hpp>

#include <gtest/gtest.h>

namespace qftest {
namespace {

using qf::zero::Visitor;

TEST(VisitorTest, DispatchWalksUpToTheFirstClassWithAHandler) {
  World w;
  Visitor<std::string> v;
  v.registerHandler(*mm().node, [](ModelElement const& e) { return "node:" + nameOf(e.get()); });
  v.registerHandler(*mm().leaf, [](ModelElement const& e) { return "leaf:" + nameOf(e.get()); });
  EXPECT_EQ(v.visit(w.a), "node:a");
  EXPECT_EQ(v.visit(w.leaf), "leaf:leaf");
  EXPECT_EQ(v.visit(w.sub), "leaf:sub") << "a subclass without a handler gets its superclass's";
  EXPECT_EQ(v.visit(w.other), "") << "no handler anywhere up the chain";
  EXPECT_EQ(v.visit(ModelElement()), "");
  EXPECT_TRUE(v.hasHandlerFor(*mm().subLeaf));
  EXPECT_FALSE(v.hasHandlerFor(*mm().other));
}

TEST(VisitorTest, TheFirstRegistrationForAClassWins) {
  World w;
  Visitor<int> v;
  v.registerHandler(*mm().leaf, [](ModelElement const&) { return 1; });
  v.registerHandler(*mm().leaf, [](ModelElement const&) { return 2; });
  EXPECT_EQ(v.visit(w.leaf), 1);
  EXPECT_EQ(v.visit(w.a), 0);
  EXPECT_EQ(v.visit(ModelElement()), 0);
}

TEST(VisitorTest, ARegistrationAfterAVisitIsSeen) {
  World w;
  Visitor<int> v;
  v.registerHandler(*mm().node, [](ModelElement const&) { return 1; });
  EXPECT_EQ(v.visit(w.sub), 1);
  v.registerHandler(*mm().subLeaf, [](ModelElement const&) { return 3; });
  EXPECT_EQ(v.visit(w.sub), 3);
  EXPECT_EQ(v.visit(w.leaf), 1);
}

TEST(VisitorTest, AVoidVisitorAndADestroyedElementStillDispatch) {
  World w;
  std::vector<std::string> calls;
  Visitor<void> v;
  v.registerHandler(*mm().node, [&](ModelElement const& e) { calls.push_back(nameOf(e.get())); });
  v.visit(w.b);
  v.visit(ModelElement());
  v.visit(w.other);
  EXPECT_EQ(calls, std::vector<std::string>{"b"});
  // The table dispatches on the class alone: an element that is no longer valid is still
  // handed over; handlers test the handle when that matters to them.
  Visitor<bool> valid;
  valid.registerHandler(*mm().node, [](ModelElement const& e) { return static_cast<bool>(e); });
  qf::zero::Transaction t = w.model->beginTransaction();
  destroy(w.b);
  EXPECT_FALSE(valid.visit(w.b));
  EXPECT_TRUE(valid.visit(w.a));
}

} // namespace
} // namespace qftest
