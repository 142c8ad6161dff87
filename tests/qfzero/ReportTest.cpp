// Change reports: what each list holds, one report per outermost commit, nothing for a
// roll-back, changed properties with their flag, and listeners that write or throw.
#include "TestModel.hpp"

#include <qf/zero/Listener.hpp>
#include <qf/zero/Transaction.hpp>

#include <vksv/Diagnostics.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qftest {
namespace {

using qf::zero::Listener;
using qf::zero::ReportData;
using qf::zero::Transaction;

/// Keeps each report as text: "created: a b | modified: c(name,tag*) | deleted: d", where *
/// marks a property with the property flag.
class Recorder : public Listener {
public:
  // Reports are appended as they arrive, so the size counts deliveries and the index gives their
  // order.
  std::vector<std::string> reports;
  /// Names to report elements by (their names when the test began); others by their name.
  std::map<ModelElementImpl const*, std::string> labels;
  // Runs after the report's text is stored, so an entry survives even when the callback throws or
  // removes a listener. It stays empty unless a test sets it.
  std::function<void(ReportData const&)> also;
  int removed = 0;

  // Prints the lists in the order the report gives them, without sorting, so the strings the tests
  // expect also fix the order of elements and of their properties.
  void modelChanged(ReportData const& r) override {
    // A label wins, then the current name for any kind of Node, then the class name. An unlabelled
    // Node renamed during the transaction therefore shows its new name: p1 renamed to p2 prints as
    // "p2". Deleted elements take the same path, so their names must still be readable during
    // delivery.
    auto label = [&](ModelElement const& e) {
      auto it = labels.find(e.get());
      return it != labels.end()        ? it->second
             : e->isKindOf(*mm().node) ? nameOf(e.get())
                                       : e->metaClass().getName();
    };
    std::string out = "created:";
    for (ModelElement const& e : r.getCreated())
      out += " " + label(e);
    out += " | modified:";
    for (ModelElement const& e : r.getModified()) {
      out += " " + label(e) + "(";
      std::string props;
      for (qf::zero::meta::Property const* p : r.getChangedProperties(e))
        props += (props.empty() ? "" : ",") + p->getName() + (p->getFlag() ? "*" : "");
      out += props + ")";
    }
    out += " | deleted:";
    for (ModelElement const& e : r.getDeleted())
      out += " " + label(e);
    reports.push_back(out);
    // Calling an empty std::function throws, and that would look like a failing listener.
    if (also)
      also(r);
  }
  void listenerRemoved() override { ++removed; }
};

class ReportTest : public ::testing::Test {
protected:
  ReportTest() {
    // Pinning the starting names keeps the expected strings stable: a renamed to "a2" is still
    // printed as "a".
    for (Node const& n : {w.root, w.a, w.b, w.c, w.x, w.y, w.s, w.m1, w.m2, w.lone})
      recorder.labels[n.get()] = nameOf(n.get());
    // Registered after World has committed its contents, so building the world is in no report.
    w.model->addShallowListener(&recorder);
  }
  // This body runs before the members are destroyed, and recorder goes before w. Without the
  // removal the model would keep a pointer to a dead listener. A test may have removed the
  // recorder already; removing it twice does no harm.
  ~ReportTest() override { w.model->removeListener(&recorder); }
  World w;
  Meta const& m = mm();
  Recorder recorder;
};

TEST_F(ReportTest, EachListHoldsWhatTheCommitDid) {
  Transaction t = w.model->beginTransaction();
  Node first = make(w.model, u"first");
  Node second = make(w.model, u"second");
  // The tag is written twice with the name in between, yet the report has a(tag,name): a property
  // is listed once, at the place of its first change.
  setText(w.a, m.tag, u"t9");
  setText(w.a, m.name, u"a2");
  setText(w.a, m.tag, u"t8");
  set(w.lone, m.styles, Value(qf::zero::StringSet{u"s1", u"hit"}));
  // Nothing writes to root directly. Destroying y takes it out of root's bag and destroying m2
  // takes it out of root's items, which is why root(bag,items) is expected.
  destroy(w.y);
  destroy(w.m2);
  // Reports wait for the commit; the writes themselves send nothing.
  ASSERT_TRUE(recorder.reports.empty());
  t.commit();
  // The names of the deleted elements are still there to read in the report.
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0],
            "created: first second | modified: a(tag,name) lone(styles*) root(bag,items) | deleted: y m2");
}

