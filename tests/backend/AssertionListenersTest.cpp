// The model assertion listeners: what createAssertionListeners makes, that each listener
// hears the reports of its model and leaves them harmless even when an invariant is broken,
// and that destroying one takes it off its model.
#include "support/DiagramFixture.hpp"

#include "backend/AssertionListeners.hpp"

#include <sd/core/Operations.hpp>

#include <qf/zero/Listener.hpp>
#include <vksv/Diagnostics.hpp>

#include <boost/uuid/nil_generator.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <typeinfo>

namespace sd::backend_test {
namespace {

namespace syntax = sequencediagram::lang::syntax;
using namespace sd::core;

using AssertionListenersTest = test::DiagramFixture;

TEST_F(AssertionListenersTest, CreatesFourListenersInTheirOrder) {
  std::vector<std::unique_ptr<qf::zero::Listener>> const listeners =
      createAssertionListeners(syntaxModel(), viewModel());
  ASSERT_EQ(listeners.size(), 4u);
  EXPECT_EQ(listeners.capacity(), 4u);
  EXPECT_NE(dynamic_cast<BackendElementParentAssertionListener const*>(listeners[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<DuplicateLifelineAssertionListener const*>(listeners[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<DanglingModelElementAssertionListener const*>(listeners[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<DanglingModelElementAssertionListener const*>(listeners[3].get()), nullptr);
}

/// An assertion listener that also counts the reports it hears; its own handler still runs.
template <class Base> class Counting : public Base {
public:
  using Base::Base;
  void modelChanged(qf::zero::ReportData const& report) override {
    ++reports;
    Base::modelChanged(report);
  }
  int reports = 0;
};

/// Counts reports; registered after the assertion listeners, it shows that they let the
/// delivery go on.
class Later : public qf::zero::Listener {
public:
  void modelChanged(qf::zero::ReportData const&) override { ++reports; }
  int reports = 0;
};

TEST_F(AssertionListenersTest, HearTheirModelAndStayHarmlessWhenInvariantsBreak) {
  vksv::clearRecordedWarnings();
  std::vector<std::unique_ptr<qf::zero::Listener>> const created = createAssertionListeners(syntaxModel(), viewModel());
  Counting<BackendElementParentAssertionListener> parent(syntaxModel());
  Counting<DuplicateLifelineAssertionListener> duplicates(syntaxModel());
  Counting<DanglingModelElementAssertionListener> danglingSyntax(syntaxModel());
  Counting<DanglingModelElementAssertionListener> danglingView(viewModel());
  Later laterSyntax, laterView;
  syntaxModel()->addShallowListener(&laterSyntax);
  viewModel()->addShallowListener(&laterView);
  std::uint64_t const level = changeLevel();

  boost::uuids::uuid a, b;
  edit([&](Operations& ops) {
    a = ops.addLifeline(u"A", u"be/A", boost::uuids::nil_uuid(), boost::uuids::nil_uuid());
    b = ops.addLifeline(u"B", u"be/B", boost::uuids::nil_uuid(), boost::uuids::nil_uuid());
    ops.createMessage(u"m", u"be/m", u"ms", u"be/ms", a, u"me", u"be/me", b, boost::uuids::nil_uuid(),
                      rootOperand().getUuid());
  });
  edit([&](Operations&) { // modified lifeline and backend element
    syntax::Lifeline const lifeline = qf::zero::element_cast<syntax::Lifeline>(syntaxModel()->findElement(a, 1));
    lifeline->setName(u"A2");
    lifeline->getBackendElements()[0]->setElementID(u"be/B");
  });
  // Broken invariants: two lifelines for one backend element, a backend element on a
  // fragment, a loose top-level fragment.
  edit([&](Operations& ops) {
    makeLifeline(ops, u"C", u"be/same");
    makeLifeline(ops, u"D", u"be/same");
    syntax::AltCompositeFragment const loose = syntax::AltCompositeFragment::create(syntaxModel());
    syntax::BackendElement const misplaced = syntax::BackendElement::create(syntaxModel());
    misplaced->setElementID(u"be/A");
    loose->getBackendElementsMutable().insert(misplaced);
  });
  std::size_t const syntaxSize = syntaxModel()->size();
  std::size_t const viewSize = viewModel()->size();

  EXPECT_EQ(parent.reports, 3);
  EXPECT_EQ(duplicates.reports, 3);
  EXPECT_EQ(danglingSyntax.reports, 3);
  EXPECT_EQ(danglingView.reports, 3);
  EXPECT_EQ(laterSyntax.reports, 3);
  EXPECT_EQ(laterView.reports, 3);
  EXPECT_TRUE(vksv::recordedWarnings().empty());
  EXPECT_EQ(changeLevel(), level + 3);
  EXPECT_EQ(syntaxModel()->size(), syntaxSize);
  EXPECT_EQ(viewModel()->size(), viewSize);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  syntaxModel()->removeListener(&laterSyntax);
  viewModel()->removeListener(&laterView);
}

/// Told when a model removes it; made in the storage of a destroyed listener, it shows
/// whether the model still held that address.
class Tripwire : public qf::zero::Listener {
public:
  void listenerRemoved() override { removed = true; }
  bool removed = false;
};

/// A listener that registers itself and never unregisters: the tripwire must catch it.
class Forgetful : public qf::zero::Listener {
public:
  explicit Forgetful(qf::zero::Model const& model) { model->addShallowListener(this); }
};

template <class L> bool leftRegisteredAfterDestruction(qf::zero::Model const& model) {
  alignas(std::max_align_t) unsigned char storage[std::max(sizeof(L), sizeof(Tripwire))];
  L* const listener = new (storage) L(model);
  listener->~L();
  Tripwire* const tripwire = new (storage) Tripwire;
  model->removeListener(tripwire);
  bool const left = tripwire->removed;
  tripwire->~Tripwire();
  return left;
}

TEST_F(AssertionListenersTest, DestroyingAListenerTakesItOffItsModel) {
  ASSERT_TRUE(leftRegisteredAfterDestruction<Forgetful>(syntaxModel()));
  EXPECT_FALSE(leftRegisteredAfterDestruction<BackendElementParentAssertionListener>(syntaxModel()));
  EXPECT_FALSE(leftRegisteredAfterDestruction<DuplicateLifelineAssertionListener>(syntaxModel()));
  EXPECT_FALSE(leftRegisteredAfterDestruction<DanglingModelElementAssertionListener>(syntaxModel()));
  EXPECT_FALSE(leftRegisteredAfterDestruction<DanglingModelElementAssertionListener>(viewModel()));
}

TEST_F(AssertionListenersTest, DestroyedListenersHearNothingMore) {
  createAssertionListeners(syntaxModel(), viewModel()).clear();
  // A dangling registration would be called here (and caught by the sanitizer build).
  edit([this](Operations& ops) { makeLifeline(ops, u"A", u"be/A"); });
  EXPECT_TRUE(vksv::recordedWarnings().empty());
}

} // namespace
} // namespace sd::backend_test
