// Queries: by class with or without subclasses, property equality served from the index,
// results that follow writes and roll-backs, the queries the diagram runs on the real
// metamodel, and the refusals.
#include "TestModel.hpp"

#include <qf/zero/Query.hpp>
#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace qftest {
namespace {

using qf::zero::Transaction;
using qf::zero::query::ClassMatch;
using qf::zero::query::Query;
using qf::zero::query::ReflectiveQuery;

/// The sorted names of the query's matches.
template <class T> std::string found(Query<T> const& q) {
  // Nodes are shown by name and other elements by the name of their class. Sorting makes the
  // result independent of the order in which a query delivers. Repeats are kept, so an element
  // delivered twice would show as "a,a", and no match gives an empty string.
  std::vector<std::string> n;
  for (T const& e : q.all())
    n.push_back(e->isKindOf(*mm().node) ? nameOf(e.get()) : e->metaClass().getName());
  std::sort(n.begin(), n.end());
  std::string out;
  for (auto const& s : n)
    out += (out.empty() ? "" : ",") + s;
  return out;
}

// Each test gets its own World, so what one test writes or destroys does not reach the next.
class QueryTest : public ::testing::Test {
protected:
  World w;
  Meta const& m = mm();
};

TEST_F(QueryTest, AClassWithItsSubclassesOrExactly) {
  // Of the twelve nodes, leaf and sub belong to subclasses of Node, so the exact query keeps ten.
  EXPECT_EQ(found(Query<Node>(w.model)), "a,b,c,leaf,lone,m1,m2,root,s,sub,x,y");
  EXPECT_EQ(found(Query<Node>(w.model, ClassMatch::Exact)), "a,b,c,lone,m1,m2,root,s,x,y");
  EXPECT_EQ(found(Query<Leaf>(w.model)), "leaf,sub");
  EXPECT_EQ(found(Query<Leaf>(w.model, ClassMatch::Exact)), "leaf");
  EXPECT_EQ(found(Query<Other>(w.model)), "Other");
  EXPECT_EQ(Query<ModelElement>(w.model).all().size(), w.model->size());
  EXPECT_TRUE(Query<ModelElement>(w.model, ClassMatch::Exact).all().empty()) << "the root class is abstract";
  EXPECT_TRUE(Query<Node>(Model::create()).all().empty());
  // With no match, single() gives a null handle and does not raise.
  EXPECT_TRUE(Query<Node>(Model::create()).single().isNull());
}

TEST_F(QueryTest, PropertyEqualityIsServedFromTheIndex) {
  Value const t1(std::u16string(u"t1"));
  // The lookup's own null result is the evidence here: a non-null answer shows that the property
  // has an index. For name and next below, a holder of the value does exist, so null there means
  // that the property is not indexed and not that nothing matches.
  ASSERT_NE(w.model->indexLookup(*m.tag, t1), nullptr) << "tag is indexed";
  EXPECT_EQ(w.model->indexLookup(*m.tag, t1)->size(), 3u);
  ASSERT_NE(w.model->indexLookup(*m.target, Value(w.c.get())), nullptr) << "plain references are indexed";
  EXPECT_EQ(w.model->indexLookup(*m.name, Value(std::u16string(u"a"))), nullptr) << "name is not";
  EXPECT_EQ(w.model->indexLookup(*m.next, Value(w.b.get())), nullptr) << "nor an opposite reference";

  EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, t1)), "a,b,leaf");
  // The index entry for t1 lists a, b and leaf whatever class is asked for. The query still has to
  // filter them by its class: Leaf keeps one, and an exact Node keeps the other two.
  EXPECT_EQ(found(Query<Leaf>(w.model).where(*m.tag, t1)), "leaf");
  EXPECT_EQ(found(Query<Node>(w.model, ClassMatch::Exact).where(*m.tag, t1)), "a,b");
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, Value(std::u16string(u"none")))), "");
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.target, w.c)), "b,x");
  EXPECT_EQ(found(Query<Other>(w.model).where(*m.ref, w.a)), "Other");
  // A query without an index scans the extents and gives the same kind of answer.
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.name, Value(std::u16string(u"c")))), "c");
  // The number is given as an int32 on purpose, since a value of a type other than the property's
  // is refused.
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.weight, Value(std::int32_t{7}))), "lone");
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.next, w.b)), "a");
  // An absent value matches the elements that hold none; so does an empty text, which no
  // index files (every new element holds one until it is set): the query scans for it.
  EXPECT_EQ(found(Query<Leaf>(w.model).where(*m.target, ModelElement())), "leaf,sub");
  Value const empty(std::u16string{});
  // Seven nodes hold an empty tag, yet the lookup gives null. A query that took null for "no
  // matches" would lose all seven.
  EXPECT_EQ(w.model->indexLookup(*m.tag, empty), nullptr);
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, empty)), "lone,m1,m2,s,sub,x,y");
  // A property of a subclass constrains a query of its superclass to that subclass.
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.depth, Value(std::int32_t{2}))), "leaf");
  EXPECT_EQ(Query<Node>(w.model).where(*m.tag, Value(std::u16string(u"t2"))).single(), w.c);
}