TEST_F(ReportTest, ACreatedElementIsListedOnceAndHasNoChangedProperties) {
  Transaction t = w.model->beginTransaction();
  Node fresh = make(w.model, u"fresh");
  // The element is renamed to "fresh2" below, so without this label both reports would print the
  // new name.
  recorder.labels[fresh.get()] = "fresh";
  setText(fresh, m.tag, u"t1");
  insert(w.root, m.children, fresh);
  setText(fresh, m.name, u"fresh2");
  // Three writes to one property collapse into a single a(name).
  for (char16_t const* name : {u"a1", u"a2", u"a3"})
    setText(w.a, m.name, name);
  t.commit();
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0], "created: fresh | modified: root(children) a(name) | deleted:");

  // The next commit reports the same element as modified: nothing of the last report stays on it.
  Transaction next = w.model->beginTransaction();
  // The element was created by the previous commit, so it now counts as an existing one and its
  // tag shows up as a changed property.
  setText(fresh, m.tag, u"t2");
  setText(w.b, m.name, u"b2");
  next.commit();
  ASSERT_EQ(recorder.reports.size(), 2u);
  EXPECT_EQ(recorder.reports[1], "created: | modified: fresh(tag) b(name) | deleted:");
}

// Whichever nested transaction made an element, and whichever wrote into it, the outermost
// report lists it once as created; a rolled-back child's element is in no list.
TEST_F(ReportTest, ElementsCreatedAnywhereInTheTransactionAreOnlyCreated) {
  Transaction t = w.model->beginTransaction();
  // Left without a label on purpose of the expected text: the rename after the nested transactions
  // makes it print as "p2".
  Node p1 = make(w.model, u"p1");
  Node gone = make(w.model, u"gone");
  {
    Transaction child = w.model->beginTransaction();
    setText(p1, m.tag, u"t5");
    Node c1 = make(w.model, u"c1");
    insert(p1, m.children, c1);
    // lone existed before and moves from the top level into p1. It is reported as lone(parent),
    // while p1's changed children go unmentioned because p1 is itself new.
    insert(p1, m.children, w.lone);
    // Created by the outer transaction and destroyed by the child, so the two cancel out across
    // the nesting and "gone" is in no list.
    destroy(gone);
    EXPECT_EQ(child.commit(), 0);
  }
  {
    Transaction dropped = w.model->beginTransaction();
    make(w.model, u"dropped");
    setText(w.a, m.name, u"undone");
    // The roll-back also takes back the rename of a, so a is missing from the modified list.
    EXPECT_EQ(dropped.rollBack(), 1);
  }
  setText(p1, m.name, u"p2");
  setText(w.b, m.name, u"b2");
  t.commit();
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0], "created: p2 c1 | modified: lone(parent) b(name) | deleted:");
}

TEST_F(ReportTest, MovesReportTheOldOwnerTheNewOwnerAndTheMovedElement) {
  Transaction t = w.model->beginTransaction();
  // One insert changes three elements: c leaves root's children, gets a new parent and joins
  // lone's children. The report has them in that order.
  insert(w.lone, m.children, w.c);
  t.commit();
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0], "created: | modified: root(children) c(parent) lone(children) | deleted:");
}

TEST_F(ReportTest, OppositeEndsAreReportedOnBothElements) {
  Transaction t = w.model->beginTransaction();
  // Both ends are single references, so giving b to c takes it from a. One write is reported on
  // three elements: a(next), b(previous) and c(next).
  setRef(w.c, m.next, w.b); // b.previous was a: a loses its next
  t.commit();
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0], "created: | modified: a(next) b(previous) c(next) | deleted:");
}

