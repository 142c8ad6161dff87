// The styler: named styles on view elements, in a pass of its own that commits and raises
// the change level when it ends.
#include "support/ReportCounter.hpp"
#include "support/DiagramFixture.hpp"

#include <sd/core/SequenceDiagramStyler.hpp>

#include <qf/zero/FaultInjection.hpp>
#include <qf/zero/Listener.hpp>
#include <vksv/Diagnostics.hpp>

#include <gtest/gtest.h>

#include <regex>

namespace sd::test {
namespace {

/// A model dump without the change-level lines, which every styler moves.
std::string withoutChangeLevels(std::string const& dump) {
  // The pattern takes the line break and the indentation along with the field, so a dumped line
  // such as ".changeLevel = 7" vanishes whole and two dumps that differ only in their levels
  // compare equal.
  return std::regex_replace(dump, std::regex(R"(\n *\.changeLevel = [0-9]+)"), "");
}

using sd::core::SequenceDiagramStyler;
using Styles = std::set<std::u16string>;

using sd::test::ReportCounter;

class SequenceDiagramStylerTest : public DiagramFixture {
protected:
  // A new diagram has no view elements, so the twins can be looked up only after the edit that
  // makes the lifelines has ended. The lookup goes by the lifeline's syntax uuid, which is the key
  // of the view element map.
  void SetUp() override {
    edit([this](sd::core::Operations& operations) {
      lifeline = makeLifeline(operations, u"A");
      other = makeLifeline(operations, u"B");
    });
    twin = rootDiagram()->getViewElements().find(lifeline.getUuid());
    otherTwin = rootDiagram()->getViewElements().find(other.getUuid());
    // The edit above has already called the backend. Without this, the check for an absent
    // setDirty call would count those calls too.
    backend.clear();
    vksv::clearRecordedWarnings();
  }
  // Recorded warnings outlive a single test, so they are cleared on both sides of each one to keep
  // the count of exactly one warning below meaningful.
  void TearDown() override { vksv::clearRecordedWarnings(); }

  /// One styling pass: a styler made for `fn` and destroyed after it.
  void style(std::function<void(SequenceDiagramStyler&)> const& fn) {
    // The styler dies at the end of this scope, also when fn throws, and that ends the pass. Each
    // call therefore raises the change level by one, even if fn does nothing.
    std::unique_ptr<SequenceDiagramStyler> styler = diagram->createStyler();
    fn(*styler);
  }