// Queries must see each write while the transaction is still open, so the index and the extents
// have to be updated by the writes themselves and not by the commit.
TEST_F(QueryTest, ResultsFollowWritesDestructionsAndRollBacks) {
  Value const t1(std::u16string(u"t1")), t3(std::u16string(u"t3"));
  {
    Transaction t = w.model->beginTransaction();
    setText(w.a, m.tag, u"t3");
    Node n = make(w.model, u"n");
    setText(n, m.tag, u"t3");
    setRef(n, m.target, w.c);
    destroy(w.b); // b was t1 and targeted c
    // The entry began as a, b and leaf; a moved to t3 and b was destroyed. In the same way the
    // holders of target c go from b and x to n and x.
    EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, t1)), "leaf");
    EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, t3)), "a,n");
    EXPECT_EQ(found(Query<Node>(w.model).where(*m.target, w.c)), "n,x");
    t.rollBack();
  }
  // The roll-back has to restore the index entries and the extents along with the elements: a and
  // b return to t1, the t3 entry empties, and n leaves the list of all nodes.
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, t1)), "a,b,leaf");
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, t3)), "");
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.target, w.c)), "b,x");
  EXPECT_EQ(found(Query<Node>(w.model)), "a,b,c,leaf,lone,m1,m2,root,s,sub,x,y");

  Transaction t = w.model->beginTransaction();
  destroy(w.c); // c and leaf go; b and x lose their target
  t.commit();
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.tag, t1)), "a,b");
  // Ten of the twelve nodes remain, and none has a target any more. The query for an absent value
  // must therefore find b and x, whose references were cleared by the destruction and not by a
  // direct write.
  EXPECT_EQ(found(Query<Node>(w.model).where(*m.target, ModelElement())), "a,b,lone,m1,m2,root,s,sub,x,y");
  EXPECT_EQ(found(Query<Leaf>(w.model)), "sub");
}

TEST_F(QueryTest, ForEachAndTheReflectiveCore) {
  int count = 0;
  Query<Node>(w.model).where(*m.tag, Value(std::u16string(u"t1"))).forEach([&](Node const& n) {
    EXPECT_TRUE(n);
    ++count;
  });
  EXPECT_EQ(count, 3);
  // The reflective query takes its class as a run-time value and hands impl pointers to its
  // visitor, where Query<T> fixes the class at compile time and hands out typed handles.
  ReflectiveQuery q(w.model, m.leaf, ClassMatch::WithSubclasses);
  EXPECT_EQ(q.all().size(), 2u);
  int seen = 0;
  // The visitor returns whether to go on. The first call raises seen to 1, and 1 < 1 is false, so
  // the run ends there although two elements match.
  q.run([&](ModelElementImpl*) { return ++seen < 1; });
  EXPECT_EQ(seen, 1) << "run stops when the visitor says so";
}

// The first two refusals come from the constructor and the others from where(); no query here gets
// as far as being run.
TEST_F(QueryTest, Refusals) {
  // The braces matter: with parentheses, q(Model()) would be parsed as the declaration of a
  // function, and nothing would be constructed.
  EXPECT_TRUE(raises(kQuery, "NoModel", [] { Query<Node> q{Model()}; }));
  EXPECT_TRUE(
      raises(kQuery, "NoDataSourceForQuery", [&] { ReflectiveQuery(w.model, nullptr, ClassMatch::Exact); }));
  EXPECT_TRUE(raises(kMessages, "ConstraintQueryMismatch",
                     [&] { Query<Node>(w.model).where(*m.label, Value(std::u16string(u"other"))); }));
  EXPECT_TRUE(
      raises(kMessages, "ConstraintQueryMismatch", [&] { Query<Other>(w.model).where(*m.tag, Value()); }));
  // A containment list cannot be matched by equality, even against an element that would fit into
  // it.
  EXPECT_TRUE(
      raises(kMessages, "ConstraintQueryMismatch", [&] { Query<Node>(w.model).where(*m.children, w.a); }));
  EXPECT_TRUE(raises(kMessages, "CannotCastIncompatibleTypes",
                     [&] { Query<Node>(w.model).where(*m.tag, Value(std::int32_t{1})); }));
  // A text property has no absent state, as an unset one reads as empty text, so an absent value
  // is refused here. For a reference such as target it is a valid question.
  EXPECT_TRUE(raises(kMessages, "CannotCastIncompatibleTypes",
                     [&] { Query<Node>(w.model).where(*m.name, Value()); }));
  // A reference is compared with an element; the uuid of that element does not stand in for it.
  EXPECT_TRUE(raises(kMessages, "CannotCastIncompatibleTypes",
                     [&] { Query<Node>(w.model).where(*m.target, Value(fixedUuid("a"))); }));
}