TEST_F(ReportTest, CreatedThenDestroyedInOneTransactionIsInNoList) {
  Transaction t = w.model->beginTransaction();
  Node brief = make(w.model, u"brief");
  insert(w.root, m.children, brief);
  setText(brief, m.tag, u"x");
  destroy(brief);
  t.commit();
  // The container's list changed and changed back: it is still reported, the element not.
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0], "created: | modified: root(children) | deleted:");

  Transaction only = w.model->beginTransaction();
  // No existing element is touched here, unlike above where root's list was, so the commit has
  // nothing to report and the count stays at 1.
  destroy(make(w.model, u"unseen"));
  only.commit();
  EXPECT_EQ(recorder.reports.size(), 1u) << "a commit that leaves nothing behind sends no report";
}

TEST_F(ReportTest, ModifiedThenDestroyedIsOnlyDeleted) {
  Transaction t = w.model->beginTransaction();
  // The rename is dropped from the report because b ends up deleted; a deleted element has no
  // changed properties beside it.
  setText(w.b, m.name, u"b2");
  destroy(w.b);
  t.commit();
  ASSERT_EQ(recorder.reports.size(), 1u);
  // b leaves root's children, a loses its next, and b's plain reference goes with it.
  EXPECT_EQ(recorder.reports[0], "created: | modified: a(next) root(children) | deleted: b");
}

TEST_F(ReportTest, RollBacksAndUnchangedWritesSendNothing) {
  {
    Transaction t = w.model->beginTransaction();
    setText(w.a, m.name, u"undone");
    make(w.model, u"undone too");
    t.rollBack();
  }
  {
    // The handle goes out of scope without a commit, which rolls back just as the explicit call
    // above does.
    Transaction t = w.model->beginTransaction();
    setText(w.a, m.name, u"dropped uncommitted");
  }
  {
    Transaction t = w.model->beginTransaction();
    // Both writes leave things as they are: a already has this name and x is already in root's
    // bag. Even a commit then sends no report.
    setText(w.a, m.name, u"a");
    insert(w.root, m.bag, w.x);
    t.commit();
  }
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ReportTest, OneReportPerOutermostCommitWithoutTheRolledBackChild) {
  Transaction outer = w.model->beginTransaction();
  {
    Transaction child = w.model->beginTransaction();
    setText(w.a, m.name, u"from child");
    child.commit();
  }
  {
    Transaction dropped = w.model->beginTransaction();
    setText(w.b, m.name, u"dropped");
    make(w.model, u"dropped");
    dropped.rollBack();
  }
  // Written after both children have closed, so it belongs to the outer transaction and joins the
  // child's committed rename in one report.
  setText(w.c, m.name, u"from outer");
  EXPECT_TRUE(recorder.reports.empty()) << "a child's commit sends no report";
  outer.commit();
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0], "created: | modified: a(name) c(name) | deleted:");
}

TEST_F(ReportTest, AListenerIsAddedOnceAndToldWhenRemoved) {
  // The fixture has already added this listener. A second registration would show as two reports
  // for the one commit below.
  w.model->addShallowListener(&recorder);
  Recorder second;
  w.model->addShallowListener(&second);
  Transaction t = w.model->beginTransaction();
  setText(w.a, m.name, u"once");
  t.commit();
  EXPECT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(second.reports.size(), 1u);
  w.model->removeListener(&second);
  // The second removal finds nothing to remove, so listenerRemoved is called once and not twice.
  w.model->removeListener(&second);
  EXPECT_EQ(second.removed, 1);
  Transaction t2 = w.model->beginTransaction();
  setText(w.a, m.name, u"twice");
  t2.commit();
  EXPECT_EQ(recorder.reports.size(), 2u);
  EXPECT_EQ(second.reports.size(), 1u);
}

