// Restores into a model that has changed since the deletion: each is refused with a clear
// message id, and the edit leaves both models as they were.
#include "DeleteRestoreFixture.hpp"

#include <utility>

namespace sd::deleterestore_test {
namespace {

// The expected texts tell who refuses. Catalog "qf0:messages" is the framework's, for duplicate
// uuids, open references and unique keys; "sequencediagram:Command" is for places in a chain or a
// parent that no longer fit.
class RestoreConflictTest : public SceneTest {
protected:
  /// "catalog key" of a refused restore, which must leave both models as they were.
  std::string restoreRefusal(RestoreDeletedElementsInfo const &info) {
    return refusalOf([&info](Operations *ops) { ops->restoreDeletedElements(info); });
  }
};

TEST_F(RestoreConflictTest, RestoringTwiceIsRefusedAsUuidsThatAreBackAlready) {
  // m5 runs from B to C, so it would go with B anyway. Naming both also checks that the info holds
  // it once, or the first restore would already fail.
  RestoreDeletedElementsInfo const info = remove({s.m5, s.b});
  restore(info);
  std::string const restored = xml();
  EXPECT_EQ(restoreRefusal(info), "qf0:messages DuplicateUuid");
  EXPECT_EQ(xml(), restored);
}

// m5 stood between alt and opt. With opt deleted as well, the info of m5 refers to a neighbour
// that isn't in the model, so the later deletion has to be undone first.
TEST_F(RestoreConflictTest, ANeighbourDeletedSinceIsRefusedUntilItIsBack) {
  std::string const before = xml();
  RestoreDeletedElementsInfo const message = remove({s.m5});
  RestoreDeletedElementsInfo const opt = remove({s.opt});
  EXPECT_EQ(restoreRefusal(message), "qf0:messages UnresolvedReference");
  restore(opt);
  restore(message);
  EXPECT_EQ(xml(), before);
}

// The deletion makes alt and opt direct neighbours, and n is then put between them. Linking m5
// back to its old neighbours would drop n's two ends from the chain.
TEST_F(RestoreConflictTest, AMessagePlacedWhereTheDeletedOneStoodIsNotCutOff) {
  RestoreDeletedElementsInfo const info = remove({s.m5});
  addMessage(u"n", s.b, s.c, s.alt);
  EXPECT_EQ(restoreRefusal(info), "sequencediagram:Command RestoreConflict");
  EXPECT_EQ(fragmentsOf(rootOperand().getUuid()),
            (std::vector<std::u16string>{u"m1s", u"m1e", u"alt", u"ns", u"ne", u"opt"}));
}

// Here alt and opt are still next to each other, so a check of adjacency alone would accept the
// restore. The operand they stand in has to be compared too.
TEST_F(RestoreConflictTest, NeighboursThatMovedToAnotherOperandDoNotTakeTheMessageAlong) {
  Uuid const box = addFragment(u"box", syntax::SeqCompositeFragment::metaClass());
  Uuid const inside = addOperand(box);
  RestoreDeletedElementsInfo const info = remove({s.m5});
  edit([&](Operations *ops) { ops->moveFragments({s.alt, s.opt}, nil, inside); });
  // Makes sure of the setup: if the move had separated the two, the refusal would prove nothing
  // about the operand.
  ASSERT_EQ(fragmentsOf(inside), (std::vector<std::u16string>{u"alt", u"opt"}));
  EXPECT_EQ(restoreRefusal(info), "sequencediagram:Command RestoreConflict");
}

// The row goes from A B C to A C and then to A D C. Joining A to B and B to C again would lose D.
TEST_F(RestoreConflictTest, ALifelinePlacedWhereTheDeletedOneStoodIsNotCutOff) {
  RestoreDeletedElementsInfo const info = remove({s.b});
  addLifeline(u"D", nil, s.a);
  EXPECT_EQ(restoreRefusal(info), "sequencediagram:Command RestoreConflict");
  EXPECT_EQ(chainOf(s.a), (std::vector<std::u16string>{u"A", u"D", u"C"}));
}

TEST_F(RestoreConflictTest, ALifelineNeighbourMovedUnderAnotherParentIsNotJoinedToTheTopRow) {
  RestoreDeletedElementsInfo const info = remove({s.b});
  // moveLifelines takes view uuids, unlike the deletion's first set. C becomes a child of A, so
  // B's old neighbours are no longer in one row.
  edit([&](Operations *ops) { ops->moveLifelines({viewOf(s.c)}, nil, viewOf(s.a)); });
  EXPECT_EQ(restoreRefusal(info), "sequencediagram:Command RestoreConflict");
}

// The lifeline form of the moved neighbours: A and C stay adjacent but are now children of D,
// while B belongs in the top row.
TEST_F(RestoreConflictTest, NeighboursMovedTogetherUnderAnotherLifelineDoNotTakeTheLifelineAlong) {
  RestoreDeletedElementsInfo const info = remove({s.b});
  Uuid const d = addLifeline(u"D", nil, s.c);
  edit([&](Operations *ops) { ops->moveLifelines({viewOf(s.a), viewOf(s.c)}, nil, viewOf(d)); });
  ASSERT_EQ(chainOf(s.a), (std::vector<std::u16string>{u"A", u"C"}));
  EXPECT_EQ(restoreRefusal(info), "sequencediagram:Command RestoreConflict");
}

// A1x had no neighbour on either side, so there is no link to compare. The restore has to notice
// that A1 has gained another child since.
TEST_F(RestoreConflictTest, AnOnlyChildDoesNotComeBackBesideANewSibling) {
  RestoreDeletedElementsInfo const info = remove({s.a1x});
  Uuid const sibling = addLifeline(u"N", s.a1);
  EXPECT_EQ(restoreRefusal(info), "sequencediagram:Command RestoreConflict");
  EXPECT_EQ(chainOf(sibling), (std::vector<std::u16string>{u"N"}));
}

// A1x was already gone when A1 was deleted, so the parent's info doesn't contain it. The parent
// has to be restored first, and then the child finds its place.
TEST_F(RestoreConflictTest, AChildLifelineWhoseParentIsGoneIsRefused) {
  RestoreDeletedElementsInfo const child = remove({s.a1x});
  RestoreDeletedElementsInfo const parent = remove({s.a1});
  EXPECT_EQ(restoreRefusal(child), "sequencediagram:Command InvalidModelElement");
  restore(parent);
  restore(child);
  EXPECT_EQ(chainOf(s.a1x), (std::vector<std::u16string>{u"A1x"}));
  // m3 started at A1x, went with it and must be back in the loop's operand.
  EXPECT_EQ(fragmentsOf(s.lop), (std::vector<std::u16string>{u"m3s", u"m3e"}));
}

TEST_F(RestoreConflictTest, AViewKeyTakenByAnotherViewElementIsRefused) {
  RestoreDeletedElementsInfo const info = remove({s.b});
  edit([&](Operations *ops) {
    auto const stand_in = view::ViewElement::create(ops->getViewModel());
    // The new view element takes the syntax uuid of B, which the deleted twin used as its key.
    // Restoring that twin would give the diagram two entries with one key.
    stand_in->setSyntaxElement(s.b);
    ops->getRootDiagram()->getViewElementsMutable().insert(stand_in);
  });
  EXPECT_EQ(restoreRefusal(info), "qf0:messages UniquenessConstraint");
}

// Covers the three ways to an info without content: moved from, reset and default constructed.
// Each must be accepted and report empty sets, not raise an error.
TEST_F(RestoreConflictTest, AnEmptyInfoRestoresNothing) {
  RestoreDeletedElementsInfo moved = remove({s.m1});
  // The taker now owns what the deletion of m1 saved. It is never restored, so m1 must still be
  // missing at the end.
  RestoreDeletedElementsInfo const taker = std::move(moved);
  RestoreDeletedElementsInfo reset = remove({s.m5});
  reset.reset();
  std::string const before = xml();
  for (RestoreDeletedElementsInfo const *info : {&moved, &reset}) {
    RestoredElementsInfo const restored = restore(*info);
    EXPECT_TRUE(restored.getSyntaxElements().empty());
    EXPECT_TRUE(restored.getViewElements().empty());
  }
  EXPECT_TRUE(restore(RestoreDeletedElementsInfo()).getSyntaxElements().empty());
  EXPECT_EQ(xml(), before);
  EXPECT_FALSE(syntaxElement(s.m1));
}

} // namespace
} // namespace sd::deleterestore_test
