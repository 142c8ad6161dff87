// The fault-injection hook: the Nth change point throws "InjectedFault" before it changes
// anything. Sweeping N over a compound edit, every failure must roll back to the model as it
// was before the edit, and the run that no longer fails must give the complete edit.
#include "TestModel.hpp"

#include <qf/zero/FaultInjection.hpp>
#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

namespace qftest {
namespace {

using qf::zero::Transaction;
namespace testing = qf::zero::testing;

Meta const& M() { return mm(); }

/// Touches every kind of change: creation, attributes, both kinds of reference, lists,
/// maps, moves between containers, and destruction of a subtree with references into it.
void compoundEdit(World& w) {
  Node n = make(w.model, u"n", fixedUuid("n"));
  insert(w.root, M().children, n, 0);
  setText(n, M().tag, u"t1");
  setRef(n, M().target, w.b);
  setRef(w.c, M().next, w.b);
  insert(w.lone, M().children, w.a);
  set(w.lone, M().key, Value(fixedUuid("K3")));
  mapInsert(w.root, M().items, w.lone);
  setRef(w.root, M().slot, w.y);
  set(w.m1, M().styles, Value(qf::zero::StringSet{u"hit"}));
  set(w.m1, M().key, Value(fixedUuid("K4")));
  destroy(w.c);
  destroy(w.b);
}

TEST(FaultInjection, EveryFailurePointRollsBackToTheModelBefore) {
  World w;
  std::string const before = dump(w.model);
  std::uint64_t n = 1;
  for (;; ++n) {
    ASSERT_LT(n, 1000u) << "the edit never completed";
    Transaction t = w.model->beginTransaction();
    testing::ScopedFault fault(n);
    try {
      compoundEdit(w);
    } catch (foundation::core::except::IException const& e) {
      ASSERT_EQ(e.key(), "InjectedFault");
      ASSERT_TRUE(testing::faultFired());
      ASSERT_EQ(t.rollBack(), 1);
      ASSERT_EQ(dump(w.model), before) << "after a fault at change point " << n;
      continue;
    }
    EXPECT_FALSE(testing::faultFired());
    EXPECT_EQ(t.commit(), 0);
    break;
  }
  EXPECT_GT(n, 20u) << "the edit has that many change points";
  EXPECT_FALSE(w.c);
  EXPECT_EQ(names(w.root, M().children), "n");
  EXPECT_TRUE(consistent(w.model));
}

TEST(FaultInjection, AFaultInAChildLeavesTheParentsChangesStanding) {
  World w;
  Transaction parent = w.model->beginTransaction();
  setText(w.a, M().name, u"parent's");
  std::string const atChild = dump(w.model);
  {
    Transaction child = w.model->beginTransaction();
    testing::ScopedFault fault(5);
    EXPECT_TRUE(raises(kMessages, "InjectedFault", [&] { compoundEdit(w); }));
  }
  EXPECT_EQ(dump(w.model), atChild);
  EXPECT_EQ(parent.commit(), 0);
  EXPECT_EQ(nameOf(w.a.get()), "parent's");
}

TEST(FaultInjection, CreationAndDestructionAreChangePoints) {
  World w;
  std::string const before = dump(w.model);
  Transaction t = w.model->beginTransaction();
  {
    testing::ScopedFault fault(1);
    EXPECT_TRUE(raises(kMessages, "InjectedFault", [&] { create<Node>(w.model); }));
  }
  {
    testing::ScopedFault fault(1);
    EXPECT_TRUE(raises(kMessages, "InjectedFault", [&] { destroy(w.lone); }));
  }
  EXPECT_TRUE(w.lone);
  EXPECT_EQ(dump(w.model), before) << "a fault before the first change leaves nothing to undo";
}

TEST(FaultInjection, DisarmedTheHookNeverFires) {
  World w;
  testing::armFault(2);
  testing::disarmFault();
  Transaction t = w.model->beginTransaction();
  compoundEdit(w);
  EXPECT_FALSE(testing::faultFired());
  EXPECT_EQ(t.commit(), 0);
  // Arming counts from the moment it is armed.
  Transaction t2 = w.model->beginTransaction();
  setText(w.a, M().name, u"one");
  testing::ScopedFault fault(2);
  setText(w.a, M().name, u"two");
  EXPECT_FALSE(testing::faultFired());
  EXPECT_TRUE(raises(kMessages, "InjectedFault", [&] { setText(w.a, M().name, u"three"); }));
  EXPECT_EQ(nameOf(w.a.get()), "two");
}

} // namespace
} // namespace qftest