TEST_F(ReportTest, AListenerWritesToAModelStillOpenAndIsRefusedOnItsOwn) {
  // The test counts warnings exactly, so those left by earlier code have to go first.
  vksv::clearRecordedWarnings();
  Model view = Model::create();
  Node twin;
  {
    Transaction t = view->beginTransaction();
    twin = make(view, u"twin");
    t.commit();
  }
  Recorder viewRecorder;
  viewRecorder.labels[twin.get()] = "twin";
  view->addShallowListener(&viewRecorder);
  // The write to twin has to come first: the second write raises NoActiveTransaction and leaves
  // the callback. The model catches that and records it as a warning, so the commit still
  // completes.
  recorder.also = [&](ReportData const& r) {
    setText(twin, m.name, static_cast<NodeImpl*>(r.getModified().at(0).get())->name);
    setText(w.a, m.name, u"refused"); // this model's transaction is over
  };
  // Opened before the other model's commit, because the listener's write to twin needs an open
  // transaction on the view at that moment.
  Transaction viewTx = view->beginTransaction();
  Transaction t = w.model->beginTransaction();
  setText(w.a, m.name, u"mirrored");
  t.commit();
  EXPECT_EQ(nameOf(twin.get()), "mirrored");
  EXPECT_EQ(nameOf(w.a.get()), "mirrored");
  std::vector<vksvDiagnosticImpl> const warnings = vksv::recordedWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id, resource_core::BaseMsgID(kMessages, "NoActiveTransaction"));
  // The listener's write joined the view's transaction and is reported with it.
  EXPECT_TRUE(viewRecorder.reports.empty());
  viewTx.commit();
  ASSERT_EQ(viewRecorder.reports.size(), 1u);
  EXPECT_EQ(viewRecorder.reports[0], "created: | modified: twin(name) | deleted:");
  // viewRecorder is destroyed before view, so it must be taken off the model first.
  view->removeListener(&viewRecorder);
  vksv::clearRecordedWarnings();
}

TEST_F(ReportTest, AThrowingListenerIsReportedAndTheNextOneStillHears) {
  vksv::clearRecordedWarnings();
  Recorder thrower;
  // A plain standard exception carries no message id of the framework, so it is recorded as
  // UnexpectedException. The refused write in the test above kept its own id, NoActiveTransaction.
  thrower.also = [](ReportData const&) { throw std::runtime_error("listener failed"); };
  Recorder after;
  // Leaves thrower and after as the listeners, in that order, so the failure comes before the
  // delivery that must still happen.
  w.model->removeListener(&recorder);
  w.model->addShallowListener(&thrower);
  w.model->addShallowListener(&after);
  Transaction t = w.model->beginTransaction();
  setText(w.a, m.name, u"x");
  // The result is 0 although a listener threw: a failing listener does not turn the commit into a
  // failure.
  EXPECT_EQ(t.commit(), 0);
  EXPECT_EQ(after.reports.size(), 1u);
  ASSERT_EQ(vksv::recordedWarnings().size(), 1u);
  EXPECT_EQ(vksv::recordedWarnings()[0].id.key(), "UnexpectedException");
  w.model->removeListener(&thrower);
  w.model->removeListener(&after);
  vksv::clearRecordedWarnings();
}

TEST_F(ReportTest, AListenerThatRemovesAnotherDuringDeliveryStopsItsReport) {
  Recorder later;
  // The fixture added recorder first, so it hears first and removes later before its turn. That
  // also leaves no pointer to the local listener in the model when the test ends.
  recorder.also = [&](ReportData const&) { w.model->removeListener(&later); };
  w.model->addShallowListener(&later);
  Transaction t = w.model->beginTransaction();
  setText(w.a, m.name, u"x");
  t.commit();
  EXPECT_EQ(recorder.reports.size(), 1u);
  EXPECT_TRUE(later.reports.empty());
}

} // namespace
} // namespace qftest
