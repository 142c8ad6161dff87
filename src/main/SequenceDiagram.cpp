/*
 * Forwards the public diagram interface to a SequenceDiagramImpl, which holds the state and does
 * the work. Constructing a new diagram first builds that object and then fills it with its initial
 * content. Transactions, listener handling and the treatment of exceptions are therefore decided
 * in SequenceDiagramImpl, not here.
 */
#include <sd/core/SequenceDiagram.hpp>

#include "main/SequenceDiagramImpl.hpp"

#include <utility>

// The load constructor, serialize and the model synchronizer live in
// SequenceDiagramPersistence.cpp.

namespace sd::core {

SequenceDiagram::SequenceDiagram(ustring const& name, ustring const& backendRootUri, BackendInterface const* backend)
    : impl(std::make_unique<SequenceDiagramImpl>(name, SequenceDiagramImpl::drawDiagramId(), backendRootUri, backend)) {
  // The SequenceDiagramImpl constructor creates no interaction or view diagram and installs no
  // execution listeners; this second step does both.
  impl->createInitialContent();
}

// The source is left with a null impl. Its accessors and commands would dereference that pointer,
// so it must not be used through them afterwards.
SequenceDiagram::SequenceDiagram(SequenceDiagram&& other) noexcept : impl(std::move(other.impl)) {}

// Defaulted where SequenceDiagramImpl is a complete type, which deleting it through impl requires.
SequenceDiagram::~SequenceDiagram() = default;

// An empty fn ends in std::bad_function_call, and whatever fn throws reaches the caller.
void SequenceDiagram::modify(std::function<void(Operations*)> fn) {
  impl->modify(fn);
}

ustring const& SequenceDiagram::getName() const { return impl->getName(); }
void SequenceDiagram::setName(ustring const& name) { impl->setName(name); }
boost::uuids::uuid const& SequenceDiagram::getId() const { return impl->getId(); }
// Yields a default-constructed Interaction when the syntax model has no top-level element.
sequencediagram::lang::syntax::Interaction SequenceDiagram::getInteraction() const { return impl->getInteraction(); }
void SequenceDiagram::keepViewInSync(bool on) { impl->keepViewInSync(on); }
bool SequenceDiagram::isViewInSync() const { return impl->isViewInSync(); }
std::unique_ptr<SequenceDiagramStyler> SequenceDiagram::createStyler() { return impl->createStyler(); }
Getter const& SequenceDiagram::syntaxGetter() const { return impl->getSyntaxGetter(); }
Getter const& SequenceDiagram::viewGetter() const { return impl->getViewGetter(); }
FinderFactory const& SequenceDiagram::syntaxFinderFactory() const { return impl->getSyntaxFinderFactory(); }
FinderFactory const& SequenceDiagram::viewFinderFactory() const { return impl->getViewFinderFactory(); }
std::shared_ptr<CommandModel> const& SequenceDiagram::getCommandModel() const { return impl->getCommandModel(); }
BackendInterface const* SequenceDiagram::getBackendInterface() const { return impl->getBackendInterface(); }
ustring const& SequenceDiagram::getBackendRootUri() const { return impl->getBackendRootUri(); }
void SequenceDiagram::setBackendRootUri(ustring const& uri, ustring const& second) {
  impl->setBackendRootUri(uri, second);
}

bool SequenceDiagram::shouldExecute() const { return impl->shouldExecute(); }
void SequenceDiagram::setExecuteFlag(bool flag) { impl->setExecuteFlag(flag); }
void SequenceDiagram::simulationCommand(SequenceDiagramSimulationCommand command) { impl->simulationCommand(command); }
SequenceDiagram::ExecutionListeners const& SequenceDiagram::getExecutionListeners() const {
  return impl->getExecutionListeners();
}
void SequenceDiagram::addExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener) {
  impl->addExecutionListener(std::move(listener));
}
// Removal goes by the address of the listener, so pass a pointer to the very object that was
// added; an equal copy would not match.
void SequenceDiagram::removeExecutionListener(std::shared_ptr<SequenceDiagramExecutionListener> listener) {
  impl->removeExecutionListener(std::move(listener));
}

} // namespace sd::core
