// The diagram document: initial content, the edit bracket, change levels, accessors,
// move and the backend calls of construction.
#include "support/DiagramFixture.hpp"

#include <sd/core/CommandModel.hpp>
#include <sd/core/Getter.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>

#include <qf/zero/FaultInjection.hpp>
#include <vksv/Diagnostics.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace sd::test {
namespace {

using SequenceDiagramTest = DiagramFixture;

// The casts give an empty handle when the type does not fit, so each one is asserted before it is
// dereferenced. A wrong element then ends the test instead of crashing it.
TEST_F(SequenceDiagramTest, NewDiagramHoldsInteractionRootFragmentOperandAndEmptyViewDiagram) {
  std::vector<qf::zero::ModelElement> const syntaxTop = syntaxModel()->getTopLevelElements();
  ASSERT_EQ(syntaxTop.size(), 1u);
  syntax::Interaction const root = qf::zero::element_cast<syntax::Interaction>(syntaxTop[0]);
  ASSERT_TRUE(root);
  EXPECT_EQ(diagram->getInteraction(), root);
  syntax::RootCompositeFragment const fragment = root->getRootFragment();
  ASSERT_TRUE(fragment);
  ASSERT_EQ(fragment->getOperands().size(), 1u);
  syntax::Operand const operand = fragment->getOperands()[0];
  EXPECT_TRUE(operand->hasHeadFragment());
  EXPECT_TRUE(operand->hasTailFragment());
  EXPECT_TRUE(qf::zero::element_cast<syntax::RootOperandInfo>(operand->getOperandInfo()));
  // Building the initial content does not count as a modification, so counting starts at zero and
  // the first modify gives one.
  EXPECT_EQ(root->getChangeLevel(), 0u);

  std::vector<qf::zero::ModelElement> const viewTop = viewModel()->getTopLevelElements();
  ASSERT_EQ(viewTop.size(), 1u);
  view::Diagram const viewDiagram = qf::zero::element_cast<view::Diagram>(viewTop[0]);
  ASSERT_TRUE(viewDiagram);
  EXPECT_TRUE(viewDiagram->getViewElements().empty());
  // The size covers the whole model, not just its top level: the diagram element is the only thing
  // in it.
  EXPECT_EQ(viewModel()->size(), 1u);

  EXPECT_FALSE(diagram->isViewInSync());
  EXPECT_FALSE(diagram->shouldExecute());
  EXPECT_EQ(diagram->getName(), u"diagram");
  EXPECT_EQ(diagram->getBackendRootUri(), kBackendRootUri);
  EXPECT_EQ(diagram->getBackendInterface(), &backend);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
}

TEST_F(SequenceDiagramTest, ConstructionAsksTheBackendNothing) { EXPECT_TRUE(backend.calls().empty()); }

TEST_F(SequenceDiagramTest, DiagramIdIsARandomVersion4Uuid) {
  // Name, root uri and backend are the same as the fixture's, so the ids can differ only because
  // each diagram draws its own.
  sd::core::SequenceDiagram const other(u"diagram", kBackendRootUri, &backend);
  EXPECT_NE(diagram->getId(), other.getId());
  for (boost::uuids::uuid const& id : {diagram->getId(), other.getId()}) {
    EXPECT_EQ(id.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(id.variant(), boost::uuids::uuid::variant_rfc_4122);
  }
}

TEST_F(SequenceDiagramTest, ModifyWithThrowingFunctionLeavesBothModelsAsTheyWere) {
  // This lifeline gives the failing edit something that already exists to rename, so the rollback
  // has to restore an old value as well as drop new elements.
  edit([this](sd::core::Operations& operations) { makeLifeline(operations, u"A", u"id-a"); });
  std::string const before = dumpBoth();
  std::uint64_t const level = changeLevel();
  // The successful edit has called the backend, so its calls are dropped here. The empty list at
  // the end then speaks for the failed edit alone.
  backend.clear();

  // The function creates an element, changes an attribute and destroys an element before it
  // throws, so all three kinds of change have to be undone.
  EXPECT_THROW(edit([this](sd::core::Operations& operations) {
                 syntax::Lifeline const lifeline = makeLifeline(operations, u"B", u"id-b");
                 interaction()->getOwnedLifelines()[0]->setName(u"renamed");
                 rootOperand()->getOperandInfo()->destroy();
                 throw std::runtime_error("edit failed");
               }),
               std::runtime_error);

  // The dumps are compared in full, change levels included, because a failed edit must not raise
  // them either.
  EXPECT_EQ(dumpBoth(), before);
  EXPECT_EQ(changeLevel(), level);
  EXPECT_EQ(rootDiagram()->getChangeLevel(), level);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
  EXPECT_TRUE(backend.calls().empty());
}

// Calling an empty std::function throws std::bad_function_call. It is handled like an exception
// from inside the edit: no level is raised and no transaction stays open.
TEST_F(SequenceDiagramTest, ModifyWithEmptyFunctionThrowsBadFunctionCallAndChangesNothing) {
  std::string const before = dumpBoth();
  EXPECT_THROW(diagram->modify(std::function<void(sd::core::Operations*)>()), std::bad_function_call);
  EXPECT_EQ(dumpBoth(), before);
  EXPECT_EQ(changeLevel(), 0u);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
}

// An edit that changes nothing still counts. Three edits, two of them empty, bring both levels
// from 0 to 3, so the two models stay in step.
TEST_F(SequenceDiagramTest, EveryModifyRaisesBothChangeLevelsByOne) {
  edit([](sd::core::Operations&) {});
  EXPECT_EQ(changeLevel(), 1u);
  EXPECT_EQ(rootDiagram()->getChangeLevel(), 1u);
  edit([this](sd::core::Operations& operations) { makeLifeline(operations, u"A"); });
  edit([](sd::core::Operations&) {});
  EXPECT_EQ(changeLevel(), 3u);
  EXPECT_EQ(rootDiagram()->getChangeLevel(), 3u);
}

TEST_F(SequenceDiagramTest, ModifyHandsTheDiagramsOperationsInsideOpenTransactions) {
  // The pointer is kept beyond the call so that its models can be compared with the diagram's
  // after the edit. This relies on the operations object belonging to the diagram and not to the
  // single call.
  sd::core::Operations* seen = nullptr;
  diagram->modify([&](sd::core::Operations* operations) {
    seen = operations;
    EXPECT_TRUE(operations->getSyntaxModel()->hasOpenTransaction());
    EXPECT_TRUE(operations->getViewModel()->hasOpenTransaction());
  });
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->getSyntaxModel(), syntaxModel());
  EXPECT_EQ(seen->getViewModel(), viewModel());
}

TEST_F(SequenceDiagramTest, NameAndBackendRootUriCanBeChanged) {
  diagram->setName(u"renamed");
  EXPECT_EQ(diagram->getName(), u"renamed");

  diagram->setBackendRootUri(u"backend://other", u"ignored");
  EXPECT_EQ(diagram->getBackendRootUri(), u"backend://other");
  // The styles are registered before the lifeline is made, since the backend is asked for them in
  // the course of that edit.
  backend.stylesById[u"id-a"] = {u"s"};
  edit([this](sd::core::Operations& operations) { makeLifeline(operations, u"A", u"id-a"); });
  // The root uri is the first argument of the calls, so the loop catches a part of the diagram
  // that still holds the old uri.
  for (BackendCall const& call : backend.calls())
    EXPECT_EQ(call.arguments.at(0), u"backend://other") << call;
  // One edit with one new lifeline gives two setDirty calls and one style query.
  EXPECT_EQ(backend.callsOf("setDirty").size(), 2u);
  EXPECT_EQ(backend.callsOf("getStylesForElement").size(), 1u);
}

TEST_F(SequenceDiagramTest, MovedDiagramAnswersAsTheOriginalDid) {
  edit([](sd::core::Operations&) {});
  boost::uuids::uuid const id = diagram->getId();
  qf::zero::Model const syntax = syntaxModel();
  // The address is taken, not a copy, so the later comparison fails if the move rebuilds the
  // getter instead of handing it over. References obtained before a move must stay usable.
  sd::core::Getter const* getter = &diagram->syntaxGetter();
  std::shared_ptr<sd::core::CommandModel> const commandModel = diagram->getCommandModel();

  sd::core::SequenceDiagram moved(std::move(*diagram));
  // The source is destroyed before the checks, so whatever it wrongly released would be missing
  // from the moved diagram below.
  diagram.reset(); // the moved-from diagram releases nothing
  EXPECT_EQ(moved.getId(), id);
  EXPECT_EQ(sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(moved), syntax);
  EXPECT_EQ(&moved.syntaxGetter(), getter);
  EXPECT_EQ(moved.getCommandModel(), commandModel);
  EXPECT_EQ(moved.getInteraction()->getChangeLevel(), 1u);
  // The edit bracket has to work on the new object as well: the level goes from 1, set before the
  // move, to 2.
  moved.modify([](sd::core::Operations*) {});
  EXPECT_EQ(moved.getInteraction()->getChangeLevel(), 2u);
}

// Both stylers are alive at once and end in reverse order of creation. Each raises the level on
// its own, so it goes from 0 to 2, and the transactions are closed once both are gone.
TEST_F(SequenceDiagramTest, TwoStylersAreIndependent) {
  std::unique_ptr<sd::core::SequenceDiagramStyler> first = diagram->createStyler();
  std::unique_ptr<sd::core::SequenceDiagramStyler> second = diagram->createStyler();
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(syntaxModel()->hasOpenTransaction());
  second.reset();
  first.reset();
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
  EXPECT_EQ(changeLevel(), 2u);
}

TEST_F(SequenceDiagramTest, ModelGetterReturnsCountedHandles) {
  // This is a counted copy of the handle, so dropping the diagram on the next line removes one
  // owner and not the model itself.
  qf::zero::Model syntax = syntaxModel();
  diagram.reset();
  ASSERT_TRUE(syntax);
  EXPECT_EQ(syntax->getTopLevelElements().size(), 1u) << "the model outlives the diagram through the copy";
}

/// A failure at any change point of construction reaches the caller and leaves no diagram
/// behind (run under AddressSanitizer, a leak would show here).
TEST(SequenceDiagramConstructionTest, FailureAtAnyStepLeavesNoDiagram) {
  // One backend serves all attempts, so a call made by any failed construction would still be in
  // its list at the end.
  RecordingBackend backend;
  std::uint64_t failures = 0;
  // Each round lets construction get one change point further: n = 1 fails at the first, n = 2 at
  // the second, and so on. The upper bound only keeps the loop finite should the fault fire every
  // time.
  for (std::uint64_t n = 1; n < 1000; ++n) {
    qf::zero::testing::ScopedFault const fault(n);
    try {
      sd::core::SequenceDiagram const diagram(u"diagram", kBackendRootUri, &backend);
      // A diagram that was built without the fault firing means n lies beyond the last change
      // point, so there is nothing left to try.
      if (!qf::zero::testing::faultFired())
        break;
    } catch (foundation::core::except::IException const& e) {
      EXPECT_EQ(e.key(), "InjectedFault");
      ++failures;
    }
  }
  // Five failures mean that at least n = 1 to 5 each hit a change point. The bound is a minimum,
  // so more initial content does not break the test.
  EXPECT_GE(failures, 5u) << "every element of the initial content is a change point";
  EXPECT_TRUE(backend.calls().empty());
  // This test has no fixture to tidy up after it, so it clears the warnings itself.
  vksv::clearRecordedWarnings();
}

} // namespace
} // namespace sd::test
