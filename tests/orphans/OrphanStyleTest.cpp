// Marking one syntax element as orphaned: which view twin gets which style name, and that
// every other twin is left alone.
#include "orphans/OrphanFixture.hpp"

#include <map>
#include <vector>

namespace sd::orphan_test {
namespace {

class OrphanStyleTest : public OrphanSceneTest {
protected:
  void SetUp() override {
    OrphanSceneTest::SetUp();
    parOperand = addOperand(syntax::ParCompositeFragment::metaClass());
    altFragment = qf::zero::element_cast<syntax::Operand>(syntaxModel()->findElement(altOperand, 1))
                      ->getParent()
                      .getUuid();
  }

  void update(Uuid const& element, bool orphaned) {
    edit([&](Operations& ops) { ops.updateReferencedElementOrphanState(element, orphaned); });
  }

  Uuid parOperand, altFragment;
};

/// One kind of element: the uuid updated, the syntax element whose twin carries the style,
/// and the style's name.
struct StyleCase {
  char const* name;
  Uuid element;
  Uuid target;
  ustring style;
};

TEST_F(OrphanStyleTest, EachClassStylesExactlyItsTargetTwinAndFalseTakesItAway) {
  std::vector<StyleCase> const cases = {
      {"lifeline", a, a, u"viewElementOrphaned"},
      {"message", message, message, u"viewElementOrphaned"},
      {"message_event", startOf(message), startOf(message), u"viewElementOrphaned"},
      {"formal_gate", gate, gate, u"viewElementOrphaned"},
      {"message_definition_styles_its_message", definitionOf(message), message, u"messageLabelOrphaned"},
      {"alt_operand_info_styles_its_operand", infoOf(altOperand), altOperand, u"operandLabelOrphaned"},
      {"opt_operand_info_styles_its_operand", infoOf(optOperand), optOperand, u"operandLabelOrphaned"},
      {"loop_operand_info_styles_its_operand", infoOf(loopOperand), loopOperand, u"operandLabelOrphaned"},
      {"composite_fragment_gets_the_empty_name", altFragment, altFragment, u""},
  };
  for (StyleCase const& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<Uuid, Styles> const before = allStyles();
    ASSERT_TRUE(twinOf(c.target));

    update(c.element, true);
    std::map<Uuid, Styles> expected = before;
    expected[c.target].insert(c.style);
    EXPECT_EQ(allStyles(), expected);

    update(c.element, false);
    EXPECT_EQ(allStyles(), before);
  }
}

TEST_F(OrphanStyleTest, StylesStayOnTheirTwinWhileOtherStylesComeAndGo) {
  preStyle(a, u"hitMessage");
  update(a, true);
  update(a, true);
  EXPECT_EQ(stylesOf(a), (Styles{u"hitMessage", u"viewElementOrphaned"}));
  update(definitionOf(message), false); // absent on the message: nothing to take away
  update(a, false);
  EXPECT_EQ(stylesOf(a), (Styles{u"hitMessage"}));
  EXPECT_TRUE(stylesOf(message).empty());
}

TEST_F(OrphanStyleTest, ElementsWithoutAViewTwinChangeNoStyle) {
  // The interaction and the root operand have no twin; a par operand info has no handler
  // of its own, so it would be styled on its own twin, which it does not have either.
  std::map<Uuid, Styles> const before = allStyles();
  for (Uuid const& element : {interaction().getUuid(), rootOperand().getUuid(), infoOf(parOperand)}) {
    SCOPED_TRACE(boost::uuids::to_string(element));
    update(element, true);
    EXPECT_EQ(allStyles(), before);
  }
}

TEST_F(OrphanStyleTest, UuidOutsideTheSyntaxModelIsAnInvalidElementAndStylesNothing) {
  std::string const before = dumpBoth();
  Uuid const viewTwin = twinOf(a).getUuid();
  for (Uuid const& element : {viewTwin, Uuid{{1, 2, 3}}, nil}) {
    SCOPED_TRACE(boost::uuids::to_string(element));
    std::string catalog;
    EXPECT_EQ(test::thrownKey([&] { update(element, true); }, &catalog), "InvalidModelElement");
    EXPECT_EQ(catalog, "sequencediagram:Command");
    EXPECT_EQ(dumpBoth(), before);
  }
}

TEST_F(OrphanStyleTest, EveryUpdateIsAStylerPassOfItsOwnThatRaisesTheChangeLevel) {
  std::uint64_t const before = changeLevel();
  edit([&](Operations& ops) {
    ops.updateReferencedElementOrphanState(a, true);
    ops.updateReferencedElementOrphanState(message, true);
  });
  // One for each styler and one for the edit around them.
  EXPECT_EQ(changeLevel(), before + 3);
  EXPECT_EQ(rootDiagram()->getChangeLevel(), changeLevel());
}

} // namespace
} // namespace sd::orphan_test
