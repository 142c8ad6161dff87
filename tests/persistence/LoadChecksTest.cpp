// The checks of loaded models, on models built directly with the metamodel: a pair shaped
// as the library builds it passes, and each way of breaking it is named by its check.
#include "main/LoadChecks.hpp"

#include "PersistenceTestSupport.hpp"
#include "io/StackLimit.hpp"

#include <foundation/core/except/IException.hpp>
#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/uuid/random_generator.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using qf::zero::Model;
using qf::zero::ModelElement;
using sd::core::LoadChecks;

// The twin is created in the diagram's own model and refers to its syntax element by uuid, since
// the two sides live in separate models. It must also be inserted into the diagram: a twin left
// outside fails the ViewTwin check.
template <class Twin> Twin addTwin(view::Diagram const& diagram, ModelElement const& of) {
  Twin twin = Twin::create(diagram->getModel());
  twin->setSyntaxElement(of.getUuid());
  diagram->getViewElementsMutable().insert(twin);
  return twin;
}

// setUp() gives the operand its head and tail fragments. Without them the FragmentChain check
// fails, as the case operand_without_head_and_tail shows, and getHeadFragment() would have nothing
// to offer the callers that build chains from it.
syntax::Operand addOperand(syntax::CompositeFragment const& fragment) {
  syntax::Operand operand = syntax::Operand::create(fragment->getModel());
  operand->setUp();
  fragment->getOperandsMutable().insert(operand);
  return operand;
}

/// A diagram as the edit operations leave it: lifelines a and b at the top level with c
/// below a, a message from a to b in the root operand, then an alt with two operands.
struct SoundModels {
  // Both models exist before the constructor body runs. A breakage may put a new model in either
  // field; the element handles below then still belong to the old one.
  Model syntaxModel = Model::create();
  Model viewModel = Model::create();
  syntax::Interaction interaction;
  syntax::RootCompositeFragment root;
  syntax::Operand rootOperand;
  syntax::Lifeline a, b, c;
  view::Lifeline viewA, viewB, viewC;
  syntax::Message message;
  syntax::MessageEvent start, end;
  syntax::AltCompositeFragment alt;
  syntax::Operand altFirst, altSecond;
  view::Diagram diagram;

  // Builds everything in one transaction per model and commits both, so that each test starts from
  // finished content and opens transactions of its own for further changes.
  SoundModels() {
    qf::zero::Transaction syntaxTx = syntaxModel->beginTransaction(false);
    qf::zero::Transaction viewTx = viewModel->beginTransaction(false);
    interaction = syntax::Interaction::create(syntaxModel);
    root = syntax::RootCompositeFragment::create(syntaxModel);
    interaction->setRootFragment(root);
    rootOperand = addOperand(root);
    rootOperand->setOperandInfo(syntax::RootOperandInfo::create(syntaxModel));
    diagram = view::Diagram::create(viewModel);

    // The list passed in decides the parent: a and b go to the interaction, c becomes a child of
    // a.
    a = lifeline(u"a", interaction->getOwnedLifelinesMutable());
    b = lifeline(u"b", interaction->getOwnedLifelinesMutable());
    c = lifeline(u"c", a->getChildrenMutable());
    viewA = addTwin<view::Lifeline>(diagram, a);
    viewB = addTwin<view::Lifeline>(diagram, b);
    viewC = addTwin<view::Lifeline>(diagram, c);
    // Only a and b share a row. c has no link to either and is alone in its own row; putting it
    // behind b would place it in one row with its parent a, which the LifelineChain check refuses.
    viewA->setNext(viewB);

    start = syntax::MessageEvent::create(syntaxModel);
    start->setCoveredLifeline(a);
    end = syntax::MessageEvent::create(syntaxModel);
    end->setCoveredLifeline(b);
    // The root operand's chain becomes head, start, end, alt, tail. No call here names the tail:
    // the case chain_ends_before_the_tail relies on alt still leading to it after these setNext()
    // calls.
    rootOperand->getHeadFragment()->setNext(start);
    start->setNext(end);
    message = syntax::Message::create(syntaxModel);
    message->setStart(start);
    message->setEnd(end);
    // Lying on the chain is a matter for the two events; the message itself is held in the
    // operand's message list. It has to be the operand in which its ends lie, or the
    // FragmentHolder check fails.
    rootOperand->getMessagesMutable().insert(message);
    // Events, messages, composite fragments and operands take plain view elements, while lifelines
    // need a view::Lifeline. The interaction, the root fragment, its operand and the operand info
    // get no twin.
    addTwin<view::ViewElement>(diagram, start);
    addTwin<view::ViewElement>(diagram, end);
    addTwin<view::ViewElement>(diagram, message);

    alt = syntax::AltCompositeFragment::create(syntaxModel);
    end->setNext(alt);
    // A composite fragment is recorded twice, on the chain and in the list of the operand that
    // holds the chain. The two must agree, so each place that adds one has to do both.
    rootOperand->getCompositeFragmentsMutable().insert(alt);
    altFirst = addOperand(alt);
    altSecond = addOperand(alt);
    addTwin<view::ViewElement>(diagram, alt);
    addTwin<view::ViewElement>(diagram, altFirst);
    addTwin<view::ViewElement>(diagram, altSecond);
    syntaxTx.commit();
    viewTx.commit();
  }

