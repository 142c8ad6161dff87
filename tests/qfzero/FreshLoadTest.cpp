// A text read into a model without elements is built without the undo log: the loaded
// model, its indexes, extents and report must be those of a recorded load, and a refusal,
// a fault at any change point or a roll-back must leave the model exactly as it was.
#include "TestModel.hpp"

#include <qf/zero/FaultInjection.hpp>
#include <qf/zero/Listener.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>

#include <gtest/gtest.h>

#include <string>

namespace qftest {
namespace {

using qf::zero::Transaction;
namespace io = qf::zero::io;
namespace testing = qf::zero::testing;

std::u16string toXml(Model const& model) {
  std::u16string text;
  io::XmlSerializer().serialize(model, io::SerializationOutput::forUTF16String(text));
  return text;
}

void parse(Model const& model, std::u16string const& text) { io::XmlParser({}, model).parse(text); }

class Counter final : public qf::zero::Listener {
public:
  explicit Counter(Model model) : model_(std::move(model)) { model_->addShallowListener(this); }
  ~Counter() override { model_->removeListener(this); }
  void modelChanged(qf::zero::ReportData const& r) override {
    ++reports;
    created += r.getCreated().size();
    modified += r.getModified().size() + r.getDeleted().size();
  }
  int reports = 0;
  std::size_t created = 0;
  std::size_t modified = 0;

private:
  Model model_;
};

/// The world's text, with a forward reference, a stolen opposite end (b's previous is a
/// until c claims b as its next) and a map.
std::u16string worldText() {
  World w;
  Transaction t = w.model->beginTransaction();
  setRef(w.c, mm().next, w.b);
  t.commit();
  return toXml(w.model);
}

TEST(FreshLoad, GivesTheModelAndTheReportOfARecordedLoad) {
  std::u16string const text = worldText();
  Model recorded = Model::create();
  {
    Transaction t = recorded->beginTransaction();
    Node spare = make(recorded, u"spare"); // a model with an element takes the recorded path
    parse(recorded, text);
    spare->destroy();
    t.commit();
  }
  Model fresh = Model::create();
  Counter counter(fresh);
  {
    Transaction t = fresh->beginTransaction();
    parse(fresh, text);
    t.commit();
  }
  EXPECT_EQ(dump(fresh), dump(recorded));
  EXPECT_TRUE(consistent(fresh));
  EXPECT_EQ(toXml(fresh), text);
  EXPECT_EQ(counter.reports, 1);
  EXPECT_EQ(counter.created, fresh->size());
  EXPECT_EQ(counter.modified, 0u);
}

TEST(FreshLoad, AFaultAtAnyChangePointOrARollBackLeavesTheModelAsItWas) {
  std::u16string const text = worldText();
  Model model = Model::create();
  std::string const empty = dump(model);
  std::uint64_t n = 1;
  for (;; ++n) {
    ASSERT_LT(n, 1000u) << "the load never completed";
    Counter counter(model);
    Transaction t = model->beginTransaction();
    testing::ScopedFault fault(n);
    try {
      parse(model, text);
    } catch (foundation::core::except::IException const& e) {
      ASSERT_EQ(e.key(), "InjectedFault");
      ASSERT_EQ(dump(model), empty) << "after a fault at change point " << n;
      ASSERT_EQ(t.commit(), 0);
      ASSERT_EQ(counter.reports, 0);
      continue;
    }
    EXPECT_EQ(t.rollBack(), 1);
    EXPECT_EQ(dump(model), empty);
    EXPECT_EQ(counter.reports, 0);
    break;
  }
  EXPECT_GT(n, 10u) << "every element is a change point";
  // The uuids are free again.
  Transaction t = model->beginTransaction();
  parse(model, text);
  EXPECT_EQ(t.commit(), 0);
  EXPECT_EQ(toXml(model), text);
}

TEST(FreshLoad, ARefusedTextLeavesTheModelAsItWas) {
  std::u16string const text = worldText();
  // Refused at the end: every element exists, linked and indexed, when the fault is found.
  std::u16string const dangling =
      text.substr(0, text.rfind(u"</qfzero>")) + u"<element class=\"qftest.Other\" id=\"" +
      u"00000000-0000-0000-0000-0000000000aa\" ref=\"00000000-0000-0000-0000-0000000000bb\" />\n</qfzero>\n";
  std::u16string const twice =
      text.substr(0, text.rfind(u"</qfzero>")) +
      text.substr(text.find(u"<element"), text.rfind(u"</qfzero>") - text.find(u"<element")) + u"</qfzero>\n";
  struct Case {
    std::u16string const& text;
    char const* key;
  } const cases[] = {{dangling, "UnresolvedReference"}, {twice, "DuplicateUuid"}};
  for (Case const& c : cases) {
    Model model = Model::create();
    std::string const empty = dump(model);
    Transaction t = model->beginTransaction();
    EXPECT_TRUE(raises("qf0:messages", c.key, [&] { parse(model, c.text); }));
    EXPECT_EQ(dump(model), empty);
    EXPECT_EQ(t.commit(), 0);
  }
}

// A model whose elements were all destroyed in the open transaction holds none: the load
// is built unrecorded, and the roll-back brings back the destroyed elements alone.
TEST(FreshLoad, RollingBackGivesBackElementsDestroyedBeforeTheLoad) {
  World w;
  std::string const before = dump(w.model);
  Transaction t = w.model->beginTransaction();
  for (ModelElement const& e : w.model->getTopLevelElements())
    e->destroy();
  ASSERT_EQ(w.model->size(), 0u);
  parse(w.model, worldText());
  EXPECT_TRUE(consistent(w.model));
  EXPECT_EQ(t.rollBack(), 1);
  EXPECT_EQ(dump(w.model), before);
}

} // namespace
} // namespace qftest
