// The backend model listeners: styles for new lifelines, and the dirty notice for changes
// that concern the backend.
#include "support/DiagramFixture.hpp"

#include <sd/core/SequenceDiagramStyler.hpp>

#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

namespace sd::test {
namespace {

using Styles = std::set<std::u16string>;
using BackendListenersTest = DiagramFixture;

// Lifelines without a backend id, and even one without a view twin, still cause a request, with an
// empty id. The message and the fragment cause none, so six created elements give four calls.
TEST_F(BackendListenersTest, CreatedLifelinesAskForStylesInCreationOrder) {
  // The repeated s1 shows that duplicates in the backend's answer collapse, as the twin's styles
  // are a set.
  backend.stylesById[u"id-a"] = {u"s1", u"s2", u"s1"};
  backend.stylesById[u"id-c"] = {u"s3"};
  syntax::Lifeline a, b, c, loose;
  edit([&](sd::core::Operations& operations) {
    a = makeLifeline(operations, u"A", u"id-a");
    b = makeLifeline(operations, u"B");
    c = makeLifeline(operations, u"C", u"id-c");
    loose = syntax::Lifeline::create(syntaxModel()); // no view twin
    syntax::Message::create(syntaxModel());
    syntax::AltCompositeFragment::create(syntaxModel());
  });
  std::vector<BackendCall> const calls = backend.callsOf("getStylesForElement");
  std::vector<BackendCall> const expected = {{"getStylesForElement", {kBackendRootUri, u"id-a"}},
                                             {"getStylesForElement", {kBackendRootUri, u""}},
                                             {"getStylesForElement", {kBackendRootUri, u"id-c"}},
                                             {"getStylesForElement", {kBackendRootUri, u""}}};
  EXPECT_EQ(calls, expected);
  // Looks up the view twin by the lifeline's uuid. It must not be used for loose, which has no
  // twin to read styles from.
  auto stylesOf = [this](syntax::Lifeline const& l) { return rootDiagram()->getViewElements().find(l.getUuid())->getStyles(); };
  EXPECT_EQ(stylesOf(a), (Styles{u"s1", u"s2"}));
  EXPECT_TRUE(stylesOf(b).empty());
  EXPECT_EQ(stylesOf(c), (Styles{u"s3"}));
}

// Making a lifeline changes the syntax model and adds a view twin, and each model's change gives
// its own notice, even within one edit.
TEST_F(BackendListenersTest, OneEditOfBothModelsMarksTheBackendDirtyTwice) {
  edit([this](sd::core::Operations& operations) { makeLifeline(operations, u"A"); });
  std::vector<BackendCall> const expected = {{"setDirty", {kBackendRootUri}}, {"setDirty", {kBackendRootUri}}};
  EXPECT_EQ(backend.callsOf("setDirty"), expected);
}

TEST_F(BackendListenersTest, PresentationOnlyChangesDoNotMarkTheBackendDirty) {
  syntax::Lifeline a;
  edit([&](sd::core::Operations& operations) { a = makeLifeline(operations, u"A"); });
  // Creating the lifeline has already marked the backend dirty, so the log is emptied to let the
  // counts below start from zero.
  backend.clear();

  edit([](sd::core::Operations&) {}); // change levels only
  {
    std::unique_ptr<sd::core::SequenceDiagramStyler> styler = diagram->createStyler();
    styler->addSyntaxStyle(a.getUuid(), u"hitMessage");
  }
  edit([&](sd::core::Operations&) {
    view::ViewElement twin = rootDiagram()->getViewElements().find(a.getUuid());
    // Position and z-order are changes to the view model, yet they must stay silent, unlike the
    // removal of the twin further down.
    twin->setPosition(view::Position{1, 2});
    twin->setZOrder(3.0);
  });
  EXPECT_TRUE(backend.callsOf("setDirty").empty());

  edit([&](sd::core::Operations&) { a->setName(u"renamed"); }); // syntax only
  // The log is not cleared between the last two edits, so the counts add up: one after the rename,
  // two after the twin is destroyed.
  EXPECT_EQ(backend.callsOf("setDirty").size(), 1u);
  edit([&](sd::core::Operations&) { rootDiagram()->getViewElements().find(a.getUuid())->destroy(); });
  EXPECT_EQ(backend.callsOf("setDirty").size(), 2u);
}

TEST_F(BackendListenersTest, DestroyedDiagramNoLongerListens) {
  // The model handle is taken before the diagram goes away, so the lifeline can still be created
  // directly in a transaction on that model. Any backend call after that would come from a
  // listener that outlived its diagram.
  qf::zero::Model syntax = syntaxModel();
  diagram.reset();
  qf::zero::Transaction transaction = syntax->beginTransaction(false);
  syntax::Lifeline::create(syntax);
  transaction.commit();
  EXPECT_TRUE(backend.calls().empty());
}

} // namespace
} // namespace sd::test
