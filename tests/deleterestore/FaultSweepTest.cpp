// Fault sweep: any change of a deletion or of a restore can fail; whichever fails, the edit
// throws and both models are exactly as they were before it.
#include "DeleteRestoreFixture.hpp"

#include "support/FaultSweep.hpp"

namespace sd::deleterestore_test {
namespace {

using Pick = std::function<UuidSet(Scene const &, DeleteRestoreTest const &)>;

// One deletion request under test. A pick given as {} is an empty std::function and means that
// nothing is named on that side, so each case needs at least one real pick.
struct SweepCase {
  char const *name;
  Pick syntax;
  Pick view;
};

// Runs two sweeps over each case, one for the deletion and one for its restore. One listener sits
// on both models, so a report from either side counts.
class FaultSweepTest : public SceneTest, public ::testing::WithParamInterface<SweepCase> {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    syntaxModel()->addShallowListener(&heard);
    viewModel()->addShallowListener(&heard);
  }
  void TearDown() override {
    // The listener is a member of this fixture and is destroyed before the base class, so it has
    // to be off the models by then.
    syntaxModel()->removeListener(&heard);
    viewModel()->removeListener(&heard);
  }

  UuidSet syntaxUuids() const { return GetParam().syntax ? GetParam().syntax(s, *this) : UuidSet(); }
  UuidSet viewUuids() const { return GetParam().view ? GetParam().view(s, *this) : UuidSet(); }

  /// Sweeps `fn` inside `modify`; after every failure both models must read `unchanged`
  /// and no listener may have heard of the edit.
  std::uint64_t sweep(std::function<void(Operations *)> const &fn, std::string const &unchanged) {
    // Committed edits made earlier, such as the deletion that precedes the restore sweep, may
    // already have been counted. Only what is heard from here on matters.
    heard.reports = 0;
    return test::sweepFaults([&] { diagram->modify(fn); },
                             [&](std::uint64_t n) {
                               ASSERT_EQ(texts(), unchanged)
                                   << "the fault at change " << n << " left changes behind";
                               ASSERT_EQ(heard.reports, 0)
                                   << "a listener heard of the failed edit at change " << n;
                             });
  }

  edit_test::CountingListener heard;
};

TEST_P(FaultSweepTest, EveryFailingChangeOfADeletionLeavesBothModelsAsTheyWere) {
  std::string const before = texts();
  RestoreDeletedElementsInfo info;
  std::uint64_t const points =
      sweep([&](Operations *ops) { info = ops->deleteElements(syntaxUuids(), viewUuids()); }, before);
  EXPECT_GT(points, 0u);
  RecordProperty("injection_points", static_cast<int>(points));
  EXPECT_NE(info.getImpl(), nullptr) << "the deletion did not run when no fault was armed";
  // The last run has no fault armed and must go through. Without this check, a deletion that did
  // nothing would also pass the comparisons in the sweep.
  EXPECT_NE(texts(), before);
}

TEST_P(FaultSweepTest, EveryFailingChangeOfARestoreLeavesBothModelsAsTheDeletionLeftThem) {
  // Two texts are needed. Deletion and restore are separate committed edits that raise the change
  // levels, so the final comparison uses the canonical form, while a failed restore is held
  // against texts() taken after the deletion.
  std::string const before = xml();
  RestoreDeletedElementsInfo const info = remove(syntaxUuids(), viewUuids());
  std::string const deleted = texts();
  std::uint64_t const points = sweep([&](Operations *ops) { ops->restoreDeletedElements(info); }, deleted);
  EXPECT_GT(points, 0u);
  RecordProperty("injection_points", static_cast<int>(points));
  EXPECT_EQ(xml(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, FaultSweepTest,
    ::testing::Values(
        SweepCase{"lifeline_with_children", [](Scene const &s, auto &) { return UuidSet{s.a}; }, {}},
        SweepCase{"composite_fragment_with_nested_content",
                  [](Scene const &s, auto &) { return UuidSet{s.alt}; },
                  {}},
        SweepCase{"middle_and_last_operands",
                  [](Scene const &s, auto &) {
                    // Two neighbouring operands at the end of alt's list, so op1 is the one that
                    // remains.
                    return UuidSet{s.op2, s.op3};
                  },
                  {}},
        SweepCase{
            "message_by_its_view_twin", {}, [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.m5)}; }},
        SweepCase{"lifeline_and_fragment_together",
                  [](Scene const &s, auto &) {
                    // Mixes both sets: B takes m1, m3 and m5, opt takes m6, and the view twin of
                    // A2 takes m4. The faults thus fall into one edit that touches lifelines,
                    // chains and collections.
                    return UuidSet{s.b, s.opt};
                  },
                  [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.a2)}; }}),
    [](auto const &p) { return std::string(p.param.name); });

} // namespace
} // namespace sd::deleterestore_test
