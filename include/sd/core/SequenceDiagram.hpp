// The diagram document: two models (syntax and view), the edit bracket, persistence,
// model synchronisation and simulation control of one sequence diagram.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/SequenceDiagramExecutionListener.hpp>
#include <sd/core/SequenceDiagramSimulationCommand.hpp>
#include <sd/core/Types.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <boost/uuid/uuid.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace sd::core {

class BackendInterface;
class CommandModel;
class FinderFactory;
class Getter;
class Operations;
class SequenceDiagramImpl;
class SequenceDiagramStyler;
class SerializedSequenceDiagram;

/// One sequence diagram. Every edit runs through `modify`, which wraps the caller's function
/// in one transaction per model. The backend is borrowed: it must not be null and must
/// outlive the diagram. Moved-from diagrams hold nothing; only their destructor may run.
class SD_CORE_API SequenceDiagram {
public:
  using ExecutionListeners = std::set<std::shared_ptr<SequenceDiagramExecutionListener>>;

  /// A new diagram: an interaction with its root fragment and that fragment's operand, and
  /// an empty view diagram. Its id is a fresh random version-4 uuid.
  SequenceDiagram(ustring const& name, ustring const& backendRootUri, BackendInterface const* backend);
  /// A diagram loaded from its saved form; it gets a fresh random id.
  SequenceDiagram(SerializedSequenceDiagram const& serialized, ustring const& backendRootUri,
                  BackendInterface const* backend);
  SequenceDiagram(SequenceDiagram&& other) noexcept;
  ~SequenceDiagram();
  SequenceDiagram(SequenceDiagram const&) = delete;
  SequenceDiagram& operator=(SequenceDiagram const&) = delete;
  SequenceDiagram& operator=(SequenceDiagram&&) = delete;

  /// Runs `fn` inside one transaction on each model, then lays the view out (when view sync
  /// is on) and raises the change level, and commits syntax then view. Whatever `fn`
  /// throws reaches the caller and discards every change; an empty `fn` throws
  /// `std::bad_function_call`.
  ///
  /// `fn` may leave a styler or a command transaction that it made open: the edit's commit
  /// then completes when they close, and the edit is kept. It may also destroy a styler
  /// made before the call: the styler's commit waits for the edit's. When `fn` rolls back
  /// (or destroys) a command transaction begun before the call, that takes the edit's
  /// transactions along; the edit is then not kept and "sequencediagram:Command"
  /// "TransactionCommitRefused" is raised instead of returning.
  void modify(std::function<void(Operations*)> fn);

  ustring const& getName() const;
  void setName(ustring const& name);
  boost::uuids::uuid const& getId() const;
  /// The syntax model's first top-level element.
  sequencediagram::lang::syntax::Interaction getInteraction() const;
  /// Turning view sync on lays the view out at once, in no transaction of the diagram's own:
  /// a host calls it inside a transaction of its own (a command transaction from
  /// `getCommandModel`), into which the layout writes. With no transaction open the flag is
  /// stored all the same and the framework's refusal of the first write ("qf0:messages"
  /// "NoActiveTransaction") reaches the caller; every later `modify` lays the view out.
  void keepViewInSync(bool on);
  bool isViewInSync() const;
  /// A styler with its own pair of transactions, committed when it is destroyed.
  std::unique_ptr<SequenceDiagramStyler> createStyler();
  Getter const& syntaxGetter() const;
  Getter const& viewGetter() const;
  FinderFactory const& syntaxFinderFactory() const;
  FinderFactory const& viewFinderFactory() const;
  std::shared_ptr<CommandModel> const& getCommandModel() const;
  BackendInterface const* getBackendInterface() const;
  ustring const& getBackendRootUri() const;
  /// Assigns `uri` here and in the dirty listener; `second` is accepted and not used.
  void setBackendRootUri(ustring const& uri, ustring const& second);

  // ---- persistence and synchronisation ----------------------------------------------------
  SerializedSequenceDiagram serialize() const;
  /// Mirrors both models over the channels "/sequencediagram/viewModel/" + id and
  /// "/sequencediagram/syntaxModel/" + id. While running, a second call replaces both pairs,
  /// the view pair first, then the syntax pair; for each model the new channel and
  /// synchronizer are built, then the old synchronizer is released, then the old channel,
  /// and the new synchronizer starts. A failure while building a pair leaves that model's
  /// old pair in place (after a failure on the syntax model the view model already runs on
  /// the new id).
  void startModelSynchronizer(std::string id);
  void stopModelSynchronizer();

  // ---- simulation control ----------------------------------------------------------------
  bool shouldExecute() const;
  /// Stores the flag and tells every execution listener, also when it does not change.
  void setExecuteFlag(bool flag);
  /// Tells every execution listener, then the backend (STEP_FORWARD goes to the backend as
  /// CONTINUE, preceded by a full START while the execute flag is off).
  void simulationCommand(SequenceDiagramSimulationCommand command);
  /// The listeners, ordered by address. The diagram's own walks (`setExecuteFlag`,
  /// `simulationCommand`) go over a copy: a listener may add or remove listeners while it
  /// is told; one removed is not told afterwards, one added is told from the next
  /// notification on. A host that walks this set to tell the listeners itself and lets
  /// them change the set walks a copy too.
  ExecutionListeners const& getExecutionListeners() const;
  /// Adds `listener` (once); a null pointer is ignored.
  void addExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener);
  void removeExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener);

private:
  friend class TestSequenceDiagramModelGetter;
  std::unique_ptr<SequenceDiagramImpl> impl;
};

} // namespace sd::core
