// The implementation object behind SequenceDiagram: the two models and everything that
// works on them.
#pragma once

#include <sd/core/BackendInterface.hpp>
#include <sd/core/CommandModel.hpp>
#include <sd/core/FinderFactory.hpp>
#include <sd/core/Getter.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SequenceDiagramExecutionListener.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>
#include <sd/core/Types.hpp>

#include <qf/zero/Listener.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Synchronization.hpp>

#include <boost/uuid/uuid.hpp>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace sd::core {

class ApplyStylesFromBackendListener;
class DirtyBackendListener;

/// Commits an edit's pair of transactions, syntax then view. When either is no longer open
/// (a transaction begun before them was rolled back meanwhile, taking them along), both
/// are rolled back and "sequencediagram:Command" "TransactionCommitRefused" is raised
/// instead, so an edit is kept on both models or on neither and never reported as kept
/// when it was not. A commit asked while transactions begun inside the edit are still open
/// is deferred by the framework until they close; the edit is then kept.
void commitEdit(qf::zero::Transaction& syntaxTransaction, qf::zero::Transaction& viewTransaction);

/// Owns the model handles, the edit interface, getters, finder factories, the command
/// model, the model listeners, the synchronizers and the execution listeners of one
/// diagram. The members are destroyed in the reverse of their declaration order, which is
/// the order the diagram's teardown needs: listeners first, then the objects over the
/// models, the synchronizers, and the models last.
class SequenceDiagramImpl {
public:
  using ExecutionListeners = SequenceDiagram::ExecutionListeners;

  /// A fresh random version-4 uuid from the operating system's random source; raises
  /// `boost::uuids::entropy_error` when the source fails.
  static boost::uuids::uuid drawDiagramId();

  /// The set-up that every diagram starts with: two empty models, the edit interface,
  /// getters, finder factories, the command model and the backend-styles listener (already
  /// on the syntax model, so it hears of the first commit).
  SequenceDiagramImpl(ustring const& name, boost::uuids::uuid const& id, ustring const& backendRootUri,
                      BackendInterface const* backend);
  ~SequenceDiagramImpl();
  SequenceDiagramImpl(SequenceDiagramImpl const&) = delete;
  SequenceDiagramImpl& operator=(SequenceDiagramImpl const&) = delete;

  /// The content of a new diagram, in one committed transaction per model: an interaction
  /// whose root fragment holds one operand with its operand info, and an empty view diagram.
  void createInitialContent();
  /// Last step of every constructor, after its commits: the dirty listener and the
  /// execution listeners.
  void installListeners();

  /// The edit bracket of `SequenceDiagram::modify`.
  void modify(std::function<void(Operations*)> const& fn);

  ustring const& getName() const noexcept { return name; }
  void setName(ustring const& newName) { name = newName; }
  boost::uuids::uuid const& getId() const noexcept { return id; }
  /// The syntax model's first top-level element, taken as the interaction.
  sequencediagram::lang::syntax::Interaction getInteraction() const;
  void keepViewInSync(bool on) { operations->keepViewInSync(on); }
  bool isViewInSync() const noexcept { return operations->isViewInSync(); }
  std::unique_ptr<SequenceDiagramStyler> createStyler() const;
  Getter const& getSyntaxGetter() const noexcept { return syntaxGetter; }
  Getter const& getViewGetter() const noexcept { return viewGetter; }
  FinderFactory const& getSyntaxFinderFactory() const noexcept { return syntaxFinderFactory; }
  FinderFactory const& getViewFinderFactory() const noexcept { return viewFinderFactory; }
  std::shared_ptr<CommandModel> const& getCommandModel() const noexcept { return commandModel; }
  BackendInterface const* getBackendInterface() const noexcept { return backendInterface; }
  ustring const& getBackendRootUri() const noexcept { return backendRootUri; }
  void setBackendRootUri(ustring const& uri, ustring const& second);

  qf::zero::Model const& getSyntaxModel() const noexcept { return syntaxModel; }
  qf::zero::Model const& getViewModel() const noexcept { return viewModel; }
  Operations* getOperations() const noexcept { return operations.get(); }

  // ---- simulation control ----------------------------------------------------------------
  bool shouldExecute() const noexcept { return executeFlag; }
  void setExecuteFlag(bool flag);
  void simulationCommand(SequenceDiagramSimulationCommand command);
  ExecutionListeners const& getExecutionListeners() const noexcept { return executionListeners; }
  void addExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener);
  void removeExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener);

private:
  /// Persistence and synchronisation (SequenceDiagramPersistence.cpp) use the channel and
  /// synchronizer slots directly.
  friend class SequenceDiagram;

  ustring name;
  boost::uuids::uuid id;
  ustring backendRootUri;
  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  // Synchronisation slots, each the only owner of its object and null while
  // synchronisation is off. A shared pointer captures its deleter where it is filled, so
  // this class links without the synchronizer's code; fill them from a std::unique_ptr.
  std::shared_ptr<qf::zero::io::ConnectorChannelMS> viewChannel;
  std::shared_ptr<qf::zero::io::ModelSynchronizer> viewSynchronizer;
  std::shared_ptr<qf::zero::io::ConnectorChannelMS> syntaxChannel;
  std::shared_ptr<qf::zero::io::ModelSynchronizer> syntaxSynchronizer;
  BackendInterface const* backendInterface;
  std::unique_ptr<Operations> operations;
  Getter syntaxGetter;
  Getter viewGetter;
  FinderFactory syntaxFinderFactory;
  FinderFactory viewFinderFactory;
  std::shared_ptr<CommandModel> commandModel;
  std::unique_ptr<ApplyStylesFromBackendListener> applyStylesListener;
  std::unique_ptr<DirtyBackendListener> dirtyBackendListener;
  /// Never filled: no construction path installs the model assertion listeners.
  std::unique_ptr<std::vector<std::unique_ptr<qf::zero::Listener>>> assertionListeners;
  ExecutionListeners executionListeners;
  bool executeFlag = false;
};

} // namespace sd::core