  // The list is taken by value but stands for the owner's children: inserting into it is what
  // attaches the new lifeline. It makes no view twin, so the caller must add one, or the ViewTwin
  // check fails.
  syntax::Lifeline lifeline(std::u16string const& name, qf::zero::ElementList<syntax::Lifeline> into) {
    syntax::Lifeline l = syntax::Lifeline::create(syntaxModel);
    l->setName(name);
    into.insert(l);
    return l;
  }
};

TEST(LoadChecks, ModelsShapedAsTheLibraryBuildsThemPass) {
  SoundModels models;
  // A null result means that no check failed; otherwise the result is the name of the failed
  // check. verify() runs on the same models and reports the same outcome by throwing or not.
  EXPECT_EQ(LoadChecks::findViolation(models.syntaxModel, models.viewModel), nullptr);
  EXPECT_NO_THROW(LoadChecks::verify(models.syntaxModel, models.viewModel));
}

/// Rows that lead into each other: a's children (c) lie in a row with b, and b's child f
/// lies in the row of a.
void nestRowsIntoEachOther(SoundModels& m) {
  syntax::Lifeline f = m.lifeline(u"f", m.b->getChildrenMutable());
  view::Lifeline viewF = addTwin<view::Lifeline>(m.diagram, f);
  // Afterwards one row is a, f and the other is c, b. c is a child of a and f a child of b, so
  // each row leads to a parent in the other, yet neither holds a lifeline together with its own
  // descendant.
  m.viewA->setNext(viewF);
  m.viewC->setNext(m.viewB);
}

TEST(LoadChecks, RowsThatHoldLifelinesOfAnotherParentPass) {
  // A row may hold lifelines of another parent, even lead into a row that leads back to it;
  // the layout places each lifeline once, so such rows are sound as long as no row holds a
  // lifeline together with one nested in it.
  for (auto const& mix : std::vector<std::function<void(SoundModels&)>>{
           [](SoundModels& m) { m.viewC->setNext(m.viewB); }, nestRowsIntoEachOther}) {
    // Each mix gets fresh models, so the links made by the first cannot affect the second.
    SoundModels models;
    qf::zero::Transaction syntaxTx = models.syntaxModel->beginTransaction(false);
    qf::zero::Transaction viewTx = models.viewModel->beginTransaction(false);
    mix(models);
    EXPECT_EQ(LoadChecks::findViolation(models.syntaxModel, models.viewModel), nullptr);
  }
}