// The three lookups the diagram relies on, on the real metamodel.
TEST(MetamodelQueries, ViewBySyntaxElementEventsByLifelineBackendsById) {
  namespace syntax = sequencediagram::lang::syntax;
  namespace view = sequencediagram::lang::view;
  // Syntax and view live in two models, so each needs its own transaction. The view side refers to
  // a syntax element by its uuid, not by a reference.
  Model s = Model::create();
  Model v = Model::create();
  Transaction ts = s->beginTransaction();
  Transaction tv = v->beginTransaction();
  syntax::Lifeline l1 = syntax::Lifeline::create(s);
  syntax::Lifeline l2 = syntax::Lifeline::create(s);
  std::vector<syntax::MessageEvent> events;
  for (int i = 0; i < 6; ++i) {
    events.push_back(syntax::MessageEvent::create(s));
    // Events 0 and 3 go to l1, and events 1, 2, 4 and 5 go to l2, which gives the counts 2 and 4
    // expected below.
    events.back()->setCoveredLifeline(i % 3 == 0 ? l1 : l2);
  }
  syntax::BackendElement be = syntax::BackendElement::create(s);
  be->setElementID(u"id-7");
  be->setSyntaxElement(l2);
  view::Diagram diagram = view::Diagram::create(v);
  view::Lifeline vl = view::Lifeline::create(v);
  vl->setSyntaxElement(l2.getUuid());
  diagram->getViewElementsMutable().insert(vl);
  ts.commit();
  tv.commit();

  EXPECT_EQ(
      Query<syntax::MessageEvent>(s).where(*syntax::MessageEventImpl::p_coveredLifeline, l1).all().size(),
      2u);
  // The same property is asked for through MessageEnd, and the query must still find the four
  // events.
  EXPECT_EQ(Query<syntax::MessageEnd>(s).where(*syntax::MessageEventImpl::p_coveredLifeline, l2).all().size(),
            4u);
  EXPECT_EQ(Query<syntax::BackendElement>(s)
                .where(*syntax::BackendElementImpl::p_elementID, Value(std::u16string(u"id-7")))
                .single(),
            be);
  EXPECT_EQ(Query<view::ViewElement>(v)
                .where(*view::ViewElementImpl::p_syntaxElement, Value(l2.getUuid()))
                .single(),
            vl);
  EXPECT_TRUE(Query<view::ViewElement>(v)
                  .where(*view::ViewElementImpl::p_syntaxElement, Value(l1.getUuid()))
                  .single()
                  .isNull());
  // A scan would have given the same answers as above, so these lines check separately that each
  // of the three properties has an index entry to serve them.
  EXPECT_NE(s->indexLookup(*syntax::MessageEventImpl::p_coveredLifeline, Value(l1.get())), nullptr);
  EXPECT_NE(v->indexLookup(*view::ViewElementImpl::p_syntaxElement, Value(l2.getUuid())), nullptr);
  EXPECT_NE(s->indexLookup(*syntax::BackendElementImpl::p_elementID, Value(std::u16string(u"id-7"))),
            nullptr);
}

