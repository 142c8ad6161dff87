// Saving and loading a diagram in the framework's XML form, and mirroring its two models to
// a peer over the framework's connector channels.
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>

#include "main/LoadChecks.hpp"
#include "main/SequenceDiagramImpl.hpp"

#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>
#include <qf/zero/io/Synchronization.hpp>

#include <boost/none.hpp>

#include <memory>
#include <utility>

namespace sd::core {

namespace {

char const* const kViewChannelPrefix = "/sequencediagram/viewModel/";
char const* const kSyntaxChannelPrefix = "/sequencediagram/syntaxModel/";

/// The common set-up of a loaded diagram. A record without a view text is refused before
/// anything is built: the loaded diagram must end with its view diagram, and there is no
/// text to take it from.
std::unique_ptr<SequenceDiagramImpl> loadSetUp(SerializedSequenceDiagram const& serialized,
                                               ustring const& backendRootUri, BackendInterface const* backend) {
  if (serialized.getViews().empty())
    LoadChecks::raiseMissingViewModel();
  return std::make_unique<SequenceDiagramImpl>(serialized.getName(), SequenceDiagramImpl::drawDiagramId(),
                                               backendRootUri, backend);
}

std::u16string serializeModel(qf::zero::io::XmlSerializer const& serializer, qf::zero::Model const& model) {
  std::u16string text;
  serializer.serialize(model, qf::zero::io::SerializationOutput::forUTF16String(text));
  return text;
}

/// Replaces one model's channel and synchronizer by a started pair on `name`. The new pair
/// is built before the old one goes, so a failure to build it leaves the old pair in its
/// slots; the old synchronizer is released before the channel it works on.
void replaceSynchronizer(qf::zero::Model const& model, std::string const& name,
                         std::shared_ptr<qf::zero::io::ConnectorChannelMS>& channelSlot,
                         std::shared_ptr<qf::zero::io::ModelSynchronizer>& synchronizerSlot) {
  auto channel = std::make_unique<qf::zero::io::ConnectorChannelMS>(name, name);
  auto synchronizer = std::make_unique<qf::zero::io::ModelSynchronizer>(model, *channel, true);
  synchronizerSlot.reset();
  channelSlot = std::move(channel);
  synchronizerSlot = std::move(synchronizer);
  synchronizerSlot->start();
}

} // namespace

SerializedSequenceDiagram SequenceDiagram::serialize() const {
  qf::zero::io::XmlSerializer const serializer;
  SerializedSequenceDiagram serialized(impl->name, serializeModel(serializer, impl->syntaxModel));
  serialized.addView(serializeModel(serializer, impl->viewModel));
  return serialized;
}

// Loading reads untrusted text. After the two parses, and before anything is committed,
// `LoadChecks::verify` makes sure the models hold what the edit operations and the layout
// rely on; a record that fails is refused with "sequencediagram:Command"
// "InvalidDiagramContent" (the argument names the check), one without a view text with
// "MissingViewModel" (SerializedSequenceDiagram.hpp lists them). Any refusal, the parser's
// own included, destroys the uncommitted transactions, then the implementation object: no
// diagram exists.
SequenceDiagram::SequenceDiagram(SerializedSequenceDiagram const& serialized, ustring const& backendRootUri,
                                 BackendInterface const* backend)
    : impl(loadSetUp(serialized, backendRootUri, backend)) {
  qf::zero::Transaction syntaxTransaction = impl->syntaxModel->beginTransaction(false);
  qf::zero::Transaction viewTransaction = impl->viewModel->beginTransaction(false);
  qf::zero::io::ParseCustomizer customizer;
  customizer.setEvolveIfNeeded(true);
  qf::zero::io::XmlParser syntaxParser(customizer, impl->syntaxModel);
  syntaxParser.parse(serialized.getSyntax());
  qf::zero::io::XmlParser viewParser(customizer, impl->viewModel);
  viewParser.parse(*serialized.getViews().begin());
  LoadChecks::verify(impl->syntaxModel, impl->viewModel);
  commitEdit(syntaxTransaction, viewTransaction);
  impl->installListeners();
}

void SequenceDiagram::startModelSynchronizer(std::string id) {
  replaceSynchronizer(impl->viewModel, kViewChannelPrefix + id, impl->viewChannel, impl->viewSynchronizer);
  replaceSynchronizer(impl->syntaxModel, kSyntaxChannelPrefix + id, impl->syntaxChannel, impl->syntaxSynchronizer);
}

void SequenceDiagram::stopModelSynchronizer() {
  if (!impl->viewSynchronizer || !impl->syntaxSynchronizer)
    return;
  impl->viewSynchronizer->stop();
  impl->syntaxSynchronizer->stop();
  impl->viewSynchronizer.reset();
  impl->viewChannel.reset();
  impl->syntaxSynchronizer.reset();
  impl->syntaxChannel.reset();
}

} // namespace sd::core
