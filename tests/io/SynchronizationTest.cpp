// Model synchronisation: content on start, mirrored edits both ways, no echo, rolled-back
// transactions, stop, and destruction of either side at any time.
#include "IoFixtures.hpp"

#include <qf/zero/Collections.hpp>
#include <qf/zero/io/Synchronization.hpp>

#include <vksv/Diagnostics.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace iotest {
namespace {

using namespace qf::zero;
using io::ConnectorChannelMS;
using io::ModelSynchronizer;

/// Two models on one channel name, each with its own channel object and synchronizer; the
/// first holds the sample's syntax model, the second starts empty.
class Sync : public ::testing::Test {
protected:
  void SetUp() override {
    sample_ = buildSample();
    a_ = sample_.syntax;
    b_ = Model::create();
    name_ = std::string("/test/sync/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    channelA_ = std::make_unique<ConnectorChannelMS>(name_, name_);
    channelB_ = std::make_unique<ConnectorChannelMS>(name_, name_);
    syncA_ = std::make_unique<ModelSynchronizer>(a_, *channelA_, true);
    syncB_ = std::make_unique<ModelSynchronizer>(b_, *channelB_, true);
    vksv::clearRecordedWarnings();
  }
  void TearDown() override { EXPECT_TRUE(vksv::recordedWarnings().empty()); }

  void startBoth() {
    syncA_->start();
    syncB_->start();
  }
  template <class F> void edit(Model const& m, F&& f) {
    Transaction t = m->beginTransaction(false);
    f();
    ASSERT_EQ(t.commit(), 0);
  }
  void expectEqual() {
    EXPECT_EQ(describe(b_), describe(a_));
    EXPECT_EQ(toXml(b_), toXml(a_));
  }

  Sample sample_;
  Model a_, b_;
  std::string name_;
  std::unique_ptr<ConnectorChannelMS> channelA_, channelB_;
  std::unique_ptr<ModelSynchronizer> syncA_, syncB_;
};

syn::Lifeline lifelineIn(Model const& m, syn::Lifeline const& like) {
  return element_cast<syn::Lifeline>(m->findElement(like.getUuid()));
}

TEST_F(Sync, a_peer_that_starts_later_receives_the_content) {
  startBoth();
  EXPECT_TRUE(syncA_->isRunning() && syncB_->isRunning());
  expectEqual();
}

TEST_F(Sync, the_content_flows_from_the_earliest_owner_or_to_the_peers_when_only_the_newcomer_owns) {
  registerMetamodel();
  struct Row {
    bool firstOwns, secondOwns;
    bool fromFirst; ///< the first's content ends in both models
  } rows[] = {{true, true, true}, {true, false, true}, {false, true, false}, {false, false, true}};
  int i = 0;
  for (Row const& row : rows) {
    SCOPED_TRACE(i);
    std::string name = name_ + "/" + std::to_string(i++);
    Sample other = buildSample();
    Model first = sample_.records, second = other.view;
    std::vector<std::string> firstContent = describe(first), secondContent = describe(second);
    ConnectorChannelMS c1(name, "one"), c2(name, "two");
    ModelSynchronizer s1(first, c1, row.firstOwns), s2(second, c2, row.secondOwns);
    s1.start();
    s2.start();
    std::vector<std::string> const& want = row.fromFirst ? firstContent : secondContent;
    EXPECT_EQ(describe(first), want);
    EXPECT_EQ(describe(second), want);
    sample_.records = Model(); // the next row starts from fresh content
    sample_.records = buildSample().records;
  }
}

TEST_F(Sync, edits_are_mirrored_both_ways) {
  startBoth();
  // On the first side: a rename, a new message in the root operand, an operand moved to the
  // front of its ordered list, and a deleted lifeline with its children.
  edit(a_, [&] {
    sample_.car->setName(u"renamed");
    auto msg = syn::Message::create(a_);
    msg->setName(u"new message");
    sample_.rootOperand->getMessagesMutable().insert(msg);
    auto from = syn::MessageEvent::create(a_);
    from->setCoveredLifeline(sample_.bus);
    msg->setStart(from);
    sample_.rootOperand->getHeadFragment()->setNext(from);
    auto third = sample_.alt->getOperands()[2];
    sample_.alt->getOperandsMutable().insert(0, third);
    sample_.engine->destroy();
  });
  expectEqual();
  EXPECT_EQ(lifelineIn(b_, sample_.car)->getName(), u"renamed");
  EXPECT_FALSE(b_->findElement(sample_.starter.getUuid())) << "the deleted lifeline's child is gone too";

  // On the second side: a new top-level lifeline moved into a parent, and a cleared reference.
  edit(b_, [&] {
    auto child = syn::Lifeline::create(b_);
    child->setName(u"from b");
    lifelineIn(b_, sample_.bus)->getChildrenMutable().insert(child);
    auto message = element_cast<syn::Message>(b_->findElement(sample_.message.getUuid()));
    element_cast<syn::MessageEvent>(message->getStart())->setCoveredLifeline(syn::Lifeline());
  });
  expectEqual();

  // A child taken out of its container becomes top-level on both sides.
  edit(a_, [&] { lifelineIn(a_, sample_.bus)->getChildrenMutable().erase(lifelineIn(a_, sample_.bus)->getChildren()[0]); });
  expectEqual();
}

TEST_F(Sync, a_uuid_destroyed_and_created_in_one_commit_ends_as_the_created_element_on_the_peer) {
  startBoth();
  Uuid const engineId = sample_.engine.getUuid();
  Uuid const starterId = sample_.starter.getUuid();
  Uuid const carId = sample_.car.getUuid();
  // Same class again: the engine and its child come back under new names, the engine in
  // another parent; the car comes back as an element of another class.
  edit(a_, [&] {
    sample_.engine->destroy();
    sample_.car->destroy();
    auto engine = syn::Lifeline::create(a_, engineId);
    engine->setName(u"engine again");
    lifelineIn(a_, sample_.bus)->getChildrenMutable().insert(engine);
    auto starter = syn::Lifeline::create(a_, starterId);
    starter->setName(u"starter again");
    engine->getChildrenMutable().insert(starter);
    auto message = syn::Message::create(a_, carId);
    message->setName(u"car as a message");
    sample_.rootOperand->getMessagesMutable().insert(message);
  });
  expectEqual();
  EXPECT_EQ(element_cast<syn::Lifeline>(b_->findElement(engineId))->getName(), u"engine again");
  EXPECT_EQ(element_cast<syn::Lifeline>(b_->findElement(starterId))->getName(), u"starter again");
  EXPECT_EQ(element_cast<syn::Message>(b_->findElement(carId))->getName(), u"car as a message");

  // A child moved out before its parent goes survives the parent's change of class.
  edit(a_, [&] {
    auto engine = lifelineIn(a_, sample_.engine);
    auto starter = element_cast<syn::Lifeline>(a_->findElement(starterId));
    lifelineIn(a_, sample_.bus)->getChildrenMutable().insert(starter);
    engine->destroy();
    auto message = syn::Message::create(a_, engineId);
    sample_.rootOperand->getMessagesMutable().insert(message);
  });
  expectEqual();
  EXPECT_TRUE(b_->findElement(starterId));

  // The peer's next edit of the elements goes through and comes back.
  edit(b_, [&] { element_cast<syn::Lifeline>(b_->findElement(starterId))->setName(u"edited on b"); });
  expectEqual();
  EXPECT_EQ(element_cast<syn::Lifeline>(a_->findElement(starterId))->getName(), u"edited on b");
}

TEST_F(Sync, random_commits_that_reuse_destroyed_uuids_keep_the_peers_equal) {
  startBoth();
  std::mt19937 random(20261229);
  std::vector<Uuid> gone; // uuids destroyed earlier, free to be used again
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int commit = 0; commit < 200; ++commit) {
    SCOPED_TRACE(commit);
    edit(a_, [&] {
      for (int step = 0; step < 3; ++step) {
        auto interaction = element_cast<syn::Interaction>(a_->getTopLevelElements()[0]);
        auto lifelines = interaction->getOwnedLifelines();
        switch (pick(4)) {
        case 0: // destroy a lifeline with its children
          if (!lifelines.empty()) {
            auto victim = lifelines[pick(lifelines.size())];
            gone.push_back(victim.getUuid());
            victim->destroy();
          }
          break;
        case 1: // make a lifeline, under a uuid destroyed before when there is one
        case 2: {
          Uuid id{};
          if (!gone.empty() && pick(3) != 0) {
            std::size_t i = pick(gone.size());
            id = gone[i];
            gone.erase(gone.begin() + static_cast<std::ptrdiff_t>(i));
          }
          if (pick(4) == 0) { // of another class
            auto message = syn::Message::create(a_, id);
            message->setName(u"message " + std::u16string(1, static_cast<char16_t>(u'a' + commit % 26)));
            sample_.rootOperand->getMessagesMutable().insert(message);
          } else {
            auto lifeline = syn::Lifeline::create(a_, id);
            lifeline->setName(u"lifeline " + std::u16string(1, static_cast<char16_t>(u'a' + commit % 26)));
            interaction->getOwnedLifelinesMutable().insert(lifeline);
          }
          break;
        }
        case 3: // rename
          if (!lifelines.empty())
            lifelines[pick(lifelines.size())]->setName(u"renamed");
          break;
        }
      }
      // A message of an earlier round may hold a reused uuid: free it for the lifelines.
      auto messages = sample_.rootOperand->getMessages();
      if (messages.size() > 4) {
        gone.push_back(messages[0].getUuid());
        messages[0]->destroy();
      }
    });
    expectEqual();
    if (HasFailure())
      return;
  }
}

TEST_F(Sync, the_view_model_map_and_values_are_mirrored) {
  Model va = sample_.view, vb = Model::create();
  ConnectorChannelMS c1(name_ + "/view", "a"), c2(name_ + "/view", "b");
  ModelSynchronizer s1(va, c1, true), s2(vb, c2, true);
  s1.start();
  s2.start();
  EXPECT_EQ(describe(vb), describe(va));
  edit(va, [&] {
    auto diagram = element_cast<vw::Diagram>(va->getTopLevelElements()[0]);
    auto v = vw::ViewElement::create(va);
    v->setSyntaxElement(uuidOf(4242));
    v->setPosition(vw::Position{3, 4});
    v->getStylesMutable().insert(u"new");
    diagram->getViewElementsMutable().insert(v);
    diagram->getViewElementsMutable().erase(sample_.message.getUuid());
    diagram->setChangeLevel(8);
  });
  EXPECT_EQ(describe(vb), describe(va));
}

TEST_F(Sync, a_commit_is_applied_once_and_never_echoed) {
  startBoth();
  ReportCounter onA(a_), onB(b_);
  edit(a_, [&] { sample_.car->setName(u"once"); });
  EXPECT_EQ(onA.reports, 1);
  EXPECT_EQ(onB.reports, 1);
  edit(b_, [&] { lifelineIn(b_, sample_.bus)->setName(u"twice"); });
  EXPECT_EQ(onA.reports, 2);
  EXPECT_EQ(onB.reports, 2);
  expectEqual();
}

TEST_F(Sync, a_rolled_back_transaction_sends_nothing) {
  startBoth();
  ReportCounter onB(b_);
  {
    Transaction t = a_->beginTransaction(false);
    sample_.car->setName(u"never");
    syn::Lifeline::create(a_);
    ASSERT_EQ(t.rollBack(), 1);
  }
  {
    Transaction t = a_->beginTransaction(false);
    sample_.car->setName(u"dropped"); // destroyed without a commit
  }
  EXPECT_EQ(onB.reports, 0);
  expectEqual();
}

TEST_F(Sync, a_change_that_arrives_inside_an_open_transaction_joins_it) {
  startBoth();
  ReportCounter onA(a_);
  Transaction open = b_->beginTransaction(false);
  lifelineIn(b_, sample_.bus)->setName(u"b's own edit");
  edit(a_, [&] { sample_.car->setName(u"from a"); });
  EXPECT_EQ(lifelineIn(b_, sample_.car)->getName(), u"from a");
  ASSERT_EQ(open.commit(), 0);
  EXPECT_EQ(onA.reports, 2) << "a's own commit, then b's edit; what b applied from a changes nothing";
  expectEqual();
}

TEST_F(Sync, stop_ends_the_mirroring_and_a_new_start_brings_the_content_again) {
  startBoth();
  syncB_->stop();
  EXPECT_FALSE(syncB_->isRunning());
  edit(a_, [&] { sample_.car->setName(u"not mirrored"); });
  EXPECT_NE(lifelineIn(b_, sample_.car)->getName(), u"not mirrored");
  edit(b_, [&] { lifelineIn(b_, sample_.bus)->setName(u"not mirrored either"); });
  EXPECT_NE(sample_.bus->getName(), u"not mirrored either");
  syncB_->start();
  expectEqual();
  EXPECT_EQ(lifelineIn(b_, sample_.car)->getName(), u"not mirrored");
}

TEST_F(Sync, three_peers_stay_equal) {
  startBoth();
  Model c = Model::create();
  ConnectorChannelMS channelC(name_, "c");
  ModelSynchronizer syncC(c, channelC, false);
  syncC.start();
  edit(b_, [&] { lifelineIn(b_, sample_.car)->setName(u"all three"); });
  EXPECT_EQ(describe(c), describe(a_));
  EXPECT_EQ(describe(b_), describe(a_));
}

// Every order of destroying the four objects while the flow runs; after each step the
// remaining side keeps working on its own and nothing crashes.
TEST_F(Sync, destroying_channels_and_synchronizers_in_any_order_while_running_is_safe) {
  enum Piece { ChannelA, ChannelB, SyncA, SyncB };
  std::vector<std::vector<Piece>> orders = {{ChannelA, ChannelB, SyncA, SyncB}, {SyncA, SyncB, ChannelA, ChannelB},
                                            {ChannelB, SyncA, ChannelA, SyncB}, {SyncB, ChannelA, SyncA, ChannelB}};
  for (auto const& order : orders) {
    SetUp();
    startBoth();
    for (Piece piece : order) {
      switch (piece) {
      case ChannelA: channelA_.reset(); break;
      case ChannelB: channelB_.reset(); break;
      case SyncA: syncA_.reset(); break;
      case SyncB: syncB_.reset(); break;
      }
      std::u16string name = u"after " + std::u16string(1, char16_t(u'0' + piece));
      edit(a_, [&] { sample_.car->setName(name); });
      bool flowing = channelA_ && channelB_ && syncA_ && syncB_;
      EXPECT_EQ(lifelineIn(b_, sample_.car)->getName() == name, flowing);
    }
  }
}

/// A listener of the receiving model that destroys a synchronizer while a change is
/// being delivered to it.
class Destroyer final : public Listener {
public:
  Destroyer(Model model, std::unique_ptr<ModelSynchronizer>& victim) : model_(std::move(model)), victim_(victim) {
    model_->addShallowListener(this);
  }
  ~Destroyer() override { model_->removeListener(this); }
  void modelChanged(ReportData const&) override { victim_.reset(); }

private:
  Model model_;
  std::unique_ptr<ModelSynchronizer>& victim_;
};

TEST_F(Sync, a_synchronizer_destroyed_during_a_delivery_stops_cleanly) {
  startBoth();
  for (auto* victim : {&syncB_, &syncA_}) {
    Destroyer destroyer(b_, *victim);
    edit(a_, [&] { sample_.car->setName(u"last"); });
    EXPECT_FALSE(*victim);
    EXPECT_EQ(lifelineIn(b_, sample_.car)->getName(), u"last");
    edit(a_, [&] { sample_.car->setName(u"after"); });
    EXPECT_EQ(lifelineIn(b_, sample_.car)->getName(), u"last");
    SetUp();
    startBoth();
  }
}

TEST_F(Sync, a_synchronizer_on_a_closed_channel_does_not_start) {
  channelB_.reset();
  syncA_->start();
  syncB_->start();
  EXPECT_FALSE(syncB_->isRunning());
  EXPECT_EQ(b_->size(), 0u);
}

// b has destroyed a lifeline in a transaction still open when a renames that lifeline: the
// rename cannot be applied in b, is rolled back there alone and reported as a warning.
TEST_F(Sync, a_change_the_receiver_cannot_apply_is_rolled_back_there_and_reported) {
  startBoth();
  Transaction open = b_->beginTransaction(false);
  lifelineIn(b_, sample_.bus)->destroy();
  edit(a_, [&] { sample_.bus->setName(u"renamed in a"); });
  ASSERT_EQ(vksv::recordedWarnings().size(), 1u);
  EXPECT_EQ(vksv::recordedWarnings()[0].id.key(), "UnresolvedReference");
  vksv::clearRecordedWarnings();
  EXPECT_TRUE(open.isOpen()) << "the receiver's own transaction goes on";
  EXPECT_FALSE(b_->findElement(sample_.bus.getUuid()));
  ASSERT_EQ(open.rollBack(), 1);
  EXPECT_NE(lifelineIn(b_, sample_.bus)->getName(), u"renamed in a");
}

} // namespace
} // namespace iotest
