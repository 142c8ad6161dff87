// The layout run as a whole: what it leaves alone, that a second run changes nothing, view
// sync through the diagram, and broken chains with the assertion switch off.
#include "LayoutScene.hpp"
#include "support/ModelDump.hpp"

#include <foundation/core/diag/terminate.hpp>
#include <foundation/core/except/IException.hpp>
#include <qf/zero/Listener.hpp>

#include <gtest/gtest.h>

#include <sd/core/CommandModel.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace sd::test {
namespace {

using O = sd::core::Operations;
using sequencediagram::lang::syntax::AltCompositeFragment;
using sequencediagram::lang::syntax::LoopCompositeFragment;
using sequencediagram::lang::syntax::OptCompositeFragment;

/// Nested lifelines, messages in and around an alt, a loop and an opt, a gate message.
void buildMixedDiagram(LayoutScene& s, O& o) {
  // Gives the root fragment and its operand twins, so their figures are part of the dumped view
  // model too.
  s.showRoot(o);
  uuid const p = s.lifeline(o, "P");
  uuid const c1 = s.lifeline(o, "C1", p);
  uuid const b = s.lifeline(o, "B", {}, p);
  MessageIds const first = s.message(o, "m1", c1, b, {}, s.rootOperand());
  // Anchored at the end of m1, so the root operand reads m1.s, m1.e, alt. The opt below is
  // anchored at alt and closes the chain.
  uuid const alt = s.fragment(o, "alt", AltCompositeFragment::metaClass(), first.end, s.rootOperand(), 2);
  // A self message on B in the second operand, while the first operand gets the loop.
  s.message(o, "m2", b, b, {}, s["alt.1"]);
  s.fragment(o, "loop", LoopCompositeFragment::metaClass(), {}, s["alt.0"]);
  // The nil sender makes m3 start at a gate, inside a loop that is itself nested in alt.0.
  s.message(o, "m3", {}, c1, {}, s["loop.0"]);
  s.fragment(o, "opt", OptCompositeFragment::metaClass(), alt, s.rootOperand());
}

/// Remembers the elements of the last change report of the model it listens to.
class ReportRecorder : public qf::zero::Listener {
public:
  // Overwrites both fields, so only the latest report is kept and reports do not add up.
  void modelChanged(qf::zero::ReportData const& report) override {
    created = report.getCreated().size();
    modified = report.getModified();
  }
  std::size_t created = 0;
  std::vector<qf::zero::ModelElement> modified;
};

TEST(LayoutDriverTest, ASecondRunGivesTheSameViewAndRecordsNoChange) {
  LayoutScene scene;
  scene.edit([&](O& o) { buildMixedDiagram(scene, o); });
  std::string once, twice;
  // Both runs and both dumps happen in one edit, so nothing but the second layout can make the
  // texts differ.
  scene.edit([&](O& o) {
    o.forceFullLayout();
    once = dumpModel(scene.viewModel());
    o.forceFullLayout();
    twice = dumpModel(scene.viewModel());
  });
  EXPECT_EQ(once, twice);

  ReportRecorder recorder;
  // Attached after the edits above so that their changes are not recorded. The model gets a
  // pointer to a local object, hence the removal right after the run.
  scene.viewModel()->addShallowListener(&recorder);
  scene.layOut();
  scene.viewModel()->removeListener(&recorder);
  // Only the diagram's change level moved; no view element was written.
  EXPECT_EQ(recorder.created, 0u);
  // Stops the test here on an empty list, since the next line reads element 0.
  ASSERT_EQ(recorder.modified.size(), 1u);
  EXPECT_EQ(recorder.modified[0], scene.rootDiagram());
}

/// The twins of message ends are written some ends after the walk reaches them. In a chain
/// of many messages in an operand and around a fragment every end gets its own place and
/// side, the last ones too, and a second run writes nothing.
TEST(LayoutDriverTest, EveryEndOfALongChainGetsItsOwnPlaceAndSide) {
  std::u16string const right = u"messageToRightOfEvent";
  std::u16string const left = u"messageToLeftOfEvent";
  struct Sent {
    std::string label;
    bool fromA;
  };
  std::vector<Sent> sent;
  LayoutScene scene;
  scene.edit([&](O& o) {
    scene.twoLifelines(o);
    uuid anchor{}; // nil: the operand's head
    auto const add = [&](std::string const& label, bool fromA, uuid const& operand) {
      sent.push_back(Sent{label, fromA});
      return scene
          .message(o, label, fromA ? scene["A"] : scene["B"], fromA ? scene["B"] : scene["A"], anchor,
                   operand)
          .end;
    };
    for (int i = 0; i < 13; ++i)
      anchor = add("m" + std::to_string(i), i % 2 == 0, scene.rootOperand());
    uuid const opt = scene.fragment(o, "opt", OptCompositeFragment::metaClass(), anchor, scene.rootOperand());
    anchor = {};
    add("in", false, scene["opt.0"]);
    anchor = opt;
    for (int i = 0; i < 13; ++i)
      anchor = add("n" + std::to_string(i), i % 3 == 0, scene.rootOperand());
  });
  scene.layOut();

  // A message between two lifelines takes a row of 40. The opt starts a row after the
  // message before it; its message comes after its header (24) and its operand's start
  // (40); the operand and the opt end a row after that message, and the next message
  // comes a row after the opt.
  double y = 40;
  for (Sent const& m : sent) {
    SCOPED_TRACE(m.label);
    if (m.label == "in")
      y += 24 + 40;
    ASSERT_TRUE(scene.position(m.label + ".s"));
    ASSERT_TRUE(scene.position(m.label + ".e"));
    EXPECT_EQ(scene.position(m.label + ".s")->y, y);
    EXPECT_EQ(scene.position(m.label + ".e")->y, y);
    EXPECT_EQ(scene.styles(m.label + ".s"), std::vector<std::u16string>{m.fromA ? right : left});
    EXPECT_EQ(scene.styles(m.label + ".e"), std::vector<std::u16string>{m.fromA ? left : right});
    y += m.label == "in" ? 40 + 40 : 40;
  }

  ReportRecorder recorder;
  scene.viewModel()->addShallowListener(&recorder);
  scene.layOut();
  scene.viewModel()->removeListener(&recorder);
  ASSERT_EQ(recorder.modified.size(), 1u); // the diagram's change level only
  EXPECT_EQ(recorder.modified[0], scene.rootDiagram());
}

TEST(LayoutDriverTest, AFragmentWithoutATwinIsSkippedAndNothingElseChanges) {
  // Both scenes go through the same steps, which leaves the missing twin as the only difference
  // between them.
  auto build = [](LayoutScene& s, O& o) {
    s.showRoot(o);
    s.lifeline(o, "B", {}, s.lifeline(o, "A"));
    s.fragment(o, "opt", OptCompositeFragment::metaClass(), {}, s.rootOperand());
    s.message(o, "m", s["A"], s["B"], {}, s["opt.0"]);
  };
  LayoutScene with;
  with.edit([&](O& o) { build(with, o); });
  with.layOut();

  LayoutScene without;
  // Keeps a handle on the twin so that its figures can be read after it has left the diagram's
  // collection.
  view::ViewElement removed;
  without.edit([&](O& o) {
    build(without, o);
    // Has to come before the erase, because twin() searches the same collection. The erase itself
    // goes by the uuid of the syntax element.
    removed = without.twin("opt");
    o.getRootDiagram()->getViewElementsMutable().erase(without["opt"]);
  });
  without.layOut();
  EXPECT_FALSE(removed->hasPosition());
  EXPECT_FALSE(removed->hasSize());
  EXPECT_FALSE(removed->hasZOrder());
  // The opt is left out as it has no twin to read. Its operand and the message inside must still
  // land where they do when the opt is drawn, so the skipped fragment keeps its place in the
  // running y.
  for (char const* element : {"root", "rootOp", "opt.0", "m.s", "m.e", "A", "B"}) {
    SCOPED_TRACE(element);
    // Compares the optionals themselves, so a figure absent in both scenes, such as the size of a
    // message end, counts as equal.
    EXPECT_TRUE(without.position(element) == with.position(element));
    EXPECT_TRUE(without.size(element) == with.size(element));
    EXPECT_TRUE(without.zOrder(element) == with.zOrder(element));
  }
}

TEST(LayoutDriverTest, TheTwinLaidOutIsTheOneRegisteredAtTheTime) {
  LayoutScene scene;
  scene.edit([&](O& o) {
    scene.twoLifelines(o);
    scene.fragment(o, "opt", OptCompositeFragment::metaClass(), {}, scene.rootOperand());
    scene.message(o, "m", scene["A"], scene["B"], {}, scene["opt.0"]);
  });
  scene.layOut();
  view::ViewElement const first = scene.twin("opt");
  ASSERT_EQ(first->getPosition()->y, 40);

  // Replaced after a layout: the new twin is laid out, the old one is left alone.
  view::ViewElement second;
  scene.edit([&](O& o) {
    o.getRootDiagram()->getViewElementsMutable().erase(scene["opt"]);
    first->setPosition(view::Position{1, 1});
    second = view::ViewElement::create(o.getViewModel());
    second->setSyntaxElement(scene["opt"]);
    o.getRootDiagram()->getViewElementsMutable().insert(second);
  });
  scene.layOut();
  EXPECT_EQ(*second->getPosition(), (view::Position{80, 40}));
  EXPECT_EQ(*first->getPosition(), (view::Position{1, 1}));

  // A twin registered and laid out in an edit that was rolled back is gone again.
  try {
    scene.edit([&](O& o) {
      o.getRootDiagram()->getViewElementsMutable().erase(scene["opt"]);
      view::ViewElement const third = view::ViewElement::create(o.getViewModel());
      third->setSyntaxElement(scene["opt"]);
      o.getRootDiagram()->getViewElementsMutable().insert(third);
      o.forceFullLayout();
      throw std::runtime_error("rolled back");
    });
  } catch (std::runtime_error const&) {
  }
  ASSERT_EQ(scene.twin("opt"), second);
  LayoutConfigScope config;
  config.set("FragmentInitialStartY", 10);
  scene.layOut();
  EXPECT_EQ(second->getPosition()->y, 50);
}

TEST(LayoutDriverTest, ViewSyncWithoutATransactionStoresTheFlagAndLetsTheRefusalThrough) {
  LayoutScene scene;
  scene.edit([&](O& o) { scene.lifeline(o, "A"); });
  try {
    // Turning the switch on runs a layout straight away, and outside an edit that layout has no
    // transaction to write in.
    scene.document().keepViewInSync(true);
    ADD_FAILURE() << "the layout wrote without a transaction";
  } catch (foundation::core::except::IException const& e) {
    EXPECT_EQ(e.catalog(), "qf0:messages");
    EXPECT_EQ(e.key(), "NoActiveTransaction");
  }
  // The flag is stored before the layout throws and is not rolled back, which is why the edit
  // further down lays out without another call.
  EXPECT_TRUE(scene.document().isViewInSync());
  EXPECT_FALSE(scene.position("A"));

  // Every edit now lays the view out.
  scene.edit([&](O& o) { scene.lifeline(o, "B", {}, scene["A"]); });
  EXPECT_EQ(scene.position("A")->x, 50);
  // 50 + 120 + 10, with no explicit layOut in this test.
  EXPECT_EQ(scene.position("B")->x, 180);
}

TEST(LayoutDriverTest, ViewSyncInsideAHostCommandLaysOutAtOnce) {
  LayoutScene scene;
  scene.edit([&](O& o) { scene.lifeline(o, "A"); });
  std::unique_ptr<sd::core::CommandTransaction> command =
      scene.document().getCommandModel()->beginTransaction();
  scene.document().keepViewInSync(true);
  EXPECT_EQ(command->commit(), sd::core::CommandTransactionDone);
  ASSERT_TRUE(scene.position("A"));
  EXPECT_EQ(scene.position("A")->x, 50);
  EXPECT_EQ(scene.position("A")->y, 20);
}

TEST(LayoutDriverTest, ACyclicLifelineChainIsReportedAndTheRowEnds) {
  foundation::core::diag::ScopedAssertionsDisabled const off;
  foundation::core::diag::clearRecordedFailures();
  LayoutScene scene;
  scene.edit([&](O& o) {
    uuid const a = scene.lifeline(o, "A");
    scene.lifeline(o, "B", {}, a);
    view::Lifeline const viewA = scene.viewLifeline("A");
    view::Lifeline const viewB = scene.viewLifeline("B");
    o.getViewModel()->setValue(*viewB.get(), *view::LifelineImpl::p_next,
                               qf::zero::Value(static_cast<qf::zero::ModelElementImpl*>(viewA.get())));
  });
  scene.layOut();
  std::vector<foundation::core::diag::AssertionFailure> const failures =
      foundation::core::diag::recordedFailures();
  std::vector<std::string> expressions;
  for (auto const& f : failures) {
    EXPECT_EQ(f.file, "layout/SequenceDiagramLayout");
    expressions.push_back(f.expression + "@" + std::to_string(f.line));
  }
  EXPECT_NE(std::find(expressions.begin(), expressions.end(), "firstLifeline != startingViewLifeline@1170"),
            expressions.end());
  EXPECT_NE(std::find(expressions.begin(), expressions.end(), "viewLifeline != firstLifeline@1294"),
            expressions.end());
  EXPECT_TRUE(scene.position("A"));
  EXPECT_TRUE(scene.position("B"));
}

TEST(LayoutDriverTest, ACyclicFragmentChainIsReportedAndTheWalkEnds) {
  foundation::core::diag::ScopedAssertionsDisabled const off;
  foundation::core::diag::clearRecordedFailures();
  LayoutScene scene;
  scene.edit([&](O& o) {
    scene.showRoot(o);
    uuid const a = scene.lifeline(o, "A");
    scene.message(o, "m", a, a, {}, scene.rootOperand());
    sequencediagram::lang::syntax::Operand const operand = scene.rootFragment()->getOperands()[0];
    o.getSyntaxModel()->setValue(
        *operand->getTailFragment().get(), *sequencediagram::lang::syntax::FragmentImpl::p_next,
        qf::zero::Value(static_cast<qf::zero::ModelElementImpl*>(operand->getHeadFragment().get())));
  });
  scene.layOut();
  std::vector<foundation::core::diag::AssertionFailure> const failures =
      foundation::core::diag::recordedFailures();
  ASSERT_EQ(failures.size(), 1u); // one walk lays the whole tree out
  for (auto const& f : failures) {
    EXPECT_EQ(f.expression, "currentFragment != head");
    EXPECT_EQ(f.file, "layout/SequenceDiagramLayout");
    EXPECT_EQ(f.line, 104);
    EXPECT_NE(f.function.find("visitChildren"), std::string::npos) << f.function;
  }
  EXPECT_EQ(scene.position("m.e")->y, 90);
  EXPECT_EQ(*scene.zOrder("rootOp"), -2);
}

} // namespace
} // namespace sd::test