// One way to damage sound models. The name also becomes the test's suffix, so it may hold only
// letters, digits and underscores and must be unique; check is the name that findViolation() has
// to return.
struct Breakage {
  char const* name;
  std::function<void(SoundModels&)> apply;
  std::u16string check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(Breakage const& b, std::ostream* os) { *os << b.name; }

class LoadChecksRefuse : public ::testing::TestWithParam<Breakage> {};

TEST_P(LoadChecksRefuse, NamesTheFailedCheck) {
  SoundModels models;
  // The transactions stay open while the checks run, so the checks see changes that have not been
  // committed.
  qf::zero::Transaction syntaxTx = models.syntaxModel->beginTransaction(false);
  qf::zero::Transaction viewTx = models.viewModel->beginTransaction(false);
  GetParam().apply(models);
  char16_t const* failed = LoadChecks::findViolation(models.syntaxModel, models.viewModel);
  // Must be an ASSERT: the next line builds a string from the pointer, which is undefined for
  // null. The comparison is then by content, not by address.
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(std::u16string(failed), GetParam().check);
  try {
    LoadChecks::verify(models.syntaxModel, models.viewModel);
    FAIL() << "no exception";
  } catch (foundation::core::except::IException const& e) {
    // verify() carries the failed check's name as the only argument of one common message, so the
    // whole message id is compared, argument included.
    EXPECT_EQ(e.msgId(), resource_core::BaseMsgID("sequencediagram:Command", "InvalidDiagramContent",
                                                  {GetParam().check}));
  }
}

// The caller's open transaction belongs to the model being replaced, so the new one needs its own.
// The view model keeps twins of elements that the new syntax model lacks; the cases still expect
// "Interaction", so that check has to report before ViewTwin.
void replaceSyntaxModel(SoundModels& m, std::function<void(Model const&)> fill) {
  m.syntaxModel = Model::create();
  qf::zero::Transaction tx = m.syntaxModel->beginTransaction(false);
  fill(m.syntaxModel);
  tx.commit();
}

// The new model is not quite empty: it holds one plain view element but no diagram. That element
// names no syntax element, which alone would fail ViewTwin, so the expected "Diagram" also fixes
// which check reports first.
void replaceViewModel(SoundModels& m) {
  m.viewModel = Model::create();
  qf::zero::Transaction tx = m.viewModel->beginTransaction(false);
  view::ViewElement::create(m.viewModel);
  tx.commit();
}

INSTANTIATE_TEST_SUITE_P(
    Breakages, LoadChecksRefuse,
    ::testing::Values(
        Breakage{"empty_syntax_model", [](SoundModels& m) { replaceSyntaxModel(m, [](Model const&) {}); },
                 u"Interaction"},
        Breakage{"lifeline_before_the_interaction",
                 [](SoundModels& m) {
                   replaceSyntaxModel(m, [](Model const& s) {
                     // Creation order is the point here: an interaction does exist, but it is not
                     // the first element of the model.
                     syntax::Lifeline::create(s);
                     syntax::Interaction::create(s);
                   });
                 },
                 u"Interaction"},
        Breakage{"interaction_without_root_fragment",
                 [](SoundModels& m) { m.interaction->setRootFragment(syntax::RootCompositeFragment()); },
                 u"RootFragment"},
        Breakage{"root_fragment_without_operand",
                 [](SoundModels& m) { m.root->getOperandsMutable().erase(m.rootOperand); }, u"RootFragment"},
        Breakage{"root_fragment_inside_an_operand_chain",
                 [](SoundModels& m) { m.altFirst->getHeadFragment()->setNext(m.root); }, u"RootFragment"},
        Breakage{"operand_without_head_and_tail",
                 [](SoundModels& m) {
                   m.alt->getOperandsMutable().insert(syntax::Operand::create(m.syntaxModel));
                 },
                 u"FragmentChain"},
        Breakage{"chain_loops_back_to_the_head",
                 [](SoundModels& m) {
                   // Writes the next reference by its property instead of calling setNext(). The
                   // walk then goes head, start, end and back to head, so the check must notice
                   // the repeat rather than wait for the tail.
                   sd::test::setReference(m.end, *syntax::FragmentImpl::p_next,
                                          m.rootOperand->getHeadFragment());
                 },
                 u"FragmentChain"},
        Breakage{"chain_ends_before_the_tail",
                 [](SoundModels& m) {
                   // An empty handle as the next element: the walk reaches head, start, end, alt
                   // and then stops without having met the tail.
                   sd::test::setReference(m.alt, *syntax::FragmentImpl::p_next, ModelElement());
                 },
                 u"FragmentChain"},
        Breakage{"chain_runs_into_another_operand",
                 [](SoundModels& m) {
                   // The walk does end at a tail, but at that of altFirst. Finding some tail is
                   // not enough; it has to be the operand's own.
                   sd::test::setReference(m.end, *syntax::FragmentImpl::p_next,
                                          m.altFirst->getTailFragment());
                 },
                 u"FragmentChain"},
        Breakage{"fragment_behind_the_tail",
                 [](SoundModels& m) {
                   // The chain from head to tail is intact; the extra event follows the tail,
                   // where nothing may come.
                   m.altFirst->getTailFragment()->setNext(syntax::MessageEvent::create(m.syntaxModel));
                 },
                 u"FragmentChain"},
        Breakage{"fragment_with_another_parent",
                 [](SoundModels& m) {
                   // The chain's links are untouched. Only the parent of start now disagrees with
                   // the operand whose chain it lies on.
                   sd::test::setReference(m.start, *syntax::FragmentImpl::p_parent, m.altSecond);
                 },
                 u"FragmentChain"},
        Breakage{"empty_view_model", replaceViewModel, u"Diagram"},
        Breakage{"view_element_naming_nothing",
                 [](SoundModels& m) {
                   view::ViewElement e = view::ViewElement::create(m.viewModel);
                   e->setSyntaxElement(boost::uuids::random_generator()());
                 },
                 u"ViewTwin"},
        Breakage{"view_element_without_syntax_element",
                 [](SoundModels& m) { view::ViewElement::create(m.viewModel); }, u"ViewTwin"},
        Breakage{"twin_of_a_deleted_lifeline", [](SoundModels& m) { m.c->destroy(); }, u"ViewTwin"},
        Breakage{"view_lifeline_naming_a_message",
                 [](SoundModels& m) { addTwin<view::Lifeline>(m.diagram, m.interaction); }, u"ViewTwin"},
        Breakage{
            "lifeline_chain_loops",
            [](SoundModels& m) { sd::test::setReference(m.viewB, *view::LifelineImpl::p_next, m.viewA); },
            u"LifelineChain"},
        Breakage{"view_twin_outside_the_diagram",
                 [](SoundModels& m) { m.diagram->getViewElementsMutable().erase(m.alt.getUuid()); },
                 u"ViewTwin"},
        Breakage{"fragment_on_no_chain", [](SoundModels& m) { syntax::MessageEvent::create(m.syntaxModel); },
                 u"FragmentChain"},
        Breakage{"composite_fragment_on_a_chain_of_its_own_operand",
                 [](SoundModels& m) { m.altFirst->getHeadFragment()->setNext(m.alt); }, u"FragmentChain"},
        Breakage{"message_held_where_neither_end_lies",
                 [](SoundModels& m) { m.altFirst->getMessagesMutable().insert(m.message); },
                 u"FragmentHolder"},
        Breakage{"message_held_by_no_operand",
                 [](SoundModels& m) { m.rootOperand->getMessagesMutable().erase(m.message); },
                 u"FragmentHolder"},
        Breakage{"composite_fragment_held_by_another_operand",
                 [](SoundModels& m) {
                   // The opt lies on the chain of altFirst but is listed by altSecond, so chain
                   // and holder name different operands.
                   syntax::OptCompositeFragment opt = syntax::OptCompositeFragment::create(m.syntaxModel);
                   m.altFirst->getHeadFragment()->setNext(opt);
                   m.altSecond->getCompositeFragmentsMutable().insert(opt);
                 },
                 u"FragmentHolder"},
        Breakage{"twin_of_a_backend_element",
                 [](SoundModels& m) {
                   // The backend element belongs to a lifeline and really exists, so the twin's
                   // uuid can be found. What fails is the kind of element: it is not one that a
                   // view element may show.
                   syntax::BackendElement backend = syntax::BackendElement::create(m.syntaxModel);
                   m.a->getBackendElementsMutable().insert(backend);
                   addTwin<view::ViewElement>(m.diagram, backend);
                 },
                 u"ViewTwin"},
        Breakage{"twin_of_a_condition_element",
                 [](SoundModels& m) {
                   addTwin<view::ViewElement>(m.diagram, syntax::ConditionElement::create(m.syntaxModel));
                 },
                 u"ViewTwin"},
        Breakage{"twin_of_a_head_fragment",
                 [](SoundModels& m) { addTwin<view::ViewElement>(m.diagram, m.altFirst->getHeadFragment()); },
                 u"ViewTwin"},
        Breakage{"twin_of_the_root_fragment", [](SoundModels& m) { addTwin<view::ViewElement>(m.diagram, m.root); },
                 u"ViewTwin"},
        Breakage{"twin_of_the_interaction",
                 [](SoundModels& m) { addTwin<view::ViewElement>(m.diagram, m.interaction); }, u"ViewTwin"},
        Breakage{"twin_of_an_operand_info",
                 [](SoundModels& m) {
                   addTwin<view::ViewElement>(m.diagram, m.rootOperand->getOperandInfo());
                 },
                 u"ViewTwin"},
        Breakage{"loose_top_level_lifeline", [](SoundModels& m) { syntax::Lifeline::create(m.syntaxModel); },
                 u"TopLevel"},
        Breakage{"loose_operand_info",
                 [](SoundModels& m) { syntax::AltOperandInfo::create(m.syntaxModel); }, u"TopLevel"},
        Breakage{"second_view_diagram", [](SoundModels& m) { view::Diagram::create(m.viewModel); },
                 u"TopLevel"},
        Breakage{"two_lifelines_with_one_backend_id",
                 [](SoundModels& m) {
                   // b and c have different parents, so the backend id must be unique across the
                   // whole model and not just among siblings.
                   for (syntax::Lifeline const& lifeline : {m.b, m.c}) {
                     syntax::BackendElement backend = syntax::BackendElement::create(m.syntaxModel);
                     backend->setElementID(u"be:shared");
                     backend->setSyntaxElement(lifeline);
                   }
                 },
                 u"BackendId"},
        Breakage{"lifeline_without_its_twin", [](SoundModels& m) { m.viewC->destroy(); }, u"ViewTwin"},
        Breakage{"plain_view_element_as_a_lifelines_twin",
                 [](SoundModels& m) {
                   // The proper twin goes first, so that c has exactly one twin and only its class
                   // is wrong.
                   m.viewC->destroy();
                   addTwin<view::ViewElement>(m.diagram, m.c);
                 },
                 u"ViewTwin"},
        Breakage{"position_not_a_number",
                 [](SoundModels& m) {
                   // NaN and infinity are tried in separate cases because a test for one does not
                   // catch the other: NaN compares unequal to itself, infinity does not.
                   m.viewA->setPosition(view::Position{std::nan(""), 0});
                 },
                 u"ViewGeometry"},
        Breakage{"infinite_size",
                 [](SoundModels& m) {
                   m.viewA->setSize(view::Size{1, std::numeric_limits<double>::infinity()});
                 },
                 u"ViewGeometry"},
        Breakage{"z_order_not_a_number", [](SoundModels& m) { m.viewB->setZOrder(std::nan("")); },
                 u"ViewGeometry"},
        Breakage{"infinite_tail",
                 [](SoundModels& m) { m.viewB->setTailPosition(-std::numeric_limits<double>::infinity()); },
                 u"ViewGeometry"},
        Breakage{"lifeline_chain_runs_into_its_childs_row", [](SoundModels& m) { m.viewB->setNext(m.viewC); },
                 u"LifelineChain"},
        Breakage{"lifeline_chain_runs_into_a_grandchilds_row",
                 [](SoundModels& m) {
                   // The row becomes a, b, d, where d is a child of c and c a child of a.
                   // Comparing direct parents would miss this; the check has to look at all
                   // ancestors.
                   syntax::Lifeline d = m.lifeline(u"d", m.c->getChildrenMutable());
                   m.viewB->setNext(addTwin<view::Lifeline>(m.diagram, d));
                 },
                 u"LifelineChain"}),
    [](::testing::TestParamInfo<Breakage> const& p) { return std::string(p.param.name); });

TEST(LoadChecks, DeepNestingIsWalkedOnASmallStack) {
  // 100,000 nested opts and 100,000 nested lifelines, each of them alone in its row: the
  // checks walk both trees without recursing.
  constexpr std::size_t kDepth = 100000;
  SoundModels models;
  qf::zero::Transaction syntaxTx = models.syntaxModel->beginTransaction(false);
  qf::zero::Transaction viewTx = models.viewModel->beginTransaction(false);
  // Inside out, so that no insertion goes below a deep container.
  syntax::OptCompositeFragment inner;
  syntax::Lifeline innerLifeline;
  // Each pass wraps the result of the one before. Level 0 makes an opt with an empty operand and a
  // childless lifeline; level 1 puts both inside new ones. After the loop, inner and innerLifeline
  // therefore hold the outermost elements, despite their names.
  for (std::size_t level = 0; level < kDepth; ++level) {
    syntax::Operand const operand = syntax::Operand::create(models.syntaxModel);
    // addOperand() is not used, because it attaches the operand to its fragment at once; here the
    // operand is filled first and attached afterwards.
    operand->setUp();
    if (inner) {
      operand->getHeadFragment()->setNext(inner);
      operand->getCompositeFragmentsMutable().insert(inner);
    }
    inner = syntax::OptCompositeFragment::create(models.syntaxModel);
    inner->getOperandsMutable().insert(operand);

    syntax::Lifeline const lifeline = syntax::Lifeline::create(models.syntaxModel);
    // The handle is still empty on the first pass, as nothing has been made to nest yet.
    if (innerLifeline)
      lifeline->getChildrenMutable().insert(innerLifeline);
    // The nested lifelines need twins, or the ViewTwin check would report them. The nested opts
    // get none, and the first run below still expects no violation.
    addTwin<view::Lifeline>(models.diagram, lifeline);
    innerLifeline = lifeline;
  }
  // Attaches the finished opts to the sound diagram, on the chain and in the holder's list alike.
  // The lifelines go below b in the same way.
  models.altSecond->getHeadFragment()->setNext(inner);
  models.altSecond->getCompositeFragmentsMutable().insert(inner);
  models.b->getChildrenMutable().insert(innerLifeline);

  // Starts as a non-null text, so that the expectation of null can hold only if the checks really
  // ran and assigned a result.
  char16_t const* failed = u"not run";
  // Only the checks run on the small stack. Building the content stays outside, so a stack
  // overflow here would point at the checks.
  iotest::runWithSmallStack(
      [&] { failed = LoadChecks::findViolation(models.syntaxModel, models.viewModel); });
  EXPECT_EQ(failed, nullptr);

  // The innermost lifeline joins the row of the outermost: one row holds both.
  view::Lifeline outermostRow =
      qf::zero::element_cast<view::Lifeline>(models.diagram->getViewElements().find(innerLifeline.getUuid()));
  // Follows the single child of each level, 99,999 steps from the outermost lifeline to the
  // childless one, in a loop for the same reason as the checks.
  syntax::Lifeline innermost = innerLifeline;
  while (!innermost->getChildren().empty())
    innermost = innermost->getChildren()[0];
  // The row is now outermost, innermost, with 99,998 lifelines between them in the tree, so the
  // ancestor search is also tried at full depth.
  outermostRow->setNext(
      qf::zero::element_cast<view::Lifeline>(models.diagram->getViewElements().find(innermost.getUuid())));
  iotest::runWithSmallStack(
      [&] { failed = LoadChecks::findViolation(models.syntaxModel, models.viewModel); });
  // The first run left null here, so a non-null value can only come from the second one.
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(std::u16string(failed), u"LifelineChain");
}

TEST(LoadChecks, MissingViewModelCarriesNoArgument) {
  try {
    LoadChecks::raiseMissingViewModel();
  } catch (foundation::core::except::IException const& e) {
    // The message id is built without an argument list, unlike InvalidDiagramContent, which names
    // the failed check.
    EXPECT_EQ(e.msgId(), resource_core::BaseMsgID("sequencediagram:Command", "MissingViewModel"));
  }
}

} // namespace
