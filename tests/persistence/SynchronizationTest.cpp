// Model synchronisation: the channel names, a peer that mirrors every edit, and the
// start, stop and restart rules.
#include "support/DiagramFixture.hpp"

#include "PersistenceTestSupport.hpp"

#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>

#include <qf/zero/io/Serialization.hpp>
#include <qf/zero/io/Synchronization.hpp>

#include <boost/uuid/uuid.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using sd::test::xmlOf;

using boost::uuids::uuid;
using qf::zero::Model;
using sd::core::Operations;

/// A bare model joined to the channel `name` as the peer outside the library would be.
struct Peer {
  // The order of the members matters: the synchronizer is built from the model and the channel, so
  // it must come after both and is destroyed before them.
  Model model = Model::create();
  qf::zero::io::ConnectorChannelMS channel;
  qf::zero::io::ModelSynchronizer synchronizer;

  explicit Peer(std::string const& name) : channel(name, name), synchronizer(model, channel, false) {
    // Starting in the constructor means that a peer takes part as soon as it exists. The tests
    // start the diagram first, so the peer is the side that joins late and is offered the current
    // content.
    synchronizer.start();
  }
  // Stops while the model and the channel are still alive.
  ~Peer() { synchronizer.stop(); }
};

/// The peers of both models of one synchronisation id.
struct Peers {
  // For the id `mirror` the channels are `/sequencediagram/viewModel/mirror` and
  // `/sequencediagram/syntaxModel/mirror`. The prefixes must match the library's exactly, or the
  // peers stay empty.
  Peer viewPeer;
  Peer syntaxPeer;
  explicit Peers(std::string const& id)
      : viewPeer("/sequencediagram/viewModel/" + id), syntaxPeer("/sequencediagram/syntaxModel/" + id) {}
};

class Synchronization : public sd::test::DiagramFixture {
protected:
  void addLifeline(std::u16string const& name) {
    // The nil uuids give no parent and no neighbour, so the lifeline goes to the top level.
    edit([&name](Operations& ops) { ops.addLifeline(name, u"be:" + name, uuid(), uuid()); });
  }
  /// True when both peers hold what the diagram's models hold.
  ::testing::AssertionResult mirrored(Peers const& peers) const {
    // Compares whole XML texts, so uuids and element order count too. The view is compared first;
    // when both differ, only the view is reported.
    if (xmlOf(peers.viewPeer.model) != xmlOf(viewModel()))
      return ::testing::AssertionFailure() << "the view peer differs";
    if (xmlOf(peers.syntaxPeer.model) != xmlOf(syntaxModel()))
      return ::testing::AssertionFailure() << "the syntax peer differs";
    return ::testing::AssertionSuccess();
  }
  static bool empty(Peers const& peers) {
    return peers.viewPeer.model->size() == 0 && peers.syntaxPeer.model->size() == 0;
  }
};

TEST_F(Synchronization, ChannelsAreNamedByThePrefixAndTheIdUnchanged) {
  // Holds a capital, a slash and a space, which an altered name would be likely to lose. The
  // second pair of peers differs only in the case of the first letter and must receive nothing.
  std::string const id = "Diagram 7/a b";
  diagram->startModelSynchronizer(id);
  Peers exact(id);
  Peers other("diagram 7/a b");
  addLifeline(u"A");
  EXPECT_TRUE(mirrored(exact));
  EXPECT_TRUE(empty(other));
}

