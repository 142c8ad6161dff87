// The hand-written operations of the metamodel: the fragment chain of an operand
// (setNext, unlink, parent bookkeeping), the operand set-up, and the chain of view
// lifelines (setNext, setPrevious, detach).
#include <qf/zero/Model.hpp>
#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <fl/i18n/Utf.hpp>
#include <foundation/core/except/IException.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using qf::zero::Model;
using qf::zero::Transaction;

/// The names along a chain from `first`, following next and checking that every link's
/// previous points back; "!" marks a broken back link, "..." a chain that does not end.
template <class H> std::string walk(H first) {
  std::string out;
  // An empty handle is also what getPrevious must give for the first link, so a chain entered in
  // its middle is marked as broken.
  H before;
  for (int steps = 0; first; ++steps) {
    // A chain that loops back on itself would never yield an empty handle; after 100 names the
    // walk gives up, and the test fails on the text instead of hanging.
    if (steps == 100)
      return out + " ...";
    if (first->getPrevious() != before)
      out += "!";
    // The mark for a broken back link is already in the text here, so it sticks to the name
    // before: if the second link points back wrongly, the result is "head! a tail".
    out += (out.empty() ? "" : " ") + fl::i18n::to_utf8(first->getName());
    before = first;
    first = first->getNext();
  }
  return out;
}

// Two operands, each with its own head and tail, so that a test can move fragments between chains.
// Every test starts inside the open transaction `t`, and `names` lets it compare parents as text.
class FragmentChain : public ::testing::Test {
protected:
  FragmentChain() {
    op = newOperand(u"op");
    other = newOperand(u"other");
  }
  syntax::Operand newOperand(std::u16string const& name) {
    syntax::Operand o = syntax::Operand::create(model);
    // The head and tail exist only after the set-up, so it has to come before they are named.
    o->setUp();
    o->getHeadFragment()->setName(u"head");
    o->getTailFragment()->setName(u"tail");
    names[o.get()] = fl::i18n::to_utf8(name);
    return o;
  }
  // Fragment is abstract, so a concrete composite fragment is created and handed out through the
  // base handle. It starts outside any chain.
  syntax::Fragment fragment(std::u16string const& name) {
    syntax::SeqCompositeFragment f = syntax::SeqCompositeFragment::create(model);
    f->setName(name);
    return f;
  }
  // The handle type is spelled out because deduction would choose OperandHeadFragment, which
  // cannot hold the fragments that follow the head.
  std::string chain(syntax::Operand const& o) { return walk<syntax::Fragment>(o->getHeadFragment()); }
  std::string parentOf(syntax::Fragment const& f) {
    // Only operands made by newOperand are in the map; any other parent would give an empty text,
    // which is neither an operand's name nor "none".
    return f->hasParent() ? names[f->getParent().get()] : "none";
  }

  // The order of the members matters: the transaction is begun on the model, and the constructor
  // body needs both as well as the map. On destruction the handles go first, then the transaction,
  // then the model.
  Model model = Model::create();
  Transaction t = model->beginTransaction();
  std::map<qf::zero::ModelElementImpl*, std::string> names;
  syntax::Operand op, other;
};

TEST_F(FragmentChain, SetUpGivesHeadThenTailAndIsIdempotent) {
  syntax::OperandHeadFragment head = op->getHeadFragment();
  syntax::OperandTailFragment tail = op->getTailFragment();
  ASSERT_TRUE(head && tail);
  EXPECT_EQ(chain(op), "head tail");
  EXPECT_EQ(head->getParent(), op);
  EXPECT_EQ(tail->getParent(), op);
  EXPECT_EQ(head->getContainer(), op.get()) << "the operand contains its head and tail";
  EXPECT_FALSE(head->hasPrevious());
  EXPECT_FALSE(tail->hasNext());

  syntax::Fragment a = fragment(u"a");
  head->setNext(a);
  op->setUp();
  EXPECT_EQ(op->getHeadFragment(), head);
  EXPECT_EQ(op->getTailFragment(), tail);
  EXPECT_EQ(chain(op), "head a tail") << "a second set-up leaves the chain alone";
  // Two operands with a head and a tail each make six elements, and `a` is the seventh, so the
  // second set-up created nothing.
  EXPECT_EQ(model->size(), 7u);
}

