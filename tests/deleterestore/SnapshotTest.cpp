// The snapshot record: what the restorers remember, the texts of an empty deletion, and the
// ownership rules of the two exported value classes.
#include "DeleteRestoreFixture.hpp"

#include "main/RestoreDeletedElementsInfoImpl.hpp"

#include <map>
#include <type_traits>
#include <utility>

namespace sd::deleterestore_test {
namespace {

// Deletes parts of a prepared diagram through the fixture's remove and inspects the record that
// the returned RestoreDeletedElementsInfo reaches through getImpl. The dependency tests turn the
// record's restorers into a map from element to required element, where nil means that nothing has
// to be back first. Later tests follow the pointer through moves, self-move and reset, and check
// RestoredElementsInfo on its own without a diagram. The assertions here settle at compile time
// that a handle can be moved but not copied.
static_assert(!std::is_copy_constructible_v<RestoreDeletedElementsInfo>);
static_assert(!std::is_copy_assignable_v<RestoreDeletedElementsInfo>);
static_assert(std::is_nothrow_move_constructible_v<RestoreDeletedElementsInfo>);

/// Element uuid -> required element uuid of every restorer of one list.
std::map<Uuid, Uuid> requirements(core::ElementParentRestorers const &restorers) {
  // emplace keeps the first entry for a repeated key, so a second restorer for the same element
  // would go unnoticed in this map.
  std::map<Uuid, Uuid> required;
  for (auto const &restorer : restorers)
    required.emplace(restorer->getElementUuid(), restorer->getRequiredElementUuid());
  return required;
}

TEST_F(SceneTest, OperandsRequireTheOperandBeforeThemAndFirstOperandsNone) {
  // These three uuids are taken while the elements are still in the diagram; after remove they
  // serve as keys that must be absent.
  Uuid const end = endOf(s.m2);
  Uuid const head = headOf(s.op1);
  Uuid const operandInfo = infoOf(s.op1);
  RestoreDeletedElementsInfo const info = remove({s.op1, s.op2, s.op3});
  std::map<Uuid, Uuid> const required = requirements(info.getImpl()->getSyntaxParentRestorers());
  // at() throws for an unknown key, so these lines also prove that a restorer exists. Only the
  // three operands were passed to remove, yet alt, lop and m2 must have restorers too.
  EXPECT_EQ(required.at(s.op1), nil);
  EXPECT_EQ(required.at(s.op2), s.op1);
  EXPECT_EQ(required.at(s.op3), s.op2);
  EXPECT_EQ(required.at(s.alt), nil);
  EXPECT_EQ(required.at(s.lop), nil) << "the first operand of the nested loop";
  EXPECT_EQ(required.at(s.m2), nil);
  EXPECT_EQ(required.count(end), 0u) << "message ends come back inside their message";
  EXPECT_EQ(required.count(head), 0u);
  EXPECT_EQ(required.count(operandInfo), 0u);
}

TEST_F(SceneTest, ChildLifelinesRequireTheirParentAndTopLevelLifelinesNothing) {
  // Only the top of the tree is deleted. The expected chain is a, then a1, then a1x, so a
  // grandchild names its direct parent and not the deleted root.
  RestoreDeletedElementsInfo const info = remove({s.a});
  core::RestoreDeletedElementsInfoImpl const &record = *info.getImpl();
  std::map<Uuid, Uuid> const required = requirements(record.getSyntaxParentRestorers());
  EXPECT_EQ(required.at(s.a), nil);
  EXPECT_EQ(required.at(s.a1), s.a);
  EXPECT_EQ(required.at(s.a2), s.a);
  EXPECT_EQ(required.at(s.a1x), s.a1);
}

TEST_F(SceneTest, ViewRestorersCoverEveryRemovedViewElement) {
  UuidSet const viewBefore = uuidsOf(viewModel());
  RestoreDeletedElementsInfo const info = remove({s.m1, s.loop});
  // The expected set is the difference between the view model before and after the deletion, so it
  // doesn't depend on what the record claims.
  UuidSet const removed = without(viewBefore, uuidsOf(viewModel()));
  UuidSet recorded;
  for (auto const &restorer : info.getImpl()->getViewParentRestorers()) {
    recorded.insert(restorer->getElementUuid());
    EXPECT_EQ(restorer->getRequiredElementUuid(), nil);
  }
  EXPECT_EQ(recorded, removed);
  // The fixed total of 8 keeps the comparison above from passing on two empty sets.
  EXPECT_EQ(removed.size(), 3u + 2u + 3u) << "message and ends; loop and operand; m3 and ends";
}

TEST_F(DeleteRestoreTest, AnEmptyDeletionHoldsTheTextOfAnEmptyListTwiceAndNoRestorers) {
  std::u16string empty;
  // The expected text comes from serializing an empty list, so the test doesn't depend on how the
  // serializer writes one.
  qf::zero::io::JSONSerializer().serialize({}, qf::zero::io::SerializationOutput::forUTF16String(empty));
  RestoreDeletedElementsInfo const info = remove({}, {});
  core::RestoreDeletedElementsInfoImpl const &record = *info.getImpl();
  EXPECT_EQ(record.getSyntaxElementsJson(), empty);
  EXPECT_EQ(record.getViewElementsJson(), empty);
  EXPECT_TRUE(record.getSyntaxParentRestorers().empty());
  EXPECT_TRUE(record.getViewParentRestorers().empty());
}

TEST_F(DeleteRestoreTest, TheSnapshotHandleOwnsOneRecordAndMovesIt) {
  Uuid const a = addLifeline(u"A");
  Uuid const b = addLifeline(u"B");
  RestoreDeletedElementsInfo first = remove({a});
  RestoreDeletedElementsInfo second = remove({b});
  // Kept for comparing addresses; the record it points to belongs to the handle.
  core::RestoreDeletedElementsInfoImpl const *const firstRecord = first.getImpl();
  ASSERT_NE(firstRecord, nullptr);

  RestoreDeletedElementsInfo moved(std::move(first));
  EXPECT_EQ(first.getImpl(), nullptr);
  EXPECT_EQ(moved.getImpl(), firstRecord);

  moved = std::move(second);
  EXPECT_EQ(second.getImpl(), nullptr);
  EXPECT_NE(moved.getImpl(), nullptr);
  // Both records existed at the same time and so had different addresses, which makes this
  // inequality meaningful after the first one has been replaced.
  EXPECT_NE(moved.getImpl(), firstRecord);

  // Moving through a reference still makes a self-move, but without the compiler warning that a
  // plain self-move can raise.
  RestoreDeletedElementsInfo &alias = moved;
  moved = std::move(alias);
  ASSERT_NE(moved.getImpl(), nullptr) << "moving a handle into itself keeps its record";
  // The handle now carries the second deletion, so restoring brings back b while a stays deleted.
  restore(moved);
  EXPECT_TRUE(syntaxElement(b));
  EXPECT_FALSE(syntaxElement(a));

  moved.reset();
  EXPECT_EQ(moved.getImpl(), nullptr);
  EXPECT_EQ(RestoreDeletedElementsInfo().getImpl(), nullptr);
}

TEST(RestoredElementsInfoTest, HoldsBothSetsAndClearsThem) {
  Uuid const one = {{1}};
  Uuid const two = {{2}};
  // The two sets differ in content so that swapped getters would show, and the first is given in
  // another order than the expectation below.
  RestoredElementsInfo info(UuidSet{two, one}, UuidSet{one});
  EXPECT_EQ(info.getSyntaxElements(), (UuidSet{one, two}));
  EXPECT_EQ(info.getViewElements(), (UuidSet{one}));
  info.clear();
  EXPECT_TRUE(info.getSyntaxElements().empty());
  EXPECT_TRUE(info.getViewElements().empty());
  EXPECT_TRUE(RestoredElementsInfo().getSyntaxElements().empty());
}

} // namespace
} // namespace sd::deleterestore_test
