// The shared core of the edit operations: cached top-level elements with their
// assertions, typed lookups, view sync, change level and operand infos.
#include "support/DiagramFixture.hpp"

#include "main/CommandErrors.hpp"
#include "main/OperationsLookups.hpp"

#include <sd/core/StringUtils.hpp>

#include <foundation/core/diag/terminate.hpp>
#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

namespace sd::test {
namespace {

namespace diag = foundation::core::diag;
using sd::core::Operations;
using OperationsTest = DiagramFixture;

TEST_F(OperationsTest, CachesTheTopLevelInteractionAndViewDiagram) {
  edit([this](Operations& operations) {
    EXPECT_EQ(operations.getInteraction(), interaction());
    EXPECT_EQ(operations.getRootDiagram(), rootDiagram());
    // Comparing addresses shows that both calls return a reference to the same stored handle;
    // equal values alone would also fit a fresh lookup each time.
    EXPECT_EQ(&operations.getInteraction(), &operations.getInteraction());
  });
}

// Sync starts off, and setting the value it already has must leave it alone, in both directions.
// The value set through the operations is still visible on the diagram after the edit has ended,
// and it can also be changed there without an edit.
TEST_F(OperationsTest, ViewSyncIsStoredOnlyWhenItChanges) {
  edit([](Operations& operations) {
    EXPECT_FALSE(operations.isViewInSync());
    operations.keepViewInSync(false);
    EXPECT_FALSE(operations.isViewInSync());
    operations.keepViewInSync(true);
    EXPECT_TRUE(operations.isViewInSync());
    operations.keepViewInSync(true);
    EXPECT_TRUE(operations.isViewInSync());
    operations.syncView();
    operations.forceFullLayout();
  });
  EXPECT_TRUE(diagram->isViewInSync());
  diagram->keepViewInSync(false);
  EXPECT_FALSE(diagram->isViewInSync());
}

TEST_F(OperationsTest, UpdateModelChangeLevelCopiesTheInteractionsLevelToTheViewDiagram) {
  edit([this](Operations& operations) {
    // A level far above the interaction's shows that the view's own value is overwritten and not
    // counted on or kept as a maximum: both read 1 after the call, not 41 or 40. Finishing the
    // edit then brings both to 2.
    rootDiagram()->setChangeLevel(40);
    operations.updateModelChangeLevel();
    EXPECT_EQ(changeLevel(), 1u);
    EXPECT_EQ(rootDiagram()->getChangeLevel(), 1u);
  });
  EXPECT_EQ(changeLevel(), 2u);
  EXPECT_EQ(rootDiagram()->getChangeLevel(), 2u);
}

// The requested class decides which model is searched: view classes look in the view model, syntax
// classes and the plain ModelElement in the syntax model. That is why the twin's uuid is refused
// for ModelElement although the twin is one.
TEST_F(OperationsTest, TypedLookupsFindTheirClassAndSubclassesAndRefuseEverythingElse) {
  edit([this](Operations& operations) {
    syntax::Lifeline const lifeline = makeLifeline(operations, u"A");
    view::ViewElement const twin = rootDiagram()->getViewElements().find(lifeline.getUuid());
    syntax::RootCompositeFragment const rootFragment = interaction()->getRootFragment();
    // A well-formed uuid that no element has, to be told apart from the nil uuid, which has its
    // own case below.
    boost::uuids::uuid const nowhere = sd::core::StringUtils::uuidFromStdStr("0123456789abcdef0123456789abcdef");

    EXPECT_EQ(operations.getElementOrThrow<syntax::Lifeline>(lifeline.getUuid()), lifeline);
    EXPECT_EQ(operations.getElementOrThrow<syntax::Fragment>(rootFragment.getUuid()), rootFragment);
    EXPECT_EQ(operations.getElementOrThrow<syntax::Operand>(rootOperand().getUuid()), rootOperand());
    EXPECT_EQ(operations.getElementOrThrow<qf::zero::ModelElement>(lifeline.getUuid()), lifeline);
    EXPECT_EQ(operations.getElementOrThrow<view::Lifeline>(twin.getUuid()), twin);

    // Each lookup is wrapped in a function so that it runs only inside thrownKey. A wrong model, a
    // wrong class, an unknown uuid and a nil uuid must all raise the same key from the same
    // catalog.
    std::vector<std::function<void()>> const refused = {
        [&] { operations.getElementOrThrow<syntax::Lifeline>(twin.getUuid()); },     // other model
        [&] { operations.getElementOrThrow<syntax::Operand>(lifeline.getUuid()); },  // other class
        [&] { operations.getElementOrThrow<syntax::Fragment>(nowhere); },            // nothing
        [&] { operations.getElementOrThrow<qf::zero::ModelElement>(twin.getUuid()); },
        [&] { operations.getElementOrThrow<view::Lifeline>(lifeline.getUuid()); },
        [&] { operations.getElementOrThrow<syntax::Lifeline>(boost::uuids::uuid()); },
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
      std::string catalog;
      EXPECT_EQ(thrownKey(refused[i], &catalog), "InvalidModelElement") << "case " << i;
      EXPECT_EQ(catalog, "sequencediagram:Command") << "case " << i;
    }
  });
}

TEST_F(OperationsTest, ViewLifelineIsFoundThroughTheRootDiagramsMap) {
  edit([this](Operations& operations) {
    syntax::Lifeline const lifeline = makeLifeline(operations, u"A");
    view::Lifeline const twin =
        qf::zero::element_cast<view::Lifeline>(rootDiagram()->getViewElements().find(lifeline.getUuid()));
    EXPECT_EQ(operations.getViewLifeline(rootDiagram(), lifeline), twin);

    // Created directly in the model rather than through makeLifeline, so the root diagram has no
    // view element for it.
    syntax::Lifeline const untwinned = syntax::Lifeline::create(syntaxModel());
    EXPECT_EQ(thrownKey([&] { operations.getViewLifeline(rootDiagram(), untwinned); }), "InvalidModelElement");

    // A plain view element registered for a syntax element is no view lifeline.
    view::ViewElement const plain = view::ViewElement::create(viewModel());
    // The map is searched by the uuid of the syntax element, so this entry matches untwinned but
    // has the wrong class. The lookup must treat it like a missing one and not hand it out as a
    // view lifeline.
    plain->setSyntaxElement(untwinned.getUuid());
    rootDiagram()->getViewElementsMutable().insert(plain);
    EXPECT_EQ(thrownKey([&] { operations.getViewLifeline(rootDiagram(), untwinned); }), "InvalidModelElement");
  });
}

TEST_F(OperationsTest, ViewElementWithoutSyntaxElementNamesNoElement) {
  edit([this](Operations&) {
    view::Lifeline const loose = view::Lifeline::create(viewModel());
    EXPECT_EQ(thrownKey([&] { sd::core::syntaxElementOrThrow(loose); }), "InvalidModelElement");
    // The uuid belongs to an operand, not a lifeline, and is returned all the same: the function
    // checks only that a syntax element is set, not what it is.
    loose->setSyntaxElement(rootOperand().getUuid());
    EXPECT_EQ(sd::core::syntaxElementOrThrow(loose), rootOperand().getUuid());
  });
}

TEST_F(OperationsTest, CreateOperandInfoFollowsTheKindOfTheOperandsFragment) {
  edit([this](Operations& operations) {
    // Builds a fragment of the given class with one operand and returns the class name of the info
    // that operand receives. The operand has to be inserted before createOperandInfo runs, because
    // the kind of info depends on the fragment that owns it.
    auto infoClassFor = [&](qf::zero::meta::Class const& fragmentClass) -> std::string {
      syntax::CompositeFragment const fragment = qf::zero::element_cast<syntax::CompositeFragment>(
          fragmentClass.instantiate(syntaxModel(), boost::uuids::uuid()));
      syntax::Operand const operand = syntax::Operand::create(syntaxModel());
      operand->setUp();
      fragment->getOperandsMutable().insert(operand);
      operations.createOperandInfo(operand);
      return operand->hasOperandInfo() ? operand->getOperandInfo()->metaClass().getName() : "none";
    };
    struct Case {
      qf::zero::meta::Class const& fragment;
      char const* info;
    };
    // Each fragment class has an info class of its own, except InteractionReference, whose operand
    // is left without one. A new fragment class needs a row here.
    Case const cases[] = {
        {syntax::RootCompositeFragment::metaClass(), "RootOperandInfo"},
        {syntax::SeqCompositeFragment::metaClass(), "SeqOperandInfo"},
        {syntax::AltCompositeFragment::metaClass(), "AltOperandInfo"},
        {syntax::OptCompositeFragment::metaClass(), "OptOperandInfo"},
        {syntax::BreakCompositeFragment::metaClass(), "BreakOperandInfo"},
        {syntax::ParCompositeFragment::metaClass(), "ParOperandInfo"},
        {syntax::StrictCompositeFragment::metaClass(), "StrictOperandInfo"},
        {syntax::LoopCompositeFragment::metaClass(), "LoopOperandInfo"},
        {syntax::CriticalCompositeFragment::metaClass(), "CriticalOperandInfo"},
        {syntax::NegCompositeFragment::metaClass(), "NegOperandInfo"},
        {syntax::AssertCompositeFragment::metaClass(), "AssertOperandInfo"},
        {syntax::IgnoreCompositeFragment::metaClass(), "IgnoreOperandInfo"},
        {syntax::ConsiderCompositeFragment::metaClass(), "ConsiderOperandInfo"},
        {syntax::InteractionReference::metaClass(), "none"},
    };
    for (Case const& c : cases)
      EXPECT_EQ(infoClassFor(c.fragment), c.info) << c.fragment.getName();

    // An operand that belongs to no fragment gives no kind to choose from; the call returns
    // normally and leaves it without an info.
    syntax::Operand const orphan = syntax::Operand::create(syntaxModel());
    operations.createOperandInfo(orphan);
    EXPECT_FALSE(orphan->hasOperandInfo());
  });
}

/// With the assertion switch off, a model that lacks its top-level element reports the
/// failed check and the lookup raises instead of handing out a missing element.
TEST(OperationsAssertionTest, MissingTopLevelElementsReportTheCheckAndRaise) {
  // Holds for the whole test, so that a failed check is recorded and execution goes on to the
  // exception. With assertions on, the same check ends the process.
  diag::ScopedAssertionsDisabled const off;
  struct Case {
    char const* name;
    std::function<qf::zero::Model()> syntax;
    char const* expression;
    int line;
  };
  // The cases follow the order of the checks in the lookup, and each model passes the checks
  // before its own: the last one holds a lifeline, so it is not empty, but has no interaction to
  // find. Expression and line are compared literally, so moving or rewording a check means
  // updating this table.
  Case const cases[] = {
      {"null model", [] { return qf::zero::Model(); }, "model", 84},
      {"empty model", [] { return qf::zero::Model::create(); }, "topLevelElements.size() > 0", 91},
      {"no interaction",
       [] {
         qf::zero::Model model = qf::zero::Model::create();
         qf::zero::Transaction transaction = model->beginTransaction(false);
         syntax::Lifeline::create(model);
         transaction.commit();
         return model;
       },
       "itr != topLevelElements.end()", 95},
  };
  for (Case const& c : cases) {
    // Failures pile up in a shared record, so it is emptied for each case. Exactly one entry
    // afterwards shows that the lookup stops at the first failed check; a null model, for example,
    // never reaches the size check.
    diag::clearRecordedFailures();
    // Constructing the operations over an unusable model must not raise. The lookup happens on the
    // first request, and only that request is wrapped in thrownKey.
    Operations const operations(c.syntax(), qf::zero::Model::create());
    EXPECT_EQ(thrownKey([&] { operations.getInteraction(); }), "InvalidModelElement") << c.name;
    std::vector<diag::AssertionFailure> const failures = diag::recordedFailures();
    ASSERT_EQ(failures.size(), 1u) << c.name;
    EXPECT_EQ(failures[0].expression, c.expression);
    EXPECT_EQ(failures[0].file, "main/Operations");
    EXPECT_EQ(failures[0].line, c.line);
    // The function text includes the element class the lookup was made for, which tells the search
    // for the interaction from the one for the view diagram below.
    EXPECT_EQ(failures[0].function, "T {anonymous}::getSingleTopLevelElement(const qf::zero::Model&) "
                                    "[with T = sequencediagram::lang::syntax::Interaction]");
  }
  // The last case of the loop left its failure behind, which would otherwise be counted with the
  // one expected from the view lookup.
  diag::clearRecordedFailures();
  Operations const operations(qf::zero::Model::create(), qf::zero::Model::create());
  EXPECT_EQ(thrownKey([&] { operations.getRootDiagram(); }), "InvalidModelElement");
  ASSERT_EQ(diag::recordedFailures().size(), 1u);
  EXPECT_EQ(diag::recordedFailures()[0].function, "T {anonymous}::getSingleTopLevelElement(const qf::zero::Model&) "
                                                  "[with T = sequencediagram::lang::view::Diagram]");
  // Leaves the shared record empty for tests that run later in the same process.
  diag::clearRecordedFailures();
}

TEST(OperationsAssertionTest, MissingInteractionEndsTheProcessWhileAssertionsAreOn) {
  // The statement runs in a child process, so its end does not take the test run with it. The
  // second argument is a regular expression matched against the error output, hence the escaped
  // parentheses. It names the same check and line as the empty model case above, so the two must
  // be changed together.
  EXPECT_DEATH(
      {
        Operations const operations(qf::zero::Model::create(), qf::zero::Model::create());
        operations.getInteraction();
      },
      "Assertion failed: topLevelElements.size\\(\\) > 0 \\(main/Operations:91");
}

} // namespace
} // namespace sd::test
