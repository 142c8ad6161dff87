// Transactions: commit, roll-back, nesting, the three result codes, closing out of order,
// writes outside a transaction, and the round trip (edit, roll back, compare; redo, compare)
// over a table of edits.
#include "TestModel.hpp"

#include <qf/zero/FaultInjection.hpp>
#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qftest {
namespace {

using qf::zero::Transaction;

// Every test gets its own World, whose contents are already committed, so a test starts with no
// open transaction and can compare dumps with that state.
class TransactionTest : public ::testing::Test {
protected:
  World w;
  Meta const& m = mm();
};

TEST_F(TransactionTest, CommitKeepsTheChangesAndClosesTheTransaction) {
  Transaction t = w.model->beginTransaction();
  EXPECT_TRUE(t.isOpen());
  EXPECT_TRUE(w.model->hasOpenTransaction());
  setText(w.a, m.name, u"renamed");
  Node fresh = make(w.model, u"fresh");
  EXPECT_EQ(t.commit(), 0);
  EXPECT_FALSE(t.isOpen());
  EXPECT_FALSE(w.model->hasOpenTransaction());
  EXPECT_EQ(nameOf(w.a.get()), "renamed");
  EXPECT_TRUE(fresh);
  // Closing it again has nothing to do, and the changes stay.
  EXPECT_EQ(t.commit(), 1);
  // commit answers 1 and rollBack 0 when there is nothing left to close. A roll-back after a
  // commit does not undo it.
  EXPECT_EQ(t.rollBack(), 0);
  EXPECT_EQ(nameOf(w.a.get()), "renamed");
  EXPECT_TRUE(fresh);
  EXPECT_TRUE(consistent(w.model));
}

TEST_F(TransactionTest, WritesOutsideATransactionAreRefused) {
  std::string const before = dump(w.model);
  // The writes are kept as callables so that raises can run them one at a time. They cover the
  // different entry points, since a path that skipped the check would change the model without any
  // record to undo it.
  std::vector<std::pair<char const*, std::function<void()>>> const writes = {
      {"attribute", [&] { setText(w.a, m.name, u"z"); }},
      {"typed attribute",
       [&] {
         // The way typed setters write: the current value and the new one are handed over
         // directly, without the reflective setValue.
         qf::zero::detail::writableModel(*w.a).setAttribute(*w.a.get(), *m.name, w.a->name,
                                                            std::u16string(u"z"));
       }},
      {"reference", [&] { setRef(w.a, m.target, w.c); }},
      {"opposite reference", [&] { setRef(w.c, m.next, w.a); }},
      {"list insert", [&] { insert(w.root, m.children, w.lone); }},
      {"list erase", [&] { erase(w.root, m.children, w.a); }},
      {"map insert", [&] { mapInsert(w.lone, m.items, w.m1); }},
      {"creation", [&] { create<Node>(w.model); }},
      {"destruction", [&] { destroy(w.a); }},
  };
  for (auto const& [what, write] : writes) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(raises(kMessages, "NoActiveTransaction", write));
  }
  // Compared once after all the attempts, so a refused write that had changed something before
  // raising would show here.
  EXPECT_EQ(dump(w.model), before);
}

TEST_F(TransactionTest, ATransactionOfOneModelDoesNotOpenAnother) {
  Model second = Model::create();
  Node there;
  {
    Transaction t = second->beginTransaction();
    there = make(second, u"there");
    t.commit();
  }
  // An open transaction on this model gives no right to write to the other; both a write to an
  // existing element and a creation there must be refused.
  Transaction t = w.model->beginTransaction();
  EXPECT_TRUE(raises(kMessages, "NoActiveTransaction", [&] { setText(there, m.name, u"z"); }));
  EXPECT_TRUE(raises(kMessages, "NoActiveTransaction", [&] { create<Node>(second); }));
}

