// Destroy: the containment subtree goes, every reference to it is cleared (opposite ends
// and plain references), a second destroy does nothing, and a roll-back brings it all back.
#include "TestModel.hpp"

#include <qf/zero/Listener.hpp>
#include <qf/zero/Query.hpp>
#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <gtest/gtest.h>

namespace qftest {
namespace {

using qf::zero::Transaction;

class DestroyTest : public ::testing::Test {
protected:
  World w;
  Meta const& m = mm();
  std::vector<ModelElement> subtree() const { return {w.root, w.a, w.b, w.c, w.x, w.y, w.s, w.m1, w.m2, w.leaf}; }
};

TEST_F(DestroyTest, TheSubtreeGoesAndReferencesToItAreCleared) {
  Transaction t = w.model->beginTransaction();
  destroy(w.root);
  for (ModelElement const& n : subtree()) {
    EXPECT_FALSE(n) << nameOf(n.get());
    EXPECT_FALSE(n.isNull());
    EXPECT_FALSE(n->getModel());
    EXPECT_TRUE(w.model->findElement(n.getUuid()).isNull());
  }
  EXPECT_TRUE(w.lone && w.sub && w.other);
  EXPECT_EQ(w.model->size(), 3u);
  EXPECT_EQ(ref(w.other, m.ref), nullptr) << "a plain reference from outside the subtree";
  EXPECT_EQ(qf::zero::query::Query<Node>(w.model).all().size(), 2u);
  EXPECT_TRUE(consistent(w.model));
  EXPECT_EQ(t.commit(), 0);
  // Committed: what the dead elements held is emptied, but their uuids stay readable.
  EXPECT_EQ(w.a.getUuid(), fixedUuid("a"));
  EXPECT_EQ(w.a->getContainer(), nullptr);
  EXPECT_EQ(ref(w.b, m.target), nullptr);
  EXPECT_EQ(ref(w.a, m.next), nullptr);
  EXPECT_TRUE(list(w.root, m.children).empty());
  EXPECT_TRUE(consistent(w.model));
}

TEST_F(DestroyTest, OppositeEndsAndPlainReferencesOfSurvivorsAreCleared) {
  Transaction t = w.model->beginTransaction();
  destroy(w.b); // a.next pointed at b; b.target pointed at c
  EXPECT_EQ(ref(w.a, m.next), nullptr);
  EXPECT_EQ(names(w.root, m.children), "a,c");
  destroy(w.c); // x.target pointed at c; leaf goes with c
  EXPECT_EQ(ref(w.x, m.target), nullptr);
  EXPECT_FALSE(w.leaf);
  EXPECT_TRUE(qf::zero::query::Query<Node>(w.model).where(*m.target, w.c).all().empty());
  EXPECT_TRUE(consistent(w.model));
}

TEST_F(DestroyTest, ASecondDestroyDoesNothing) {
  std::vector<std::size_t> deleted;
  struct Count : qf::zero::Listener {
    std::vector<std::size_t>* out;
    void modelChanged(qf::zero::ReportData const& r) override { out->push_back(r.getDeleted().size()); }
  } listener;
  listener.out = &deleted;
  w.model->addShallowListener(&listener);
  {
    Transaction t = w.model->beginTransaction();
    destroy(w.a);
    destroy(w.a);
    t.commit();
  }
  {
    Transaction t = w.model->beginTransaction();
    destroy(w.a);
    w.model->destroyElement(*w.a);
    t.commit();
  }
  destroy(w.a); // no transaction needed for nothing
  w.model->removeListener(&listener);
  EXPECT_EQ(deleted, std::vector<std::size_t>{1});
}

TEST_F(DestroyTest, RollBackBringsEverythingBack) {
  std::string const before = dump(w.model);
  {
    Transaction t = w.model->beginTransaction();
    destroy(w.c);
    destroy(w.root);
    destroy(w.other);
    t.rollBack();
  }
  EXPECT_EQ(dump(w.model), before);
  for (ModelElement const& n : subtree())
    EXPECT_TRUE(n) << nameOf(n.get());
  EXPECT_EQ(ref(w.other, m.ref), w.a.get());
  EXPECT_EQ(ref(w.x, m.target), w.c.get());
  EXPECT_EQ(w.model->findElement(w.leaf.getUuid()), w.leaf);
}

TEST_F(DestroyTest, OutsideATransactionIsRefused) {
  EXPECT_TRUE(raises(kMessages, "NoActiveTransaction", [&] { destroy(w.root); }));
  EXPECT_TRUE(w.root);
}

// The same on the real metamodel: a lifeline's events lose their covered lifeline, a
// message takes its ends and definition along, a named element its backend elements.
TEST(DestroyOnTheMetamodel, PlainReferencesAndContainedPartsOfSyntaxElements) {
  namespace syntax = sequencediagram::lang::syntax;
  Model s = Model::create();
  Transaction t = s->beginTransaction();
  syntax::Lifeline lifeline = syntax::Lifeline::create(s);
  syntax::BackendElement be = syntax::BackendElement::create(s);
  be->setSyntaxElement(lifeline);
  syntax::Message message = syntax::Message::create(s);
  syntax::MessageEvent start = syntax::MessageEvent::create(s);
  syntax::MessageEvent end = syntax::MessageEvent::create(s);
  syntax::MessageDefinition definition = syntax::MessageDefinition::create(s);
  message->setStart(start);
  message->setEnd(end);
  message->setDefinition(definition);
  start->setCoveredLifeline(lifeline);
  end->setCoveredLifeline(lifeline);
  t.commit();
  std::string const before = dump(s);

  Transaction d = s->beginTransaction();
  lifeline->destroy();
  EXPECT_FALSE(be);
  EXPECT_FALSE(start->hasCoveredLifeline());
  EXPECT_FALSE(end->hasCoveredLifeline());
  message->destroy();
  EXPECT_FALSE(start);
  EXPECT_FALSE(end);
  EXPECT_FALSE(definition);
  EXPECT_EQ(s->size(), 0u);
  d.rollBack();
  EXPECT_EQ(dump(s), before);
  EXPECT_EQ(start->getCoveredLifeline(), lifeline);
  EXPECT_EQ(start->getStartMessage(), message);
  EXPECT_EQ(lifeline->getBackendElements()[0], be);
}

} // namespace
} // namespace qftest
