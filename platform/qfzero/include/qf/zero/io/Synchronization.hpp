// Model synchronisation over named connector channels. Two started synchronizers on
// channels of the same name keep their models equal.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Model.hpp>

#include <memory>
#include <string>

namespace qf::zero::io {

/// A named endpoint in the process-wide channel registry. Channels with the same name are
/// joined: what one sends, the others receive.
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

/// Sends what its model commits over its channel and applies what arrives. See the
/// implementation for the transport.
class QF_ZERO_API ModelSynchronizer {
public:
  /// `owner` true: the synchronizer is the side that offers its model's content to a peer
  /// that starts after it.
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