TEST_F(TransactionTest, ChildCommitFoldsIntoTheParent) {
  std::string const before = dump(w.model);
  Transaction parent = w.model->beginTransaction();
  setText(w.a, m.name, u"in parent");
  Transaction child = w.model->beginTransaction();
  setText(w.b, m.name, u"in child");
  Node made = make(w.model, u"made in child");
  EXPECT_EQ(child.commit(), 0);
  EXPECT_TRUE(parent.isOpen());
  EXPECT_EQ(nameOf(w.b.get()), "in child");
  // The parent's roll-back undoes what the child committed into it.
  EXPECT_EQ(parent.rollBack(), 1);
  EXPECT_EQ(dump(w.model), before);
  EXPECT_FALSE(made);
}

TEST_F(TransactionTest, ChildRollBackUndoesOnlyItsOwnChanges) {
  Transaction parent = w.model->beginTransaction();
  setText(w.a, m.name, u"before child");
  // Taken with the parent's rename already in place, so the comparison shows that the child's
  // roll-back stops at the child's beginning and not at the parent's.
  std::string const atChildStart = dump(w.model);
  {
    Transaction child = w.model->beginTransaction();
    setText(w.a, m.name, u"child");
    // The move, the destruction and the rename all touch root's children, so undoing them has to
    // restore both membership and order: a, b, c again.
    insert(w.root, m.children, w.lone, 0);
    destroy(w.b);
    make(w.model, u"child made");
    EXPECT_EQ(child.rollBack(), 1);
  }
  EXPECT_EQ(dump(w.model), atChildStart);
  EXPECT_TRUE(parent.isOpen());
  setText(w.c, m.name, u"after child");
  EXPECT_EQ(parent.commit(), 0);
  EXPECT_EQ(nameOf(w.a.get()), "before child");
  EXPECT_EQ(nameOf(w.c.get()), "after child");
  EXPECT_EQ(names(w.root, m.children), "before child,b,after child");
  EXPECT_TRUE(consistent(w.model));
}

TEST_F(TransactionTest, DestroyedUncommittedRollsBackIncludingDestructions) {
  std::string const before = dump(w.model);
  {
    Transaction t = w.model->beginTransaction();
    destroy(w.root);
    setText(w.lone, m.name, u"gone soon");
    // a is contained in root and is destroyed with it. The same handle tests true again after the
    // roll-back, so existing handles to an element stay usable.
    EXPECT_FALSE(w.a);
  }
  EXPECT_FALSE(w.model->hasOpenTransaction());
  EXPECT_TRUE(w.a);
  EXPECT_EQ(dump(w.model), before);
}

TEST_F(TransactionTest, CopiesShareOneTransactionAndTheLastCopyRollsBack) {
  std::string const before = dump(w.model);
  // An empty handle behaves like a closed transaction: commit gives 1 and rollBack gives 0.
  Transaction outer;
  EXPECT_FALSE(outer);
  EXPECT_EQ(outer.commit(), 1);
  EXPECT_EQ(outer.rollBack(), 0);
  {
    Transaction t = w.model->beginTransaction(true);
    // The copy refers to the same transaction, so the end of t's scope does not roll back as it
    // would for a single handle.
    outer = t;
    EXPECT_TRUE(outer.isCommand());
    setText(w.a, m.name, u"kept while a copy lives");
  }
  EXPECT_TRUE(outer.isOpen());
  EXPECT_EQ(nameOf(w.a.get()), "kept while a copy lives");
  // Replacing the last handle with an empty one drops the transaction uncommitted, and that undoes
  // the rename.
  outer = Transaction();
  EXPECT_EQ(dump(w.model), before);
  // Without the argument the command flag is off. The temporary handle dies at the end of the
  // statement, so the transaction does not stay open.
  EXPECT_FALSE(w.model->beginTransaction().isCommand());
}

