// Model synchronisation over named connector channels. Two started synchronizers on
// channels of the same name keep their models equal.
//
// Transport: in-process. A process-wide registry joins the synchronizers started on
// channels of one name. At every outermost commit of its model a synchronizer sends a
// change description (the elements created, the properties changed and the elements
// deleted, all by uuid) to the others, synchronously on the committing thread; each
// applies it to its own model in a transaction of its own, and what it applies is not
// sent on. A rolled-back transaction sends nothing. A description that a receiver cannot
// apply is rolled back there and reported as a warning (`qf::zero::reportException`).
// A description that arrives while the receiving model has a transaction open joins that
// transaction as a child: it goes with it if it is rolled back, and is sent back when it
// commits, which changes nothing on the other side (applying is idempotent).
//
// Synchronizers of one name are meant to be used from one thread at a time.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Model.hpp>

#include <memory>
#include <string>

namespace qf::zero::io {

/// A named endpoint in the process-wide channel registry. Channels with the same name are
/// joined: what one sends, the others receive. `endpoint` names this end (for logs).
/// Destroying a channel stops the synchronizers on it; they may be destroyed later.
class QF_ZERO_API ConnectorChannelMS {
public:
  ConnectorChannelMS(std::string name, std::string endpoint);
  ~ConnectorChannelMS();
  ConnectorChannelMS(ConnectorChannelMS const&) = delete;
  ConnectorChannelMS& operator=(ConnectorChannelMS const&) = delete;
  std::string const& getName() const noexcept;

  struct State;
  State& state() noexcept { return *state_; }

private:
  std::unique_ptr<State> state_;
};

/// Sends what its model commits over its channel and applies what arrives.
///
/// On `start` the content flows once, so that both models hold the same elements: from the
/// earliest started owner of the name to the newcomer; when only the newcomer is an owner,
/// from the newcomer to every synchronizer started already; when none is, from the
/// earliest started synchronizer to the newcomer. The receiving model is made equal to the
/// sender's: missing elements are created, values set, and elements the sender does not
/// hold destroyed, in one transaction.
///
/// `stop` ends the flow both ways; `start` again joins anew (and receives or offers the
/// content again). Stopping or destroying either side, channel or synchronizer, in any
/// order, is safe at any time, also while a change is being delivered.
class QF_ZERO_API ModelSynchronizer {
public:
  /// `owner` true: the synchronizer is the side whose model's content is offered to a peer
  /// that starts after it (and that wins over a peer that is not an owner).
  ModelSynchronizer(Model model, ConnectorChannelMS& channel, bool owner);
  ~ModelSynchronizer();
  ModelSynchronizer(ModelSynchronizer const&) = delete;
  ModelSynchronizer& operator=(ModelSynchronizer const&) = delete;
  void start();
  void stop();
  bool isRunning() const noexcept;

  struct State;

private:
  std::unique_ptr<State> state_;
};

} // namespace qf::zero::io