// Each insertion goes directly behind the fragment it is called on, and what followed before moves
// one place on. The parent is never set by the test; it comes from the chain joined.
TEST_F(FragmentChain, SetNextOnTheHeadInTheMiddleAndBeforeTheTail) {
  syntax::Fragment a = fragment(u"a"), b = fragment(u"b"), c = fragment(u"c"), d = fragment(u"d");
  op->getHeadFragment()->setNext(a);
  EXPECT_EQ(chain(op), "head a tail");
  a->setNext(b); // last before the tail
  EXPECT_EQ(chain(op), "head a b tail");
  op->getHeadFragment()->setNext(c); // first
  EXPECT_EQ(chain(op), "head c a b tail");
  a->setNext(d); // middle
  EXPECT_EQ(chain(op), "head c a d b tail");
  for (syntax::Fragment const& f : {a, b, c, d})
    EXPECT_EQ(parentOf(f), "op");
}

// Inserting 1, 2 and 3 behind the head gives "1", then "2 1", then "3 2 1", since each newcomer
// pushes the earlier ones back.
TEST_F(FragmentChain, TheLastInsertedBehindOneFragmentIsFirst) {
  syntax::OperandHeadFragment head = op->getHeadFragment();
  for (char16_t const* n : {u"1", u"2", u"3"})
    head->setNext(fragment(n));
  EXPECT_EQ(chain(op), "head 3 2 1 tail");
}

TEST_F(FragmentChain, MovingAFragmentFromAnotherChainJoinsThatChain) {
  syntax::Fragment a = fragment(u"a"), b = fragment(u"b"), c = fragment(u"c"), x = fragment(u"x");
  other->getHeadFragment()->setNext(a);
  a->setNext(b);
  b->setNext(c);
  op->getHeadFragment()->setNext(x);
  // `b` still sits between `a` and `c` in the other chain. The call has to take it out there,
  // which joins `a` to `c`, before it goes behind `x` and gets the new parent. Only `b` moves; its
  // old follower `c` stays.
  x->setNext(b);
  EXPECT_EQ(chain(other), "head a c tail");
  EXPECT_EQ(chain(op), "head x b tail");
  EXPECT_EQ(parentOf(b), "op");
  EXPECT_EQ(parentOf(a), "other");
  // Within one chain: moving a later fragment forward.
  op->getHeadFragment()->setNext(b);
  EXPECT_EQ(chain(op), "head b x tail");
  // Setting the fragment that already follows changes nothing visible.
  b->setNext(x);
  EXPECT_EQ(chain(op), "head b x tail");
}

// Taking a fragment out and putting it behind itself would lose the rest of the chain, and an
// empty handle must not cut the chain off at `a`.
TEST_F(FragmentChain, SetNextOfItselfOrOfNothingChangesNothing) {
  syntax::Fragment a = fragment(u"a");
  op->getHeadFragment()->setNext(a);
  a->setNext(a);
  a->setNext(syntax::Fragment());
  EXPECT_EQ(chain(op), "head a tail");
}

TEST_F(FragmentChain, UnlinkJoinsTheNeighboursAndClearsTheParent) {
  syntax::Fragment a = fragment(u"a"), b = fragment(u"b"), c = fragment(u"c");
  op->getHeadFragment()->setNext(c);
  op->getHeadFragment()->setNext(b);
  op->getHeadFragment()->setNext(a);
  ASSERT_EQ(chain(op), "head a b c tail");
  b->unlink();
  EXPECT_EQ(chain(op), "head a c tail");
  EXPECT_FALSE(b->hasNext());
  EXPECT_FALSE(b->hasPrevious());
  EXPECT_EQ(parentOf(b), "none");
  // A fragment that is in no chain can be unlinked again without an error or a change.
  b->unlink();
  EXPECT_EQ(parentOf(b), "none");
  a->unlink();
  c->unlink();
  EXPECT_EQ(chain(op), "head tail");
  // A fragment that is only half in a chain (a head without its tail) unlinks cleanly too.
  op->getTailFragment()->unlink();
  EXPECT_EQ(chain(op), "head");
}

// One rollback has to restore the links of two chains and the parents together, because the edits
// move fragments between both operands.
TEST_F(FragmentChain, ChainEditsRollBack) {
  syntax::Fragment a = fragment(u"a"), b = fragment(u"b");
  op->getHeadFragment()->setNext(a);
  a->setNext(b);
  // Committing makes "head a b tail" the state to return to; otherwise the fragments and their
  // links would belong to the same unfinished work as the edits.
  t.commit();
  Transaction edit = model->beginTransaction();
  // This gives "head b a tail"; unlinking `a` then leaves "head b tail", and `a` goes to the other
  // operand.
  op->getHeadFragment()->setNext(b);
  a->unlink();
  other->getHeadFragment()->setNext(a);
  EXPECT_EQ(chain(op), "head b tail");
  edit.rollBack();
  EXPECT_EQ(chain(op), "head a b tail");
  EXPECT_EQ(chain(other), "head tail");
  EXPECT_EQ(parentOf(a), "op");
}