  syntax::Lifeline lifeline, other;
  view::ViewElement twin, otherTwin;
};

TEST_F(SequenceDiagramStylerTest, AddAndRemoveByViewUuidAndBySyntaxUuidReachTheSameElement) {
  style([&](SequenceDiagramStyler& s) {
    s.addSyntaxStyle(lifeline.getUuid(), u"hitMessage");
    s.addViewStyle(twin.getUuid(), u"viewElementOrphaned");
    // Styles are a set, so adding the same name twice leaves one entry, and a single removal later
    // is enough to clear it.
    s.addViewStyle(twin.getUuid(), u"viewElementOrphaned");
  });
  EXPECT_EQ(twin->getStyles(), (Styles{u"hitMessage", u"viewElementOrphaned"}));
  EXPECT_TRUE(otherTwin->getStyles().empty());

  // The name that was added through the syntax uuid is removed through the view uuid, and the next
  // pass does the reverse. Removing a name that the element does not carry changes nothing.
  style([&](SequenceDiagramStyler& s) {
    s.removeViewStyle(twin.getUuid(), u"hitMessage");
    s.removeSyntaxStyle(lifeline.getUuid(), u"absent");
  });
  EXPECT_EQ(twin->getStyles(), (Styles{u"viewElementOrphaned"}));
  style([&](SequenceDiagramStyler& s) { s.removeSyntaxStyle(lifeline.getUuid(), u"viewElementOrphaned"); });
  EXPECT_TRUE(twin->getStyles().empty());
}

TEST_F(SequenceDiagramStylerTest, UuidsWithoutAViewElementChangeNothing) {
  // Levels are stripped from both dumps because the pass itself raises them. What is left must
  // match exactly, so a style put on the wrong element would show up here.
  std::string const before = withoutChangeLevels(dumpBoth());
  style([&](SequenceDiagramStyler& s) {
    s.addSyntaxStyle(interaction().getUuid(), u"x"); // no twin
    s.addSyntaxStyle(rootOperand().getUuid(), u"x"); // no twin
    s.addSyntaxStyle(twin.getUuid(), u"x");          // a view uuid is no key of the map
    s.addViewStyle(lifeline.getUuid(), u"x");        // a syntax uuid names no view element
    s.addViewStyle(rootDiagram().getUuid(), u"x");   // the diagram is no view element
    s.addViewStyle(boost::uuids::uuid(), u"x");
    s.removeViewStyle(rootDiagram().getUuid(), u"x");
    s.removeSyntaxStyle(interaction().getUuid(), u"x");
  });
  EXPECT_EQ(withoutChangeLevels(dumpBoth()), before);
}

TEST_F(SequenceDiagramStylerTest, RemoveAllTakesOneNameFromEveryViewElement) {
  style([&](SequenceDiagramStyler& s) {
    s.addViewStyle(twin.getUuid(), u"hitMessage");
    s.addViewStyle(twin.getUuid(), u"currentMessage");
    s.addViewStyle(otherTwin.getUuid(), u"hitMessage");
  });
  // The first element keeps its other name, which shows that removal goes by name and does not
  // empty the whole set.
  style([&](SequenceDiagramStyler& s) { s.removeAll(u"hitMessage"); });
  EXPECT_EQ(twin->getStyles(), (Styles{u"currentMessage"}));
  EXPECT_TRUE(otherTwin->getStyles().empty());
}

// The level belongs to the pass, not to the changes made in it: an empty pass and a pass with one
// style each add one, so the level ends at its start plus two.
TEST_F(SequenceDiagramStylerTest, EveryStylerRaisesTheChangeLevelOnceWhenDestroyed) {
  std::uint64_t const level = changeLevel();
  style([](SequenceDiagramStyler&) {});
  EXPECT_EQ(changeLevel(), level + 1);
  EXPECT_EQ(rootDiagram()->getChangeLevel(), level + 1);
  style([&](SequenceDiagramStyler& s) { s.addViewStyle(twin.getUuid(), u"a"); });
  EXPECT_EQ(changeLevel(), level + 2);
}

TEST_F(SequenceDiagramStylerTest, ChangesAreCommittedOnlyWhenTheStylerIsDestroyed) {
  // The counter is set up before the styler exists, so a report raised by creating the styler or
  // by the uncommitted change would be counted as well.
  ReportCounter viewReports(viewModel());
  std::unique_ptr<SequenceDiagramStyler> styler = diagram->createStyler();
  styler->addViewStyle(twin.getUuid(), u"hitMessage");
  EXPECT_TRUE(viewModel()->hasOpenTransaction());
  // A style touches only the view model, yet the syntax model is held open too, because the change
  // level that is written at the end lives in both.
  EXPECT_TRUE(syntaxModel()->hasOpenTransaction());
  EXPECT_EQ(viewReports.reports, 0);
  // Destruction is the commit: the one change report arrives here, and both transactions are
  // closed afterwards.
  styler.reset();
  EXPECT_EQ(viewReports.reports, 1);
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  EXPECT_EQ(twin->getStyles(), (Styles{u"hitMessage"}));
  EXPECT_TRUE(backend.callsOf("setDirty").empty()) << "styles and change levels are presentation only";
}

TEST_F(SequenceDiagramStylerTest, FailureWhileEndingIsReportedAsWarningAndTheRestIsStillCommitted) {
  std::uint64_t const level = changeLevel();
  {
    std::unique_ptr<SequenceDiagramStyler> styler = diagram->createStyler();
    styler->addViewStyle(twin.getUuid(), u"hitMessage");
    // The fault is armed only after the style has been added. Armed any earlier, the count of one
    // would be used up by the style change and not by the write made while ending.
    qf::zero::testing::armFault(1); // the change-level write fails
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    // The failure has to be turned into a warning inside it.
    EXPECT_NO_THROW(styler.reset());
    qf::zero::testing::disarmFault();
  }
  std::vector<vksvDiagnosticImpl> const warnings = vksv::recordedWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id.catalog(), "qf0:messages");
  EXPECT_EQ(warnings[0].id.key(), "InjectedFault");
  // The level stays where it was because its write failed, while the style added before is still
  // committed and the transaction is closed.
  EXPECT_EQ(changeLevel(), level);
  EXPECT_EQ(twin->getStyles(), (Styles{u"hitMessage"}));
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
}

} // namespace
} // namespace sd::test
