/*
 * Keeps a sequence diagram as two models, one for syntax and one for view, and changes them in
 * paired transactions that end in one shared commit step. Construction leaves the content to a
 * separate call, which builds the first elements, commits them and only then installs the backend
 * and execution listeners. Later edits arrive as a callback that runs between opening the pair and
 * committing it. Simulation control runs beside this: a flag or command goes to the execution
 * listeners first, and commands then go on to the backend under the current root URI.
 */
#include "main/SequenceDiagramImpl.hpp"

#include "backend/ApplyStylesFromBackendListener.hpp"
#include "backend/DirtyBackendListener.hpp"
#include "backend/ExecuteFlagListener.hpp"
#include "backend/StepForwardListener.hpp"
#include "backend/StylingExecutionListener.hpp"
#include "main/CommandErrors.hpp"
#include "main/QFZeroCommandModel.hpp"

#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>
#include <vksv/Diagnostics.hpp>

#include <boost/uuid/random_generator.hpp>

#include <utility>
#include <vector>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

// Both transactions are tested before either is committed, so one found closed on either side
// stops both commits. The one still open is then rolled back too, which keeps the two models in
// step.
void commitEdit(qf::zero::Transaction& syntaxTransaction, qf::zero::Transaction& viewTransaction) {
  if (!syntaxTransaction.isOpen() || !viewTransaction.isOpen()) {
    syntaxTransaction.rollBack();
    viewTransaction.rollBack();
    raiseCommandError(commandKeys::TransactionCommitRefused);
  }
  syntaxTransaction.commit(boost::none);
  viewTransaction.commit(boost::none);
}

// The generator is local, so calls share no state, and each call yields a random UUID.
boost::uuids::uuid SequenceDiagramImpl::drawDiagramId() {
  boost::uuids::random_generator generate;
  return generate();
}

// Members are initialised in the order of their declaration, so both models must be declared
// before the operations, getters, finder factories and command model built from them.
SequenceDiagramImpl::SequenceDiagramImpl(ustring const& diagramName, boost::uuids::uuid const& diagramId,
                                         ustring const& rootUri, BackendInterface const* backend)
    : name(diagramName), id(diagramId), backendRootUri(rootUri),
      syntaxModel(qf::zero::Model::create(boost::uuids::uuid(), qf::zero::ModelConstellation(),
                                          qf::zero::DefaultWorkQueueFactory())),
      viewModel(qf::zero::Model::create(boost::uuids::uuid(), qf::zero::ModelConstellation(),
                                        qf::zero::DefaultWorkQueueFactory())),
      backendInterface(backend), operations(std::make_unique<Operations>(syntaxModel, viewModel)),
      syntaxGetter(syntaxModel), viewGetter(viewModel), syntaxFinderFactory(syntaxModel),
      viewFinderFactory(viewModel), commandModel(std::make_shared<QFZeroCommandModel>(syntaxModel, viewModel)) {
  // Made in the body because it receives `this`: by now the members set in the initialiser list
  // exist.
  applyStylesListener = std::make_unique<ApplyStylesFromBackendListener>(syntaxModel, viewModel, this);
}

// Defaulted here, where the listener headers are included, because `std::unique_ptr` needs the
// complete type to delete what it owns.
SequenceDiagramImpl::~SequenceDiagramImpl() = default;

void SequenceDiagramImpl::createInitialContent() {
  qf::zero::Transaction syntaxTransaction = syntaxModel->beginTransaction(false);
  qf::zero::Transaction viewTransaction = viewModel->beginTransaction(false);
  {
    syntax::Interaction const interaction = syntax::Interaction::create(syntaxModel, boost::uuids::uuid());
    syntax::RootCompositeFragment const rootFragment =
        syntax::RootCompositeFragment::create(syntaxModel, boost::uuids::uuid());
    syntax::Operand const operand = syntax::Operand::create(syntaxModel, boost::uuids::uuid());
    operand->setUp();
    rootFragment->getOperandsMutable().insert(operand);
    operations->createOperandInfo(operand);
    interaction->setRootFragment(rootFragment);
    view::Diagram::create(viewModel, boost::uuids::uuid());
    commitEdit(syntaxTransaction, viewTransaction);
    // Comes after the commit, so these listeners are not yet in place while the initial content is
    // built and committed.
    installListeners();
  }
}

void SequenceDiagramImpl::installListeners() {
  dirtyBackendListener = std::make_unique<DirtyBackendListener>(backendRootUri, backendInterface, syntaxModel, viewModel);
  // The set orders them by address, so they are later told in no particular order of
  // their own; none of the three depends on it.
  executionListeners.insert(std::make_shared<StylingExecutionListener>(this));
  executionListeners.insert(std::make_shared<StepForwardListener>(this));
  executionListeners.insert(std::make_shared<ExecuteFlagListener>(this));
}

