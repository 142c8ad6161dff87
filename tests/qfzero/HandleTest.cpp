// Handles: null and destroyed handles test false, identity comparison, casts, and the
// live-instance count: an element is freed when its last handle and its last transaction
// record are gone, and a model freed under live handles leaves them invalid.
#include "TestModel.hpp"

#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid_hash.hpp>

namespace qftest {
namespace {

using qf::zero::Transaction;
namespace syntax = sequencediagram::lang::syntax;

// The trait is_convertible asks for an implicit conversion and is_constructible for an explicit
// one. Together the two lines let a handle stand in an if condition, yet keep it from turning into
// a number in arithmetic or in overload resolution.
static_assert(!std::is_convertible_v<ModelElement, bool>, "the test is explicit");
static_assert(std::is_constructible_v<bool, ModelElement>);
static_assert(!std::is_convertible_v<ModelElementImpl*, ModelElement>, "adopting an impl is explicit");
static_assert(!std::is_convertible_v<ModelElement, syntax::Lifeline>, "no implicit down-cast");
static_assert(std::is_convertible_v<syntax::Lifeline, ModelElement>);
// Conversions run up the class tree alone: an AltCompositeFragment passes as a Fragment, while the
// way back needs element_cast, which can fail at run time.
static_assert(std::is_convertible_v<syntax::AltCompositeFragment, syntax::Fragment>);
static_assert(!std::is_convertible_v<syntax::Fragment, syntax::AltCompositeFragment>);
static_assert(!std::is_convertible_v<syntax::Lifeline, syntax::Fragment>, "unrelated classes");
static_assert(!std::is_convertible_v<qf::zero::ModelImpl*, Model>);
static_assert(!std::is_convertible_v<Model, bool>);
// A virtual function or a second data member in a handle would break this.
static_assert(sizeof(ModelElement) == sizeof(void*), "a handle is one pointer");
static_assert(sizeof(syntax::Lifeline) == sizeof(void*));

// A null handle points at no element. A destroyed one still points at its impl, so isNull() stays
// false and the uuid can still be read, while the bool test turns false. The roll-back revives
// that same impl, so the old handle becomes valid again without a new lookup.
TEST(HandleTest, NullAndDestroyedHandlesTestFalse) {
  ModelElement null;
  EXPECT_FALSE(null);
  EXPECT_TRUE(null.isNull());
  EXPECT_TRUE(null.getUuid().is_nil());
  EXPECT_TRUE(qf::zero::element_cast<Node>(null).isNull());

  World w;
  EXPECT_TRUE(w.a);
  Transaction t = w.model->beginTransaction();
  destroy(w.a);
  EXPECT_FALSE(w.a);
  EXPECT_FALSE(w.a.isNull());
  EXPECT_EQ(w.a.getUuid(), fixedUuid("a"));
  t.rollBack();
  EXPECT_TRUE(w.a);
}

TEST(HandleTest, HandlesCompareByIdentity) {
  World w;
  ModelElement found = w.model->findElement(fixedUuid("a"));
  EXPECT_EQ(found, w.a);
  EXPECT_NE(found, w.b);
  ModelElement copy = found;
  EXPECT_EQ(copy, found);
  // Comparing the two results with != demands that exactly one order holds for different elements.
  // Two handles to one element must order neither way, or a sorted container would hold it twice.
  EXPECT_TRUE((w.a < w.b) != (w.b < w.a));
  EXPECT_FALSE(w.a < copy || copy < w.a);
  copy.reset();
  EXPECT_TRUE(copy.isNull());
  EXPECT_EQ(Model(w.model), w.model);
  EXPECT_NE(Model::create(), w.model);
  EXPECT_TRUE(w.model->findElement(fixedUuid("nothing")).isNull());
}

TEST(HandleTest, CastsFollowTheClassTree) {
  World w;
  // The argument is first widened to ModelElement, so the cast must go by the element's run-time
  // class. A class that does not fit gives a null handle, not an exception.
  EXPECT_EQ(qf::zero::element_cast<Leaf>(ModelElement(w.sub)), w.sub);
  EXPECT_EQ(qf::zero::element_cast<Node>(ModelElement(w.leaf)), w.leaf);
  EXPECT_TRUE(qf::zero::element_cast<Leaf>(ModelElement(w.a)).isNull());
  EXPECT_TRUE(qf::zero::element_cast<Other>(ModelElement(w.leaf)).isNull());
  EXPECT_TRUE(w.sub->isKindOf(*mm().node));
  EXPECT_FALSE(w.a->isKindOf(*mm().leaf));
  EXPECT_EQ(mm().subLeaf->getSuperclass(), mm().leaf);
  EXPECT_EQ(ModelElement::metaClass().getSuperclass(), nullptr);
}

/// Elements made without a uuid, and models, get version-4 uuids of the RFC 4122 variant,
/// none twice, also across threads (each thread seeds its own generator).
TEST(HandleTest, DrawnUuidsAreDistinctVersion4Uuids) {
  // Each call draws 2001 uuids, one for the model and 2000 for its elements, so the two calls put
  // 4002 into the set below.
  auto const draw = [](std::vector<Uuid>& out) {
    Model model = Model::create();
    out.push_back(model->getUuid());
    Transaction t = model->beginTransaction();
    for (int i = 0; i < 2000; ++i)
      out.push_back(make(model, u"n").getUuid());
    t.commit();
  };
  std::vector<Uuid> here, there;
  draw(here);
  // The join comes before the lists are read, so they need no lock. Two generators with the same
  // seed would repeat each other's uuids and fail at the insert below.
  std::thread other([&] { draw(there); });
  other.join();
  std::unordered_set<Uuid, boost::hash<Uuid>> seen;
  for (auto const* list : {&here, &there}) {
    for (Uuid const& id : *list) {
      EXPECT_EQ(id.version(), Uuid::version_random_number_based);
      EXPECT_EQ(id.variant(), Uuid::variant_rfc_4122);
      EXPECT_TRUE(seen.insert(id).second);
    }
  }
}

// Counts the NodeImpl objects created since the fixture was built. GoogleTest builds a new fixture
// for each test, so nodes still alive from elsewhere are in base and drop out of alive().
class LiveCount : public ::testing::Test {
protected:
  int const base = NodeImpl::live;
  int alive() const { return NodeImpl::live - base; }
};

TEST_F(LiveCount, TheModelKeepsItsElementsWithoutHandles) {
  Model model = Model::create();
  {
    Transaction t = model->beginTransaction();
    make(model, u"one", fixedUuid("one"));
    make(model, u"two");
    t.commit();
  }
  EXPECT_EQ(alive(), 2);
  EXPECT_TRUE(model->findElement(fixedUuid("one")));
  // This lets go of the last reference to the model. It works because the transaction ended with
  // its block; an open one would still hold the model.
  model = Model();
  EXPECT_EQ(alive(), 0);
}

TEST_F(LiveCount, ADestroyedElementLivesWhileAHandleOrARecordRefersToIt) {
  Model model = Model::create();
  Node held, unheld;
  {
    Transaction t = model->beginTransaction();
    held = make(model, u"held");
    unheld = make(model, u"unheld");
    t.commit();
  }
  Transaction t = model->beginTransaction();
  destroy(held);
  destroy(unheld);
  // Without its handle, unheld hangs on the transaction's records alone. The commit therefore
  // takes the count from 2 to 1, and held, destroyed but still referred to, goes with its own
  // reset.
  unheld.reset();
  EXPECT_EQ(alive(), 2) << "the open transaction's records keep both";
  EXPECT_EQ(t.commit(), 0);
  EXPECT_EQ(alive(), 1) << "the committed transaction let go of its records";
  EXPECT_FALSE(held);
  held.reset();
  EXPECT_EQ(alive(), 0);
}

TEST_F(LiveCount, ARolledBackCreationIsFreedWithItsLastHandle) {
  Model model = Model::create();
  Node n;
  {
    Transaction t = model->beginTransaction();
    n = make(model, u"n");
    // The returned handle dies at the end of this statement, so the roll-back frees this node at
    // once. Only n is left to count.
    make(model, u"no handle");
    t.rollBack();
  }
  EXPECT_EQ(alive(), 1);
  EXPECT_FALSE(n);
  EXPECT_FALSE(n->getModel());
  n.reset();
  EXPECT_EQ(alive(), 0);
}

TEST_F(LiveCount, AModelFreedUnderLiveHandlesLeavesThemInvalid) {
  Node survivor, child;
  {
    Model model = Model::create();
    Transaction t = model->beginTransaction();
    survivor = make(model, u"survivor", fixedUuid("survivor"));
    child = make(model, u"child");
    // The two nodes refer to each other, one as a child and one as a target. Had these links
    // outlived the model, the first reset below would leave the other node pointing at freed
    // memory, which is why each link is checked to be gone.
    insert(survivor, mm().children, child);
    setRef(child, mm().target, survivor);
    t.commit();
  }
  EXPECT_EQ(alive(), 2);
  EXPECT_FALSE(survivor);
  EXPECT_FALSE(survivor->getModel());
  EXPECT_EQ(survivor.getUuid(), fixedUuid("survivor"));
  EXPECT_EQ(survivor->getContainer(), nullptr);
  EXPECT_EQ(child->getContainer(), nullptr);
  EXPECT_EQ(ref(child, mm().target), nullptr);
  EXPECT_TRUE(list(survivor, mm().children).empty());
  EXPECT_TRUE(raises(kMessages, "ElementNotValid", [&] { setText(survivor, mm().name, u"x"); }));
  survivor.reset();
  child.reset();
  EXPECT_EQ(alive(), 0);
}

TEST_F(LiveCount, AnOpenTransactionKeepsItsModel) {
  Model model = Model::create();
  Transaction t = model->beginTransaction();
  Node n = make(model, u"n");
  model = Model();
  EXPECT_TRUE(n) << "the transaction holds the model";
  EXPECT_EQ(t.commit(), 0);
  // The commit leaves t holding an ended transaction. Replacing it with an empty one drops the
  // last hold on the model, and n turns invalid while its impl waits for the reset.
  t = Transaction();
  EXPECT_FALSE(n);
  n.reset();
  EXPECT_EQ(alive(), 0);
}

} // namespace
} // namespace qftest