// The uuid index under churn: shared keys, keys that move, elements destroyed and created
// again over many rounds (erased entries pile up and the table is rebuilt), a roll-back; the
// index answers like a scan of the extent throughout.
TEST(MetamodelQueries, TheUuidIndexAnswersLikeAScanThroughChurn) {
  namespace view = sequencediagram::lang::view;
  Model v = Model::create();
  std::vector<qf::zero::Uuid> keys(40);
  for (std::size_t i = 0; i < keys.size(); ++i)
    keys[i] = fixedUuid("key" + std::to_string(i));
  // Compares the index with a plain scan for every key. A null lookup counts as no holders. The
  // sizes catch entries that are missing or left over, and the look at each hit catches elements
  // filed under a key they no longer hold. An ASSERT that fails leaves this lambda only, so the
  // caller goes on.
  auto check = [&](char const* when) {
    for (qf::zero::Uuid const& key : keys) {
      std::size_t scanned = 0;
      for (qf::zero::ModelElementImpl* e : v->extent(view::ViewElement::metaClass()))
        scanned += static_cast<view::ViewElementImpl*>(e)->getSyntaxElement() == key;
      auto const* hits = v->indexLookup(*view::ViewElementImpl::p_syntaxElement, Value(key));
      ASSERT_EQ(hits ? hits->size() : 0u, scanned) << when;
      if (hits) {
        for (qf::zero::ModelElementImpl* e : *hits)
          ASSERT_TRUE(static_cast<view::ViewElementImpl*>(e)->getSyntaxElement() == key) << when;
      }
    }
  };
  std::vector<view::ViewElement> live;
  for (int round = 0; round < 30; ++round) {
    Transaction t = v->beginTransaction();
    for (int i = 0; i < 50; ++i) {
      view::ViewElement e = view::ViewElement::create(v);
      // Fifty new elements over forty keys make ten keys shared in each round; in round 0,
      // elements 0 and 40 both get key 0. The offset of seven per round moves the shared keys
      // along.
      e->setSyntaxElement(keys[static_cast<std::size_t>(round * 7 + i) % keys.size()]);
      live.push_back(e);
    }
    // Every third element is given a key that depends on the round, so entries made in earlier
    // rounds move; in round 1, live[3] gets key 4.
    for (std::size_t i = 0; i < live.size(); i += 3)
      live[i]->setSyntaxElement(keys[(i + static_cast<std::size_t>(round)) % keys.size()]);
    // Goes backwards because erase shifts the elements behind i, and those have already been
    // visited. Destroyed elements must leave the list, since later rounds write to what is in it.
    // In round 0 this takes 13 of the 50.
    for (std::size_t i = live.size(); i-- > 0;)
      if ((i + static_cast<std::size_t>(round)) % 4 == 0) {
        live[i]->destroy();
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      }
    t.commit();
    check("after a round");
  }
  Transaction t = v->beginTransaction();
  // With no key set, the scan counts zero for each key, so an entry left behind in the index would
  // show. The roll-back must then file all the entries again.
  for (view::ViewElement const& e : live)
    e->setSyntaxElement(boost::none);
  check("with every key cleared");
  t.rollBack();
  check("after the roll-back");
}

/// Many uuid keys, some shared, with keys taken away in a scattered order (so that entries
/// behind a freed slot must move back) and a roll-back that puts them all back: every key
/// finds exactly the elements that hold it, at each step.
TEST(MetamodelQueries, UuidIndexFollowsManyKeysAddedAndTakenAway) {
  namespace view = sequencediagram::lang::view;
  Model v = Model::create();
  constexpr int kKeys = 3000;
  std::vector<Uuid> keys;
  for (int i = 0; i < kKeys; ++i)
    keys.push_back(fixedUuid("key " + std::to_string(i)));
  std::vector<view::ViewElement> twins;
  // Asks through a Query and not through indexLookup, so a key without holders simply counts as
  // zero.
  auto const holders = [&](Uuid const& key) {
    return Query<view::ViewElement>(v)
        .where(*view::ViewElementImpl::p_syntaxElement, Value(key))
        .all()
        .size();
  };
  // Returns an AssertionResult so that a mismatch is reported once with its key, instead of up to
  // 3000 times.
  auto const expectHolders = [&](std::vector<std::size_t> const& expected) {
    for (int i = 0; i < kKeys; ++i)
      if (holders(keys[static_cast<std::size_t>(i)]) != expected[static_cast<std::size_t>(i)])
        return ::testing::AssertionFailure() << "key " << i;
    return ::testing::AssertionSuccess();
  };
  std::vector<std::size_t> expected(kKeys, 0);
  {
    Transaction t = v->beginTransaction();
    // Makes 4000 elements for 3000 keys. Element 3000 gets key 0 again, so the first thousand keys
    // have two holders and the rest have one.
    for (int i = 0; i < kKeys + kKeys / 3; ++i) {
      twins.push_back(view::ViewElement::create(v));
      std::size_t const k = static_cast<std::size_t>(i % kKeys);
      twins.back()->setSyntaxElement(keys[k]);
      ++expected[k];
    }
    t.commit();
  }
  EXPECT_TRUE(expectHolders(expected));
  std::vector<std::size_t> const full = expected;
  Transaction t = v->beginTransaction();
  // The step is 1 or 2, so i runs 0, 1, 3, 4, 6, 7 and skips each index that leaves 2 when divided
  // by 3. No element is visited twice, which keeps the unsigned counts from going below zero.
  // Elements sharing a key lie 3000 apart, a multiple of 3, so they are taken or skipped together:
  // key 0 loses both holders and key 2 keeps both.
  for (std::size_t i = 0; i < twins.size(); i += 1 + i % 3) {
    std::size_t const k = static_cast<std::size_t>(i % kKeys);
    // Even elements have their key cleared and odd ones are destroyed, so both ways of leaving the
    // index are mixed in one transaction.
    if (i % 2 == 0)
      twins[i]->setSyntaxElement(boost::none);
    else
      twins[i]->destroy();
    --expected[k];
  }
  EXPECT_TRUE(expectHolders(expected));
  EXPECT_EQ(t.rollBack(), 1);
  // Compared with the copy made before the removals, since expected has been counted down by now.
  EXPECT_TRUE(expectHolders(full));
}

} // namespace
} // namespace qftest