TEST_F(Synchronization, APeerMirrorsTheContentAndEveryEdit) {
  // Added before the synchroniser runs, so it can reach the peers only as existing content and not
  // as an edit.
  addLifeline(u"before");
  diagram->startModelSynchronizer("mirror");
  Peers peers("mirror");
  EXPECT_TRUE(mirrored(peers)) << "the content offered when the peer starts";
  addLifeline(u"A");
  EXPECT_TRUE(mirrored(peers));
  edit([](Operations& ops) {
    uuid const operand = ops.getInteraction()->getRootFragment()->getOperands()[0].getUuid();
    uuid const alt = ops.createCompositeFragment(u"alt", sequencediagram::lang::syntax::AltCompositeFragment::metaClass(),
                                                 uuid(), operand);
    ops.createOperand(uuid(), alt);
  });
  EXPECT_TRUE(mirrored(peers));
  // The styler changes the diagram outside `edit`, which shows that this path reaches the peers as
  // well.
  diagram->createStyler()->addSyntaxStyle(interaction()->getOwnedLifelines()[0].getUuid(), u"hitMessage");
  EXPECT_TRUE(mirrored(peers));
}

TEST_F(Synchronization, ADeleteAndRestoreInOneEditKeepsThePeersElements) {
  addLifeline(u"A");
  addLifeline(u"B");
  diagram->startModelSynchronizer("restore");
  Peers peers("restore");
  uuid const a = interaction()->getOwnedLifelines()[0].getUuid();
  // `deleteElements` runs first and its result is what `restoreDeletedElements` takes. Both happen
  // in one edit, so the lifeline is back before the edit ends.
  edit([a](Operations& ops) { ops.restoreDeletedElements(ops.deleteElements({a}, {})); });
  EXPECT_TRUE(mirrored(peers));
  EXPECT_TRUE(peers.syntaxPeer.model->findElement(a)) << "the restored lifeline is on the peer";
  // The next edit reaches the peer without a refusal there.
  edit([a](Operations& ops) { ops.renameLifeline(a, u"renamed"); });
  EXPECT_TRUE(mirrored(peers));
}

TEST_F(Synchronization, StopBeforeStartAndASecondStopDoNothing) {
  EXPECT_NO_THROW(diagram->stopModelSynchronizer());
  diagram->startModelSynchronizer("stop");
  Peers peers("stop");
  diagram->stopModelSynchronizer();
  // The snapshot is taken after the stop and compared with the text after the next edit, because
  // the peer keeps what it had already received.
  std::u16string const seen = xmlOf(peers.syntaxPeer.model);
  addLifeline(u"after stop");
  EXPECT_EQ(xmlOf(peers.syntaxPeer.model), seen) << "a stopped diagram sends nothing";
  EXPECT_NO_THROW(diagram->stopModelSynchronizer());
}

TEST_F(Synchronization, ASecondStartMovesBothModelsToTheNewId) {
  diagram->startModelSynchronizer("first");
  Peers first("first");
  // There is no stop in between: the second start has to release the first channels by itself.
  diagram->startModelSynchronizer("second");
  Peers second("second");
  std::u16string const firstSaw = xmlOf(first.syntaxPeer.model);
  addLifeline(u"A");
  EXPECT_TRUE(mirrored(second));
  EXPECT_EQ(xmlOf(first.syntaxPeer.model), firstSaw) << "the old channels are gone";
  diagram->stopModelSynchronizer();
  addLifeline(u"B");
  // The peers still hold A but not B. A difference in either model is enough for this to be false.
  EXPECT_FALSE(mirrored(second));
}

TEST_F(Synchronization, ADiagramDestroyedWhileRunningLeavesItsPeersWorking) {
  diagram->startModelSynchronizer("gone");
  Peers peers("gone");
  addLifeline(u"A");
  std::u16string const last = xmlOf(peers.syntaxPeer.model);
  // Destroys the diagram without a stop while the peers are still joined. Their content must stay
  // as it was, not be withdrawn.
  diagram.reset();
  EXPECT_EQ(xmlOf(peers.syntaxPeer.model), last);
  // The channel names are free again for a new diagram.
  sd::core::SequenceDiagram next(u"next", sd::test::kBackendRootUri, &backend);
  // The peers of the old diagram are still on these channels, so the new diagram starts with
  // others already present.
  EXPECT_NO_THROW(next.startModelSynchronizer("gone"));
}

} // namespace
