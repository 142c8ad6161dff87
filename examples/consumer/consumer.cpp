// A host program on the installed library: makes a diagram with two lifelines and a message,
// lays it out and saves it. It fails when the layout leaves a lifeline unplaced or the
// saved diagram does not load back to the same texts.
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>

#include <fl/i18n/Utf.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <iostream>

#include "../QuietBackend.hpp"

int main() {
  sd::examples::QuietBackend backend;
  sd::core::SequenceDiagram diagram(u"Consumer", u"backend://consumer", &backend);

  bool placed = true;
  diagram.modify([&placed](sd::core::Operations* ops) {
    boost::uuids::uuid const nil{};
    sequencediagram::lang::view::Diagram const& view = ops->getRootDiagram();
    boost::uuids::uuid const client = ops->addLifeline(u"Client", u"backend/client", nil, nil);
    boost::uuids::uuid const server =
        ops->addLifeline(u"Server", u"backend/server", nil, view->getViewElements().find(client).getUuid());
    boost::uuids::uuid const root = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
    ops->createMessage(u"request", u"backend/request", u"send", u"backend/send", client, u"receive",
                       u"backend/receive", server, nil, root);
    ops->forceFullLayout();
    for (boost::uuids::uuid const& lifeline : {client, server}) {
      auto const position = view->getViewElements().find(lifeline)->getPosition();
      placed = placed && position;
      if (position)
        std::cout << "lifeline at (" << position->x << ", " << position->y << ")\n";
    }
  });

  sd::core::SerializedSequenceDiagram const saved = diagram.serialize();
  sd::core::SequenceDiagram const loaded(saved, u"backend://consumer", &backend);
  sd::core::SerializedSequenceDiagram const resaved = loaded.serialize();
  bool const same = resaved.getSyntax() == saved.getSyntax() && resaved.getViews() == saved.getViews();
  std::cout << "saved \"" << fl::i18n::to_utf8(saved.getName()) << "\": syntax text of "
            << saved.getSyntax().size() << " code units, " << saved.getViews().size()
            << " view text; loads back " << (same ? "to the same texts" : "to DIFFERENT texts") << "\n";
  return placed && same ? 0 : 1;
}