TEST_F(TransactionTest, CommitOfAParentWithAnOpenChildWaitsForTheChild) {
  Transaction parent = w.model->beginTransaction();
  setText(w.a, m.name, u"parent");
  Transaction child = w.model->beginTransaction();
  setText(w.b, m.name, u"child");
  // 0 means the commit was accepted, not that it is finished: it stays pending while the child is
  // open. From here on the parent counts as closed, so a second commit gives 1.
  EXPECT_EQ(parent.commit(), 0);
  EXPECT_FALSE(parent.isOpen()) << "pending: it takes no more writes";
  EXPECT_EQ(parent.commit(), 1);
  EXPECT_EQ(parent.rollBack(), 0) << "a pending commit is not undone";
  EXPECT_TRUE(child.isOpen());
  // Writes still go to the child, which can still be rolled back alone; then the parent's
  // commit completes.
  setText(w.c, m.name, u"child too");
  // Undoes the writes to b and c but not the parent's to a. Closing the last open child also
  // completes the pending commit, so no transaction is left open.
  EXPECT_EQ(child.rollBack(), 1);
  EXPECT_FALSE(w.model->hasOpenTransaction());
  EXPECT_EQ(nameOf(w.b.get()), "b");
  EXPECT_EQ(nameOf(w.c.get()), "c");
  EXPECT_EQ(nameOf(w.a.get()), "parent");
  EXPECT_TRUE(consistent(w.model));
}