TEST_F(FragmentChain, ChainOperationsNeedATransaction) {
  syntax::Fragment a = fragment(u"a");
  // With the transaction closed, reading the chain still works, but an edit raises and leaves the
  // chain as it was.
  t.commit();
  EXPECT_THROW(op->getHeadFragment()->setNext(a), foundation::core::except::IException);
  EXPECT_EQ(chain(op), "head tail");
}

// Lifelines of the view are linked directly to each other, without a head, a tail or an operand
// around them. The labels are kept by the test, beside the model.
class ViewChain : public ::testing::Test {
protected:
  view::Lifeline lifeline(std::u16string const& name) {
    view::Lifeline l = view::Lifeline::create(model);
    labels[l.get()] = fl::i18n::to_utf8(name);
    return l;
  }
  /// The labels along the chain that holds `l`, from its first lifeline.
  std::string chain(view::Lifeline l) {
    // Any member of the chain may be passed in, so the walk first goes back to the start. The
    // limit ends this loop even if the previous links form a circle.
    for (int i = 0; l->hasPrevious() && i < 100; ++i)
      l = l->getPrevious();
    std::string out;
    view::Lifeline before;
    // `before` has to take the old lifeline before `l` moves on; the comma operator guarantees
    // that order.
    for (int steps = 0; l; ++steps, before = l, l = l->getNext()) {
      if (steps == 100)
        return out + " ...";
      // Here the mark stands directly before the label whose back link is wrong, as in "a !b c".
      out += (out.empty() ? "" : " ") + std::string(l->getPrevious() != before ? "!" : "") + labels[l.get()];
    }
    return out;
  }
  Model model = Model::create();
  Transaction t = model->beginTransaction();
  std::map<qf::zero::ModelElementImpl*, std::string> labels;
};

TEST_F(ViewChain, SetNextAndSetPreviousInsertRightAfterAndRightBefore) {
  view::Lifeline a = lifeline(u"a"), b = lifeline(u"b"), c = lifeline(u"c"), d = lifeline(u"d"), e = lifeline(u"e");
  a->setNext(b);
  b->setNext(c);
  EXPECT_EQ(chain(a), "a b c");
  a->setNext(d);
  EXPECT_EQ(chain(a), "a d b c");
  a->setPrevious(e);
  EXPECT_EQ(chain(c), "e a d b c");
  // The new lifeline goes between `b` and `c`, not to the front of the chain.
  c->setPrevious(lifeline(u"f"));
  EXPECT_EQ(chain(a), "e a d b f c");
  b->setPrevious(a); // a was before d: it moves right before b
  EXPECT_EQ(chain(c), "e d a b f c");
  // `e` is the first lifeline, so taking it out makes `d` the new start, and `c` gets a follower
  // for the first time.
  c->setNext(e); // from the head to the end
  EXPECT_EQ(chain(d), "d a b f c e");
}

TEST_F(ViewChain, InsertingALifelineFromAnotherChainJoinsThatChain) {
  view::Lifeline a = lifeline(u"a"), b = lifeline(u"b"), x = lifeline(u"x"), y = lifeline(u"y"), z = lifeline(u"z");
  a->setNext(b);
  x->setNext(y);
  y->setNext(z);
  // `y` leaves the middle of its chain, so `x` and `z` have to be joined, while `b` moves behind
  // `y`.
  a->setNext(y);
  EXPECT_EQ(chain(a), "a y b");
  EXPECT_EQ(chain(x), "x z");
  b->setPrevious(z);
  EXPECT_EQ(chain(a), "a y z b");
  EXPECT_EQ(chain(x), "x");
}

TEST_F(ViewChain, DetachJoinsTheNeighbours) {
  view::Lifeline a = lifeline(u"a"), b = lifeline(u"b"), c = lifeline(u"c"), d = lifeline(u"d");
  a->setNext(b);
  b->setNext(c);
  c->setNext(d);
  b->detach();
  EXPECT_EQ(chain(a), "a c d");
  // The walk from `b` finds only `b`, so detaching cleared both of its own links and not just
  // those of its neighbours.
  EXPECT_EQ(chain(b), "b");
  a->detach(); // the first
  EXPECT_EQ(chain(c), "c d");
  d->detach(); // the last
  EXPECT_EQ(chain(c), "c");
  // Detaching a lifeline without neighbours is allowed and changes nothing; the same holds below
  // for inserting a lifeline next to itself and for an empty handle.
  c->detach();
  EXPECT_EQ(chain(c), "c");
  a->setNext(a);
  a->setPrevious(view::Lifeline());
  EXPECT_EQ(chain(a), "a");
}

} // namespace
