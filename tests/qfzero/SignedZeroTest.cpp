// The no-change test of a write compares doubles bit for bit: -0.0 over +0.0 is a change
// (recorded, reported, rolled back), the same bits again are none, and a NaN written over
// the same NaN records nothing. Typed setters, optional doubles, record types and the
// reflective write all follow it.
#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

namespace view = sequencediagram::lang::view;
using qf::zero::Model;
using qf::zero::Transaction;

// Counts deliveries and ignores their content, which is enough to tell a recorded change from
// none.
struct Reports final : qf::zero::Listener {
  void modelChanged(qf::zero::ReportData const&) override { ++count; }
  int count = 0;
};

// One way of writing a double together with the matching read, so the same checks run over every
// write path.
struct DoubleSlot {
  char const* what;
  std::function<void(view::Lifeline const&, double)> write;
  std::function<double(view::Lifeline const&)> read;
};

// The optional and the record are dereferenced without a check, so a slot must be written before
// it is read.
std::vector<DoubleSlot> slots() {
  return {
      {"typed double", [](view::Lifeline const& l, double d) { l->setTailPosition(d); },
       [](view::Lifeline const& l) { return l->getTailPosition(); }},
      {"optional double", [](view::Lifeline const& l, double d) { l->setZOrder(d); },
       [](view::Lifeline const& l) { return *l->getZOrder(); }},
      {"record of doubles",
       [](view::Lifeline const& l, double d) {
         // The first component stays at 1.0, so a difference can come from the sign or bits of the
         // second alone.
         l->setPosition(view::Position{1.0, d});
       },
       [](view::Lifeline const& l) { return l->getPosition()->y; }},
      {"reflective write",
       [](view::Lifeline const& l, double d) {
         // Targets the same property as the typed setter in the first slot, but goes through the
         // model's setValue with a boxed Value, so both paths must agree.
         qf::zero::meta::Property const* p = view::Lifeline::metaClass().findProperty("tailPosition");
         l->getModel()->setValue(*l.get(), *p, qf::zero::Value(d));
       },
       [](view::Lifeline const& l) { return l->getTailPosition(); }},
  };
}

/// Writes `first` and commits, then writes `second` in a new transaction; the number of
/// change reports that second commit sent.
int reportsOfSecondWrite(DoubleSlot const& slot, double first, double second, double* stored) {
  // A new model for each call keeps the stored values and reports of one pair of writes away from
  // the next.
  Model model = Model::create();
  view::Lifeline lifeline;
  {
    Transaction t = model->beginTransaction();
    lifeline = view::Lifeline::create(model, {});
    slot.write(lifeline, first);
    t.commit();
  }
  Reports reports;
  // Added after the first commit, so creating the lifeline and writing the first value are not
  // counted.
  model->addShallowListener(&reports);
  Transaction t = model->beginTransaction();
  slot.write(lifeline, second);
  *stored = slot.read(lifeline);
  t.commit();
  // The counter is a local declared after the model and dies before it, so it has to be removed
  // here.
  model->removeListener(&reports);
  return reports.count;
}

TEST(SignedZeroTest, MinusZeroOverPlusZeroIsAChangeAndTheSameBitsAreNone) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  for (DoubleSlot const& slot : slots()) {
    SCOPED_TRACE(slot.what);
    // Starts as a positive number, so the first signbit check cannot pass unless the slot's value
    // was really read back.
    double stored = 1;
    // With operator== the two zeros are equal and this would give 0 reports instead of 1.
    EXPECT_EQ(reportsOfSecondWrite(slot, 0.0, -0.0, &stored), 1);
    EXPECT_TRUE(std::signbit(stored));
    EXPECT_EQ(reportsOfSecondWrite(slot, -0.0, 0.0, &stored), 1);
    EXPECT_FALSE(std::signbit(stored));
    EXPECT_EQ(reportsOfSecondWrite(slot, -0.0, -0.0, &stored), 0);
    EXPECT_EQ(reportsOfSecondWrite(slot, 0.0, 0.0, &stored), 0);
    // The opposite trap: NaN is unequal to itself under operator==, so such a test would report a
    // change here although the bits are the same.
    EXPECT_EQ(reportsOfSecondWrite(slot, nan, nan, &stored), 0);
    EXPECT_TRUE(std::isnan(stored));
  }
}

TEST(SignedZeroTest, RollBackGivesBackTheSignOfZero) {
  for (DoubleSlot const& slot : slots()) {
    SCOPED_TRACE(slot.what);
    Model model = Model::create();
    view::Lifeline lifeline;
    {
      Transaction t = model->beginTransaction();
      lifeline = view::Lifeline::create(model, {});
      slot.write(lifeline, -0.0);
      t.commit();
    }
    Transaction t = model->beginTransaction();
    // If this write were taken for no change, no old value would be kept. The sign is checked
    // before the roll-back too, to show that the write took effect.
    slot.write(lifeline, 0.0);
    EXPECT_FALSE(std::signbit(slot.read(lifeline)));
    t.rollBack();
    // Checked with signbit because an equality check would accept either zero.
    EXPECT_TRUE(std::signbit(slot.read(lifeline)));
  }
}

TEST(SignedZeroTest, ValuesCompareDoublesBitForBit) {
  using qf::zero::sameValue;
  using qf::zero::Value;
  // Covers the comparison itself, without a model: zeros inside a pair or an optional differ by
  // sign as well, a number differs from an empty value, and texts compare by content.
  EXPECT_FALSE(sameValue(Value(0.0), Value(-0.0)));
  EXPECT_TRUE(sameValue(Value(-0.0), Value(-0.0)));
  EXPECT_FALSE(sameValue(Value(qf::zero::DoublePair{0.0, 1.0}), Value(qf::zero::DoublePair{-0.0, 1.0})));
  EXPECT_FALSE(sameValue(Value(0.0), Value(std::monostate{})));
  EXPECT_TRUE(sameValue(Value(std::u16string(u"a")), Value(std::u16string(u"a"))));
  EXPECT_FALSE(sameValue(boost::optional<double>(0.0), boost::optional<double>(-0.0)));
  EXPECT_FALSE(sameValue(boost::optional<double>(), boost::optional<double>(0.0)));
}

} // namespace
