// Transactions whose undo log spans many chunks: a parent that already holds records takes
// a long child's log behind its own, a refused write is taken back at a chunk's edge, and a
// roll-back of the whole gives back the model as it was; a commit of the same keeps it all.
#include "TestModel.hpp"

#include <qf/zero/Errors.hpp>
#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

#include <string>

namespace qftest {
namespace {

using qf::zero::Transaction;

/// More records than the first chunk and two full chunks of the log hold.
constexpr int kWrites = 25000;

std::u16string numbered(int i) {
  std::string const digits = std::to_string(i);
  return u"n" + std::u16string(digits.begin(), digits.end());
}

/// A long edit: the parent writes, a child writes and creates many elements and commits
/// into it, then the parent writes on, each write followed by one that is refused (a map key held
/// by another element) and taken back.
void longEdit(World& w) {
  Meta const& m = mm();
  setText(w.a, m.name, u"parent's own");
  Transaction child = w.model->beginTransaction();
  for (int i = 0; i < kWrites; ++i) {
    setText(w.b, m.name, numbered(i));
    if (i % 1000 == 0) {
      Node fresh = make(w.model, u"fresh");
      insert(w.root, m.children, fresh);
    }
  }
  EXPECT_EQ(child.commit(), 0);
  Uuid const heldKey = *static_cast<NodeImpl*>(w.m2.get())->key;
  for (int i = 0; i < kWrites; ++i) {
    setText(w.c, m.name, numbered(i));
    // Recorded, then taken back: at every length of the log, so at each edge of a chunk.
    EXPECT_TRUE(raises(kMessages, "UniquenessConstraint", [&] { set(w.m1, m.key, Value(heldKey)); }));
  }
}

TEST(LongLogTest, RollBackOfALogOfManyChunksGivesTheModelBack) {
  World w;
  std::string const before = dump(w.model);
  Transaction t = w.model->beginTransaction();
  longEdit(w);
  EXPECT_EQ(t.rollBack(), 1); // undone
  EXPECT_EQ(dump(w.model), before);
  EXPECT_TRUE(consistent(w.model));
}

TEST(LongLogTest, CommitOfALogOfManyChunksKeepsEveryChange) {
  World w;
  Transaction t = w.model->beginTransaction();
  longEdit(w);
  EXPECT_EQ(t.commit(), 0);
  EXPECT_EQ(nameOf(w.b.get()), "n24999");
  EXPECT_EQ(nameOf(w.c.get()), "n24999");
  EXPECT_TRUE(consistent(w.model));
}

} // namespace
} // namespace qftest