TEST_F(TransactionTest, PendingCommitsCompleteInWhicheverOrderTheTransactionsClose) {
  // Three transactions begun one inside the other, committed in every order: each one's
  // change is kept, and the handles may be gone before the commit completes.
  std::vector<std::vector<int>> const orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2},
                                                {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
  for (std::vector<int> const& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    World world;
    Node* const nodes[] = {&world.a, &world.b, &world.c};
    // Optionals let the loop below destroy the handles in any order it likes, which a vector of
    // plain handles would not express as directly.
    std::vector<std::optional<Transaction>> open(3);
    for (int i = 0; i < 3; ++i) {
      open[i] = world.model->beginTransaction();
      // Each transaction writes to its own element, so a lost commit can be told by the name that
      // is missing: the outermost writes "set 0" to a, the innermost "set 2" to c.
      setText(*nodes[i], m.name, u"set " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    }
    for (int i : order) {
      EXPECT_EQ(open[i]->commit(), 0);
      // For the order 0, 1, 2 the first two commits are still pending here. Losing their handles
      // must not roll them back; the innermost commit then completes all three.
      open[i].reset();
    }
    EXPECT_FALSE(world.model->hasOpenTransaction());
    EXPECT_EQ(nameOf(world.a.get()), "set 0");
    EXPECT_EQ(nameOf(world.b.get()), "set 1");
    EXPECT_EQ(nameOf(world.c.get()), "set 2");
    EXPECT_TRUE(consistent(world.model));
  }
}

TEST_F(TransactionTest, RollBackOfAParentClosesItsOpenChildrenFirst) {
  std::string const before = dump(w.model);
  Transaction parent = w.model->beginTransaction();
  setText(w.a, m.name, u"parent");
  Transaction child = w.model->beginTransaction();
  setText(w.b, m.name, u"child");
  Transaction grandchild = w.model->beginTransaction();
  destroy(w.c);
  // One call closes three transactions, innermost first, so that c's destruction is undone before
  // the older changes below it.
  EXPECT_EQ(parent.rollBack(), 1);
  for (Transaction* t : {&parent, &child, &grandchild}) {
    EXPECT_FALSE(t->isOpen());
    // 2 tells the holder that the changes are gone, unlike 1, which is the answer after a commit.
    // A child learns this way that its parent rolled it back.
    EXPECT_EQ(t->commit(), 2) << "rolled back: nothing of it is kept";
    EXPECT_EQ(t->rollBack(), 0);
  }
  EXPECT_FALSE(w.model->hasOpenTransaction());
  EXPECT_EQ(dump(w.model), before);
}

TEST_F(TransactionTest, AWriteScopeSendsWritesToItsTransactionPastNewerOnes) {
  Transaction outer = w.model->beginTransaction();
  Transaction inner = w.model->beginTransaction();
  {
    // Without the scope these writes would go to inner, the newest transaction, and be lost when
    // it rolls back.
    qf::zero::WriteScope scope(outer);
    setText(w.a, m.name, u"outer's");
    {
      // A transaction begun inside the scope takes the writes again.
      Transaction nested = w.model->beginTransaction();
      setText(w.b, m.name, u"nested's");
      nested.rollBack();
    }
    setText(w.c, m.name, u"outer's too");
  }
  // The scope has ended, so inner receives writes again and this one is undone by its roll-back.
  setText(w.lone, m.name, u"inner's");
  EXPECT_EQ(inner.rollBack(), 1);
  EXPECT_EQ(nameOf(w.a.get()), "outer's");
  EXPECT_EQ(nameOf(w.b.get()), "b");
  EXPECT_EQ(nameOf(w.c.get()), "outer's too");
  EXPECT_EQ(nameOf(w.lone.get()), "lone");
  EXPECT_EQ(outer.commit(), 0);
  // A scope on a closed transaction refuses the writes.
  qf::zero::WriteScope closed(outer);
  Transaction later = w.model->beginTransaction();
  (void)later;
  // A transaction begun inside a scope takes the writes while it is open, so it has to be closed
  // before the scope's refusal can be seen.
  later.rollBack();
  EXPECT_TRUE(raises(kMessages, "NoActiveTransaction", [&] { setText(w.a, m.name, u"z"); }));
}

TEST_F(TransactionTest, ARollBackKeepsLaterIndependentWritesOfTheTransactionsBelow) {
  std::string const before = dump(w.model);
  Transaction outer = w.model->beginTransaction();
  Transaction inner = w.model->beginTransaction();
  setText(w.a, m.name, u"inner first");
  Node made = make(w.model, u"made by inner");
  insert(w.root, m.children, w.lone, 0);
  {
    // Records of both transactions now interleave on the same elements. When inner rolls back,
    // each of outer's writes is kept or dropped by whether it still makes sense without inner's
    // changes.
    qf::zero::WriteScope scope(outer);
    setText(w.a, m.name, u"outer over inner");      // overwrites an undone write: kept
    setText(w.b, m.name, u"outer alone");           // independent: kept
    setText(made, m.name, u"on inner's element");   // depends on the undone creation
    setText(w.lone, m.name, u"on a moved element"); // depends on the undone move
  }
  // The name of a goes "inner first", "outer over inner", "inner again". Undoing inner has to land
  // on the middle one, not on the name from before both.
  setText(w.a, m.name, u"inner again");
  EXPECT_EQ(inner.rollBack(), 1);
  EXPECT_FALSE(made);
  EXPECT_EQ(nameOf(w.a.get()), "outer over inner");
  EXPECT_EQ(nameOf(w.b.get()), "outer alone");
  EXPECT_EQ(nameOf(w.lone.get()), "lone");
  EXPECT_EQ(names(w.root, m.children), "outer over inner,outer alone,c") << "the move is undone";
  EXPECT_TRUE(consistent(w.model));
  // What the outer transaction kept still rolls back to the model before both.
  EXPECT_EQ(outer.rollBack(), 1);
  EXPECT_EQ(dump(w.model), before);
}

TEST_F(TransactionTest, AChildCommittedIntoAParentThatWroteMeanwhileRollsBackInTimeOrder) {
  std::string const before = dump(w.model);
  Transaction outer = w.model->beginTransaction();
  Transaction inner = w.model->beginTransaction();
  setText(w.a, m.name, u"inner");
  {
    qf::zero::WriteScope scope(outer);
    setText(w.a, m.name, u"outer after inner");
  }
  // Puts a record of inner after one of outer, so merging the two means interleaving them by time.
  setText(w.b, m.name, u"inner after outer");
  EXPECT_EQ(inner.commit(), 0);
  EXPECT_EQ(nameOf(w.a.get()), "outer after inner");
  // Undoing runs from newest to oldest: a goes from "outer after inner" to "inner" and then to
  // "a". If the child's records were simply placed after the parent's, a would be set to "a" first
  // and then to "inner", and the dump would differ.
  EXPECT_EQ(outer.rollBack(), 1);
  EXPECT_EQ(dump(w.model), before);
}

// Writes into an element that the same transaction created leave no records of their own
// (undoing the creation discards the element), so a roll-back of any other transaction that
// wrote into it must still give back exactly what that transaction found.
TEST_F(TransactionTest, WritesIntoANewElementUndoWithTheTransactionThatMadeThem) {
  std::string const before = dump(w.model);
  Transaction parent = w.model->beginTransaction();
  Node made = make(w.model, u"by parent");
  setText(made, m.tag, u"t9");
  setRef(made, m.target, w.a);
  // b and a existed before, so their ends of the reference do need records although made's own end
  // does not.
  setRef(made, m.next, w.b); // takes b's other end from a
  insert(made, m.children, w.c);
  // Holds state that has no records of its own, which is exactly what the child's roll-back must
  // give back.
  std::string const atChild = dump(w.model);
  {
    Transaction child = w.model->beginTransaction();
    setText(made, m.name, u"by child");
    // The tag is indexed, so the roll-back must restore the index entry for "t9" along with the
    // text; the dump compares both.
    setText(made, m.tag, u"t8");
    setRef(made, m.target, w.x);
    insert(made, m.children, w.lone, 0);
    EXPECT_EQ(child.rollBack(), 1);
  }
  EXPECT_EQ(dump(w.model), atChild);
  {
    // What a committed child created is the parent's: the parent's later writes into it
    // roll back with it.
    Transaction child = w.model->beginTransaction();
    Node inner = make(w.model, u"by child");
    insert(made, m.children, inner);
    EXPECT_EQ(child.commit(), 0);
    // Ownership of inner passed to the parent with the child's commit, so these writes count as
    // writes into the parent's own new element.
    setText(inner, m.tag, u"t7");
    insert(inner, m.children, w.a);
  }
  {
    // A transaction below writes through its scope into an element of the one above.
    Transaction inner = w.model->beginTransaction();
    Node theirs = make(w.model, u"theirs");
    insert(w.root, m.children, theirs, 0);
    {
      qf::zero::WriteScope scope(parent);
      // Depends on an element that inner's roll-back discards, so it disappears with it, while the
      // rename of b in the same scope is independent and stays.
      setText(theirs, m.tag, u"t6");
      setText(w.b, m.name, u"kept");
    }
    setText(theirs, m.name, u"renamed");
    EXPECT_EQ(inner.rollBack(), 1);
    EXPECT_FALSE(theirs);
    EXPECT_EQ(nameOf(w.b.get()), "kept");
    EXPECT_TRUE(consistent(w.model));
  }
  EXPECT_EQ(parent.rollBack(), 1);
  EXPECT_EQ(dump(w.model), before);
}

// A record keeps the old value inline when it is small (numbers, uuids, texts of up to seven
// code units) and boxed otherwise; a roll-back gives back each exactly.
TEST_F(TransactionTest, RollBackGivesBackEveryFormOfOldValue) {
  // before is committed first and after is then written over it, so before is the old value that
  // the record has to carry.
  struct Row {
    char const* what;
    qf::zero::meta::Property const* property;
    Value before, after;
  };
  // The texts of seven and eight units lie on both sides of the inline limit. The last two rows go
  // from a key to none and from none to a key.
  std::vector<Row> const rows = {
      {"empty text", m.name, Value(std::u16string()), Value(std::u16string(u"longer than seven"))},
      {"text of seven", m.name, Value(std::u16string(u"seven77")), Value(std::u16string(u"x"))},
      {"text of eight", m.name, Value(std::u16string(u"eight888")), Value(std::u16string(u"x"))},
      {"set", m.styles, Value(qf::zero::StringSet{u"s1", u"a style name"}), Value(qf::zero::StringSet{})},
      {"number", m.weight, Value(std::int32_t{-3}), Value(std::int32_t{4})},
      {"uuid", m.key, Value(fixedUuid("K9")), Value()},
      {"absent", m.key, Value(), Value(fixedUuid("K9"))},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    // Commits the starting value for each row, so a row does not depend on what the previous one
    // left in lone.
    Transaction first = w.model->beginTransaction();
    set(w.lone, row.property, row.before);
    first.commit();
    Transaction t = w.model->beginTransaction();
    set(w.lone, row.property, row.after);
    EXPECT_EQ(t.rollBack(), 1);
    EXPECT_TRUE(qf::zero::sameValue(row.property->getValue(*w.lone.get()), row.before));
  }
  EXPECT_TRUE(consistent(w.model));
}

TEST_F(TransactionTest, AWriteThatLeavesTheValueRecordsNothing) {
  Transaction t = w.model->beginTransaction();
  // A fault armed for the next change point fires on any recorded write or creation.
  qf::zero::testing::ScopedFault fault(1);
  // Every write here repeats what World already set up: a's name, b's target, the a and b pair,
  // root's slot, bag and items, and lone's style.
  setText(w.a, m.name, u"a");
  setRef(w.b, m.target, w.c);
  setRef(w.a, m.next, w.b);
  setRef(w.root, m.slot, w.s);
  insert(w.root, m.bag, w.x);
  // Position 1 is where b already stands in [a b c], so even an insert with an explicit position
  // changes nothing.
  insert(w.root, m.children, w.b, 1);
  mapInsert(w.root, m.items, w.m1);
  qf::zero::detail::writableModel(*w.a).setAttribute(*w.a.get(), *m.name, w.a->name, std::u16string(u"a"));
  set(w.lone, m.styles, Value(qf::zero::StringSet{u"s1"}));
  EXPECT_FALSE(qf::zero::testing::faultFired());
}

TEST_F(TransactionTest, CreationRefusesADuplicateUuidAndAnAbstractClass) {
  Transaction t = w.model->beginTransaction();
  // Reuses the uuid of a living element. The creation must be refused rather than replace a or
  // leave two elements with one uuid.
  EXPECT_TRUE(raises(kMessages, "DuplicateUuid", [&] { create<Node>(w.model, w.a.getUuid()); }));
  EXPECT_TRUE(raises(kMessages, "CannotInstantiateAbstractClass",
                     [&] { mm().abstractNode->instantiate(w.model, {}); }));
  EXPECT_TRUE(raises(kMessages, "CannotInstantiateAbstractClass",
                     [&] { ModelElement::metaClass().instantiate(w.model, {}); }));
  EXPECT_TRUE(raises(kQuery, "NoModel", [&] { mm().node->instantiate(Model(), {}); }));
  // A uuid freed by a roll-back can be used again.
  Node again;
  {
    Transaction inner = w.model->beginTransaction();
    destroy(w.lone);
    again = create<Node>(w.model, fixedUuid("lone-2"));
    // Undoes a destruction and a creation together: the new element's uuid becomes free again, and
    // its handle tests false.
    inner.rollBack();
  }
  EXPECT_FALSE(again);
  EXPECT_TRUE(create<Node>(w.model, fixedUuid("lone-2")));
}

TEST_F(TransactionTest, TopLevelElementsStayInCreationOrder) {
  // Names Nodes by their name and anything else as "other", since World's element of the unrelated
  // class has no Node name.
  auto order = [&] {
    std::string out;
    for (ModelElement const& e : w.model->getTopLevelElements())
      out += (out.empty() ? "" : ",") + (e->isKindOf(*m.node) ? nameOf(e.get()) : "other");
    return out;
  };
  EXPECT_EQ(order(), "root,lone,sub,other");
  Transaction t = w.model->beginTransaction();
  // Taking a out of its container makes it top-level. It appears ahead of sub and not at the end,
  // because its place follows its creation and not the time of the move.
  erase(w.root, m.children, w.a);
  insert(w.root, m.children, w.lone);
  EXPECT_EQ(order(), "root,a,sub,other");
  // Destroys b, c and lone, which are root's children by now. a survives because it was taken out
  // before.
  destroy(w.root);
  erase(w.a, m.children, w.lone);
  EXPECT_EQ(order(), "a,sub,other");
  // root and lone return to their old places rather than being appended at the end.
  t.rollBack();
  EXPECT_EQ(order(), "root,lone,sub,other");
}

// ---- the round trip over a table of edits ---------------------------------------------------

struct Edit {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  char const* name;
  // Runs twice on the same World, before and after a roll-back, so it must give the same result
  // both times: no random uuids for new elements.
  std::function<void(World&)> run;
};

// Lets a failure message print the edit's name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, Edit const& e) { return out << e.name; }

class RoundTrip : public ::testing::TestWithParam<Edit> {};

// Snapshot, edit, roll back, compare; then the same edit again, committed, must give the same
// model as the first time (uuids of new elements are fixed so both runs agree).
TEST_P(RoundTrip, RollBackRestoresAndRedoGivesTheSameModel) {
  World w;
  std::string const before = dump(w.model);
  std::string afterEdit;
  {
    Transaction t = w.model->beginTransaction();
    GetParam().run(w);
    afterEdit = dump(w.model);
    // Without this check an edit that does nothing would pass the roll-back comparison trivially.
    EXPECT_NE(afterEdit, before) << "the edit changed nothing";
    EXPECT_EQ(afterEdit.find("BROKEN"), std::string::npos) << afterEdit;
    EXPECT_EQ(t.rollBack(), 1);
  }
  EXPECT_EQ(dump(w.model), before);
  Transaction redo = w.model->beginTransaction();
  // Works on the model that the roll-back restored, so leftovers the dump does not show, such as a
  // uuid that was never freed, can still make the second run fail.
  GetParam().run(w);
  EXPECT_EQ(redo.commit(), 0);
  EXPECT_EQ(dump(w.model), afterEdit);
}

// Called inside the lambdas when an edit runs, since the table stands outside any fixture and has
// no m to use.
Meta const& M() { return mm(); }

std::vector<Edit> const edits = {
    {"rename", [](World& w) { setText(w.a, M().name, u"renamed"); }},
    {"retag_indexed_attribute", [](World& w) { setText(w.a, M().tag, u"t2"); }},
    {"clear_optional_key",
     [](World& w) {
       set(w.lone, M().key, Value());
       set(w.lone, M().key, Value(fixedUuid("k")));
     }},
    {"add_style",
     [](World& w) {
       set(w.lone, M().styles, Value(qf::zero::StringSet{u"s1", u"s2"}));
     }},
    {"point_plain_reference_elsewhere", [](World& w) { setRef(w.b, M().target, w.a); }},
    {"clear_plain_reference", [](World& w) { setRef(w.x, M().target, ModelElement()); }},
    {"opposite_reference_steals_its_end", [](World& w) { setRef(w.c, M().next, w.b); }},
    {"clear_opposite_reference", [](World& w) { setRef(w.b, M().previous, ModelElement()); }},
    {"reorder_ordered_list",
     [](World& w) {
       // Moves within the same list. Position 5 lies past the end of three elements and has to be
       // accepted, not refused.
       insert(w.root, M().children, w.c, 0);
       insert(w.root, M().children, w.a, 5);
     }},
    {"erase_from_ordered_list", [](World& w) { erase(w.root, M().children, w.b); }},
    {"add_to_unordered_bag", [](World& w) { insert(w.root, M().bag, w.lone); }},
    {"move_between_containers",
     [](World& w) {
       // Inserting into a new container removes from the old one: c leaves root's children and x
       // leaves root's bag, so undoing has to restore both sides.
       insert(w.a, M().children, w.c);
       insert(w.a, M().bag, w.x);
     }},
    {"replace_single_containment", [](World& w) { setRef(w.root, M().slot, w.lone); }},
    {"move_map_item_to_a_list", [](World& w) { insert(w.lone, M().children, w.m1); }},
    {"map_erase_and_insert",
     [](World& w) {
       erase(w.root, M().items, w.m2);
       set(w.lone, M().key, Value(fixedUuid("K3")));
       mapInsert(w.root, M().items, w.lone);
     }},
    {"rekey_map_item", [](World& w) { set(w.m2, M().key, Value(fixedUuid("K7"))); }},
    {"create_and_link",
     [](World& w) {
       Node n = make(w.model, u"new", fixedUuid("new"));
       Leaf l = make<Leaf>(w.model, u"new leaf", fixedUuid("new leaf"));
       // Goes between a and b, so the redo has to reproduce the position as well as the
       // membership.
       insert(w.root, M().children, n, 1);
       insert(n, M().children, l);
       setRef(l, M().target, w.a);
       setRef(n, M().next, w.c);
       setText(l, M().tag, u"t1");
     }},
    {"fill_a_new_element_with_existing_ones",
     [](World& w) {
       Node n = make(w.model, u"new", fixedUuid("new"));
       insert(w.root, M().children, n, 0);
       setText(n, M().tag, u"t3");
       insert(n, M().children, w.c);
       insert(n, M().bag, w.x);
       setRef(n, M().slot, w.s);
       mapInsert(n, M().items, w.m1);
       setRef(n, M().next, w.b);
       setRef(n, M().target, w.a);
       setRef(w.y, M().target, n);
       // Moves n once more after it has been filled, so the existing elements it took over travel
       // with it. The roll-back must send each back to its own former place.
       insert(w.lone, M().children, n);
     }},
    {"rekey_a_new_map_item",
     [](World& w) {
       Node k = make(w.model, u"new item", fixedUuid("new item"));
       set(k, M().key, Value(fixedUuid("K5")));
       // From here the key is also the map's key, so the later change to K6 has to move the entry
       // as well.
       mapInsert(w.root, M().items, k);
       set(k, M().key, Value(fixedUuid("K6")));
       // K1 already belongs to m1 in the same map, and an item of the map cannot be without a key.
       // Both refusals have to leave k under K6, or the dump would show an index or container out
       // of step.
       EXPECT_TRUE(
           raises(kMessages, "UniquenessConstraint", [&] { set(k, M().key, Value(fixedUuid("K1"))); }));
       EXPECT_TRUE(raises(kMessages, "InvalidValue", [&] { set(k, M().key, Value()); }));
     }},
    {"destroy_subtree", [](World& w) { destroy(w.root); }},
    {"destroy_referenced_elements",
     [](World& w) {
       // c contains leaf and is the target of b and x. Those references have to be cleared, as the
       // dump marks a reference to a dead element as broken.
       destroy(w.c);
       destroy(w.a);
     }},
    {"create_then_destroy",
     [](World& w) {
       Node n = make(w.model, u"short-lived", fixedUuid("short"));
       insert(w.root, M().children, n);
       // Points an existing element at one that is about to be destroyed, so x must not be left
       // with a reference to it.
       setRef(w.x, M().target, n);
       destroy(n);
       setText(w.lone, M().name, u"survivor");
     }},
    {"nested_child_commit_and_child_roll_back",
     [](World& w) {
       Transaction kept = w.model->beginTransaction();
       setText(w.a, M().name, u"kept");
       destroy(w.y);
       kept.commit();
       // Opened after the first child has committed, so its roll-back must undo the loss of root
       // but keep the rename of a and the destruction of y. The surrounding roll-back then undoes
       // those two as well.
       Transaction dropped = w.model->beginTransaction();
       destroy(w.root);
       dropped.rollBack();
     }},
};

INSTANTIATE_TEST_SUITE_P(Edits, RoundTrip, ::testing::ValuesIn(edits),
                         [](::testing::TestParamInfo<Edit> const& row) {
                           // Names each instance after its edit instead of its index, so adding a
                           // row does not rename the others.
                           return std::string(row.param.name);
                         });

} // namespace
} // namespace qftest
