// Deletions whose restore gives back exactly what was there: the operand that holds a
// message, the position of each member of an unordered collection, the order of operands,
// one lifeline per backend id; deletions that no restore could undo are refused before any
// change; and a deletion over nesting deeper than any stack.
#include "DeleteRestoreFixture.hpp"

#include "io/StackLimit.hpp"

#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>

#include <qf/zero/Query.hpp>

#include <regex>

namespace sd::deleterestore_test {
namespace {

/// The framework's XML text of a model as it stands, change levels left out.
std::string xmlWithoutChangeLevels(qf::zero::Model const& model) {
  std::u16string text;
  qf::zero::io::XmlSerializer().serialize(model, qf::zero::io::SerializationOutput::forUTF16String(text));
  static std::regex const changeLevel(" changeLevel=\"[0-9]+\"");
  return std::regex_replace(fl::i18n::to_utf8(text), changeLevel, "");
}

class FaithfulRestoreTest : public SceneTest {
protected:
  /// Both models as saved, change levels left out: members of unordered collections in the
  /// order they stand in.
  std::string savedTexts() const {
    return xmlWithoutChangeLevels(syntaxModel()) + xmlWithoutChangeLevels(viewModel());
  }

  std::string deleteRefusal(UuidSet const& syntaxUuids, UuidSet const& viewUuids = {}) {
    return refusalOf([&](Operations* ops) { ops->deleteElements(syntaxUuids, viewUuids); });
  }
  std::string restoreRefusal(RestoreDeletedElementsInfo const& info) {
    return refusalOf([&info](Operations* ops) { ops->restoreDeletedElements(info); });
  }
  /// Writes straight into the models, past the edit operations' checks.
  void tamper(std::function<void()> const& write) {
    diagram->modify([&write](Operations*) { write(); });
  }
  void expectSavedDiagramLoads() {
    EXPECT_NO_THROW(core::SequenceDiagram(diagram->serialize(), test::kBackendRootUri, &backend));
  }
  /// Replaces the view lifeline of `lifeline` by a plain view element, or by nothing.
  void replaceViewLifeline(Uuid const& lifeline, bool byPlainElement) {
    tamper([&] {
      auto const twin =
          qf::zero::element_cast<view::Lifeline>(rootDiagram()->getViewElements().find(lifeline));
      twin->detach();
      twin->destroy();
      if (!byPlainElement)
        return;
      view::ViewElement const plain = view::ViewElement::create(viewModel());
      plain->setSyntaxElement(lifeline);
      rootDiagram()->getViewElementsMutable().insert(plain);
    });
  }
};

TEST_F(FaithfulRestoreTest, DeleteThenRestoreGivesBackTheSavedTextsByteForByte) {
  // Each request takes members out of the middle or the front of unordered collections
  // (an operand's messages and composite fragments, the interaction's lifelines, a
  // lifeline's children), alone or several of one collection together.
  for (auto const& request :
       std::vector<std::function<UuidSet()>>{[&] { return UuidSet{s.m1}; }, [&] { return UuidSet{s.alt}; },
                                             [&] { return UuidSet{s.b}; }, [&] { return UuidSet{s.a1}; },
                                             [&] {
                                               return UuidSet{s.m1, s.m5, s.opt};
                                             },
                                             [&] {
                                               return UuidSet{s.a1, s.a2, s.b};
                                             },
                                             [&] {
                                               return UuidSet{s.op1, s.op2};
                                             }}) {
    std::string const before = savedTexts();
    RestoreDeletedElementsInfo const info = remove(request());
    restore(info);
    EXPECT_EQ(savedTexts(), before);
  }
}

TEST_F(FaithfulRestoreTest, AMessageWhoseEndMovedAloneComesBackToTheOperandThatHoldsIt) {
  edit([&](Operations* ops) { ops->moveFragments({endOf(s.m5)}, nil, s.oop); });
  ASSERT_TRUE(syntaxElement<syntax::Operand>(s.oop)->getMessages().contains(syntaxElement(s.m5)));
  std::string const before = savedTexts();
  restore(remove({s.m5}));
  EXPECT_TRUE(syntaxElement<syntax::Operand>(s.oop)->getMessages().contains(syntaxElement(s.m5)));
  EXPECT_EQ(savedTexts(), before);
}

TEST_F(FaithfulRestoreTest, ADeletedOperandTakesAlongTheMessagesItHoldsWhereverTheirEndsLie) {
  // m4's ends lie in op2's chain while op1 holds the message.
  tamper([&] {
    syntaxElement<syntax::Operand>(s.op1)->getMessagesMutable().insert(syntaxElement<syntax::Message>(s.m4));
  });
  std::string const before = savedTexts();
  Uuid const m4start = startOf(s.m4);
  RestoreDeletedElementsInfo const info = remove({s.op1});
  EXPECT_FALSE(syntaxElement(s.m4));
  EXPECT_TRUE(fragmentsOf(s.op2).empty()) << "the ends left op2's chain";
  EXPECT_FALSE(rootDiagram()->getViewElements().find(m4start)) << "their twins went with them";
  expectSavedDiagramLoads();
  restore(info);
  EXPECT_EQ(savedTexts(), before);
}

TEST_F(FaithfulRestoreTest, OperandsDeletedOneByOneComeBackInReverseOrderOrAreRefused) {
  std::string const before = savedTexts();
  RestoreDeletedElementsInfo const first = remove({s.op1});
  RestoreDeletedElementsInfo const second = remove({s.op2});
  EXPECT_EQ(restoreRefusal(first), "sequencediagram:Command RestoreConflict");
  restore(second);
  restore(first);
  EXPECT_EQ(savedTexts(), before);

  // op2 stood before op3, which is gone when op2 is restored first.
  RestoreDeletedElementsInfo const middle = remove({s.op2});
  RestoreDeletedElementsInfo const last = remove({s.op3});
  EXPECT_EQ(restoreRefusal(middle), "sequencediagram:Command RestoreConflict");
  restore(last);
  restore(middle);
  EXPECT_EQ(savedTexts(), before);
}

TEST_F(FaithfulRestoreTest, ARestoreRefusesALifelineWhoseBackendIdAnotherHasTaken) {
  RestoreDeletedElementsInfo const top = remove({s.b});
  addLifeline(u"B", nil, s.c);
  expectCommandError([&](Operations* ops) { ops->restoreDeletedElements(top); }, "DuplicateLifelineError",
                     {u"B"});

  // The derived name is the one of the lifeline that holds the id now; nested lifelines
  // that come back with their parent are checked too.
  RestoreDeletedElementsInfo const nested = remove({s.a1});
  addLifeline(u"A1x", s.a2);
  expectCommandError([&](Operations* ops) { ops->restoreDeletedElements(nested); }, "DuplicateLifelineError",
                     {u"A/A2/A1x"});
}

TEST_F(FaithfulRestoreTest, DeletionsThatNoRestoreCouldUndoAreRefusedBeforeAnyChange) {
  // A view element that is not the registered twin of its syntax element, or names none.
  Uuid stray, unnamed;
  tamper([&] {
    view::ViewElement const element = view::ViewElement::create(viewModel());
    element->setSyntaxElement(s.m1);
    stray = element.getUuid();
    unnamed = view::ViewElement::create(viewModel()).getUuid();
  });
  EXPECT_EQ(deleteRefusal({}, {stray}), "sequencediagram:Command DeleteUnsupportedElement");
  EXPECT_EQ(deleteRefusal({s.m1}), "sequencediagram:Command DeleteUnsupportedElement");
  EXPECT_EQ(deleteRefusal({}, {unnamed}), "sequencediagram:Command DeleteUnsupportedElement");
}

TEST_F(FaithfulRestoreTest, DeletionsOfLifelinesWithoutTheirViewLifelinesAreRefused) {
  replaceViewLifeline(s.c, false);
  EXPECT_EQ(deleteRefusal({s.c}), "sequencediagram:Command DeleteUnsupportedElement");
  // A and B stand alone in the top row, which would come back without C.
  EXPECT_EQ(deleteRefusal({s.a, s.b}), "sequencediagram:Command DeleteUnsupportedElement");
  replaceViewLifeline(s.b, true);
  EXPECT_EQ(deleteRefusal({s.b}), "sequencediagram:Command DeleteUnsupportedElement");
}

TEST_F(FaithfulRestoreTest, ACompositeFragmentOnAChainOfItsOwnOperandIsNotDeleted) {
  tamper([&] {
    syntaxElement<syntax::Operand>(s.lop)->getHeadFragment()->setNext(
        syntaxElement<syntax::Fragment>(s.loop));
  });
  EXPECT_EQ(deleteRefusal({s.loop}), "sequencediagram:Command DeleteUnsupportedElement");
}

TEST(DeepNesting, DeleteAndRestoreOfTheOutermostOfManyNestedFragmentsRunOnASmallStack) {
  constexpr std::size_t kDepth = 100000;
  test::RecordingBackend backend;
  core::SequenceDiagram diagram(u"deep", test::kBackendRootUri, &backend);
  Uuid outermost;
  qf::zero::Model model;
  // Built from the inside out, so that each level goes into a container that is not yet
  // inside the others.
  diagram.modify([&](Operations* ops) {
    model = ops->getSyntaxModel();
    syntax::OptCompositeFragment inner;
    for (std::size_t level = 0; level < kDepth; ++level) {
      syntax::Operand const operand = syntax::Operand::create(model);
      operand->setUp();
      if (inner) {
        operand->getHeadFragment()->setNext(inner);
        operand->getCompositeFragmentsMutable().insert(inner);
      }
      syntax::OptCompositeFragment const opt = syntax::OptCompositeFragment::create(model);
      opt->getOperandsMutable().insert(operand);
      inner = opt;
    }
    syntax::Operand const root = ops->getInteraction()->getRootFragment()->getOperands()[0];
    root->getHeadFragment()->setNext(inner);
    root->getCompositeFragmentsMutable().insert(inner);
    outermost = inner.getUuid();
  });
  std::string const before = xmlWithoutChangeLevels(model);
  RestoreDeletedElementsInfo info;
  iotest::runWithSmallStack(
      [&] { diagram.modify([&](Operations* ops) { info = ops->deleteElements({outermost}, {}); }); });
  EXPECT_EQ(qf::zero::query::Query<syntax::OptCompositeFragment>(model).all().size(), 0u);
  iotest::runWithSmallStack(
      [&] { diagram.modify([&](Operations* ops) { ops->restoreDeletedElements(info); }); });
  EXPECT_EQ(xmlWithoutChangeLevels(model), before);
}

} // namespace
} // namespace sd::deleterestore_test