// If `fn` throws, the exception leaves before the view is synchronised and before `commitEdit` is
// reached.
void SequenceDiagramImpl::modify(std::function<void(Operations*)> const& fn) {
  qf::zero::Transaction syntaxTransaction = syntaxModel->beginTransaction(false);
  qf::zero::Transaction viewTransaction = viewModel->beginTransaction(false);
  if (!fn)
    throw std::bad_function_call();
  fn(operations.get());
  if (!syntaxTransaction.isOpen() || !viewTransaction.isOpen())
    commitEdit(syntaxTransaction, viewTransaction); // refuses: `fn` rolled them back
  // Both follow-up steps run while the transactions are still open, so what they change is
  // committed together with the edits of `fn`.
  operations->syncView();
  operations->updateModelChangeLevel();
  commitEdit(syntaxTransaction, viewTransaction);
}

// Gives a default-constructed interaction while the syntax model is empty, as before
// `createInitialContent()`. Otherwise it takes the first top-level element, so the interaction has
// to stay first in that list.
syntax::Interaction SequenceDiagramImpl::getInteraction() const {
  std::vector<qf::zero::ModelElement> const topLevelElements = syntaxModel->getTopLevelElements();
  if (topLevelElements.empty())
    return syntax::Interaction();
  return qf::zero::element_cast<syntax::Interaction>(topLevelElements.front());
}

// The styler gets a bare pointer to the operations owned here, so it must not be used after this
// diagram is gone.
std::unique_ptr<SequenceDiagramStyler> SequenceDiagramImpl::createStyler() const {
  return std::make_unique<SequenceDiagramStyler>(operations.get(), syntaxModel, viewModel);
}

// Before the listeners are installed only the field changes; `installListeners()` later hands that
// value to the dirty listener.
void SequenceDiagramImpl::setBackendRootUri(ustring const& uri, ustring const&) {
  backendRootUri = uri;
  if (dirtyBackendListener)
    dirtyBackendListener->setBackendRootUri(uri);
}

// ---- simulation control ------------------------------------------------------------------

namespace {

/// Tells every listener in set order; what one throws becomes a warning and the walk goes on.
/// The walk runs over a copy of the set, so a listener may add or remove listeners while it
/// is told: one removed before its turn (itself included) is not told afterwards, one added
/// is told from the next notification on. The copy also keeps each listener alive while it
/// is told.
template <class Notify> void notifyEach(SequenceDiagramImpl::ExecutionListeners const& listeners, Notify notify) {
  std::vector<std::shared_ptr<SequenceDiagramExecutionListener>> const snapshot(listeners.begin(),
                                                                                listeners.end());
  for (std::shared_ptr<SequenceDiagramExecutionListener> const& listener : snapshot) {
    // Looks in the live set, not the copy, so `listeners` must stay a reference. With A, B and C
    // in the copy, if A removes B, the count for B is 0 and C is told next.
    if (listeners.count(listener) == 0)
      continue;
    try {
      notify(*listener);
    } catch (...) {
      vksvReportAsWarning(vksvCreateDiagnosticFromCatchClause());
    }
  }
}

} // namespace

// The field is set before the walk, so it already holds the new value while listeners are told.
// They are told even when the flag does not change.
void SequenceDiagramImpl::setExecuteFlag(bool flag) {
  executeFlag = flag;
  notifyEach(executionListeners, [flag](SequenceDiagramExecutionListener& l) { l.observeShouldExecute(flag); });
}

// A step while the execute flag is off first runs a whole START. Listeners then see START and
// STEP_FORWARD, while the backend gets START and CONTINUE. With the flag on, they see STEP_FORWARD
// and the backend gets CONTINUE alone. The nested call goes one level deep, since START does not
// meet the condition.
void SequenceDiagramImpl::simulationCommand(SequenceDiagramSimulationCommand command) {
  if (command == STEP_FORWARD && !executeFlag)
    simulationCommand(START);
  notifyEach(executionListeners, [command](SequenceDiagramExecutionListener& l) { l.observeSimCommand(command); });
  backendInterface->simulationCommand(backendRootUri, command == STEP_FORWARD ? CONTINUE : command);
}

// A null pointer is dropped here because `notifyEach` dereferences its entries without a test.
// Adding the same listener twice keeps one entry, so it is told once.
void SequenceDiagramImpl::addExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener) {
  if (listener)
    executionListeners.insert(std::move(listener));
}

// Matches by pointer; a listener that is not in the set leaves it unchanged.
void SequenceDiagramImpl::removeExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener) {
  executionListeners.erase(listener);
}

} // namespace sd::core
