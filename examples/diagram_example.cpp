// Creates a diagram, edits it and prints what its syntax and view models hold.
#include <sd/core/CommandModel.hpp>
#include <sd/core/Getter.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>
#include <sd/core/StringUtils.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <fl/i18n/Utf.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QuietBackend.hpp"

namespace {

// The count in the heading is the size of the whole model, while the lines below it list the
// top-level elements alone, so the two numbers can differ.
void printModel(char const* title, qf::zero::Model const& model) {
  std::cout << title << " (" << model->size() << " elements):\n";
  for (qf::zero::ModelElement const& top : model->getTopLevelElements())
    std::cout << "  top-level " << top->metaClass().getName() << " "
              << sd::core::StringUtils::uuidToStdStr(top.getUuid()) << "\n";
}

/// Builds two lifelines, a child lifeline, an alt with two operands and messages between
/// lifelines and to a gate, all in one edit. A message between a lifeline and its own
/// child would be refused ("DirectMessageBetweenAncestorAndDescendant").
void buildContent(sd::core::SequenceDiagram& diagram) {
  // The uuids returned by earlier steps feed later ones, so the order of the calls matters:
  // lifelines first, then the message, then the alt that follows it, then its operands and their
  // messages.
  diagram.modify([](sd::core::Operations* ops) {
    boost::uuids::uuid const nil{};
    // addLifeline takes its parent and its left neighbour as view uuids but returns a syntax uuid.
    // This helper finds the view twin of a lifeline; createMessage takes the returned uuid as it
    // is.
    auto const viewOf = [ops](boost::uuids::uuid const& lifeline) {
      return ops->getRootDiagram()->getViewElements().find(lifeline).getUuid();
    };
    boost::uuids::uuid const client = ops->addLifeline(u"Client", u"backend/client", nil, nil);
    boost::uuids::uuid const server = ops->addLifeline(u"Server", u"backend/server", nil, viewOf(client));
    // The third argument makes Worker a child of Server. Client and Server pass nil there and so
    // stay at the top level.
    boost::uuids::uuid const worker = ops->addLifeline(u"Worker", u"backend/worker", viewOf(server), nil);

    boost::uuids::uuid const root = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
    boost::uuids::uuid const request =
        ops->createMessage(u"request", u"backend/request", u"send", u"backend/send", client, u"receive",
                           u"backend/receive", server, nil, root);
    // The alt is placed by the fragment it follows, not by a message. The uuid of the receiving
    // end of "request" is therefore looked up, which puts the alt below the whole message.
    auto const requestEnd = qf::zero::element_cast<sequencediagram::lang::syntax::Message>(
                                ops->getSyntaxModel()->findElement(request))
                                ->getEnd()
                                .getUuid();
    boost::uuids::uuid const alt = ops->createCompositeFragment(
        u"alt", sequencediagram::lang::syntax::AltCompositeFragment::metaClass(), requestEnd, root);
    // The first argument names the operand to follow: nil for the first one, then accepted, so
    // that refused comes second.
    boost::uuids::uuid const accepted = ops->createOperand(nil, alt);
    boost::uuids::uuid const refused = ops->createOperand(accepted, alt);
    // The sender is Client because Server is the parent of Worker, and a message between those two
    // would be refused.
    ops->createMessage(u"work", u"backend/work", u"delegate", u"backend/delegate", client, u"start",
                       u"backend/start", worker, nil, accepted);
    // No receiving lifeline is given, so this message runs from Server to a gate.
    ops->createMessage(u"error", u"backend/error", u"raise", u"backend/raise", server, u"out", u"backend/out",
                       nil, nil, refused);
  });
}

/// The fragments of an operand's chain, with what lies inside composite fragments.
void printOperand(sequencediagram::lang::syntax::Operand const& operand, std::string const& indent) {
  namespace syntax = sequencediagram::lang::syntax;
  // The chain starts with a head fragment and ends with a tail fragment, which are markers and not
  // content. Starting at the head's successor and stopping at the tail leaves both out, and an
  // empty operand prints nothing.
  for (syntax::Fragment f = operand->getHeadFragment()->getNext();
       f && !f->isKindOf(syntax::OperandTailFragment::metaClass()); f = f->getNext()) {
    // The cast gives null for a fragment that is not a message event, and then the line ends after
    // the name, without a lifeline.
    std::cout << indent << f->metaClass().getName() << " \"" << fl::i18n::to_utf8(f->getName()) << "\"";
    if (auto const event = qf::zero::element_cast<syntax::MessageEvent>(f))
      std::cout << " on " << fl::i18n::to_utf8(event->getCoveredLifeline()->getDerivedName());
    std::cout << "\n";
    if (auto const composite = qf::zero::element_cast<syntax::CompositeFragment>(f))
      for (syntax::Operand const& inner : composite->getOperands()) {
        std::cout << indent << "  operand (" << inner->getOperandInfo()->metaClass().getName() << ")\n";
        // Each level adds four spaces. With the root indent of two, an inner operand line starts
        // after four spaces and its fragments after six.
        printOperand(inner, indent + "    ");
      }
  }
}

void printContent(sd::core::SequenceDiagram const& diagram) {
  namespace syntax = sequencediagram::lang::syntax;
  std::cout << "lifelines:";
  for (syntax::Lifeline const& lifeline : diagram.getInteraction()->getOwnedLifelines()) {
    std::cout << " " << fl::i18n::to_utf8(lifeline->getDerivedName());
    for (syntax::Lifeline const& child : lifeline->getChildren())
      std::cout << " " << fl::i18n::to_utf8(child->getDerivedName());
  }
  std::cout << "\nroot operand:\n";
  printOperand(diagram.getInteraction()->getRootFragment()->getOperands()[0], "  ");
}

// Returning a string lets the caller's setw pad the whole figure. A missing value gives "-", which
// keeps it apart from a real 0; 40.0 gives "40" and 12.5 gives "12.5".
std::string figure(boost::optional<double> const& value) {
  if (!value)
    return "-";
  std::ostringstream out;
  out << *value;
  return out.str();
}

/// The first view lifeline of the row that holds `lifeline`'s view twin.
sequencediagram::lang::view::Lifeline firstOfRow(sequencediagram::lang::view::Diagram const& root,
                                                 sequencediagram::lang::syntax::Lifeline const& lifeline) {
  // The view elements are looked up by the uuid of the syntax lifeline. Without a twin the result
  // is null, which diagramOrder skips. Any lifeline of the row will do as a start, as the walk
  // goes back to the leftmost one.
  auto first = qf::zero::element_cast<sequencediagram::lang::view::Lifeline>(
      root->getViewElements().find(lifeline.getUuid()));
  while (first && first->getPrevious())
    first = first->getPrevious();
  return first;
}

/// The syntax elements in the order the diagram shows them: the lifelines from left to right
/// (a parent before its children), then fragments, operands and message ends from top to
/// bottom, then the messages in the order of their start ends. Explicit stacks, so deep
/// nesting costs no call depth.
std::vector<qf::zero::ModelElement> diagramOrder(sd::core::SequenceDiagram const& diagram,
                                                 qf::zero::Model const& syntax,
                                                 sequencediagram::lang::view::Diagram const& root) {
  namespace sx = sequencediagram::lang::syntax;
  std::vector<qf::zero::ModelElement> order;
  sx::Interaction const interaction = diagram.getInteraction();

  // A stack of the view lifelines still to visit. The left-to-right order is taken from the view's
  // links, not from the order of the syntax lists.
  std::vector<sequencediagram::lang::view::Lifeline> rows;
  if (!interaction->getOwnedLifelines().empty())
    rows.push_back(firstOfRow(root, interaction->getOwnedLifelines()[0]));
  while (!rows.empty()) {
    sequencediagram::lang::view::Lifeline const twin = rows.back();
    rows.pop_back();
    // A null entry is the end of a row, pushed by getNext on its last lifeline, or a row whose
    // first lifeline has no twin.
    if (!twin)
      continue;
    auto const lifeline = qf::zero::element_cast<sx::Lifeline>(
        syntax->findElement(twin->getSyntaxElement().value_or(boost::uuids::uuid())));
    if (!lifeline)
      continue;
    order.push_back(lifeline);
    // The right neighbour is pushed before the children, so the children are popped first. For the
    // example: Client pushes Server, Server pushes null and then Worker, Worker is popped next,
    // and the order is Client, Server, Worker.
    rows.push_back(twin->getNext());
    if (!lifeline->getChildren().empty())
      rows.push_back(firstOfRow(root, lifeline->getChildren()[0]));
  }

  std::vector<sx::Message> messages;
  // This stack holds operands and fragments alike, and the casts below tell them apart.
  std::vector<qf::zero::ModelElement> pending{interaction->getRootFragment()->getOperands()[0]};
  while (!pending.empty()) {
    qf::zero::ModelElement const element = pending.back();
    pending.pop_back();
    if (auto const operand = qf::zero::element_cast<sx::Operand>(element)) {
      order.push_back(operand);
      pending.push_back(operand->getHeadFragment()->getNext());
      continue;
    }
    auto const fragment = qf::zero::element_cast<sx::Fragment>(element);
    // The tail marker or a null entry ends a chain, and the walk goes on with what an outer level
    // left on the stack.
    if (!fragment || fragment->isKindOf(sx::OperandTailFragment::metaClass()))
      continue;
    order.push_back(fragment);
    // Only the end where a message starts has a start message, so a message is not collected a
    // second time at its receiving end.
    if (auto const end = qf::zero::element_cast<sx::MessageEnd>(fragment); end && end->getStartMessage())
      messages.push_back(end->getStartMessage());
    // Pushed before the operands, so what follows a composite fragment comes after everything
    // inside it.
    pending.push_back(fragment->getNext());
    if (auto const composite = qf::zero::element_cast<sx::CompositeFragment>(fragment)) {
      auto const& operands = composite->getOperands();
      // Pushing from the last operand to the first makes operand 0 the next one popped. The index
      // is unsigned, so the test comes before the decrement takes effect: two operands give 1,
      // then 0, and none gives no pass.
      for (std::size_t i = operands.size(); i-- > 0;)
        pending.push_back(operands[i]);
    }
  }
  order.insert(order.end(), messages.begin(), messages.end());
  return order;
}

/// One line per view element, in diagram order: the class of what it shows, position, size,
/// z-order, styles.
void printLayout(sd::core::SequenceDiagram const& diagram) {
  qf::zero::Model const syntax = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(diagram);
  qf::zero::Model const view = sd::core::TestSequenceDiagramModelGetter::getViewModel(diagram);
  auto const root =
      qf::zero::element_cast<sequencediagram::lang::view::Diagram>(view->getTopLevelElements().at(0));
  // setw holds for one output only, so every column sets its own. The 28 of the first heading
  // covers the two leading spaces and the 26 used in the rows.
  std::cout << "layout:\n"
            << std::left << std::setw(28) << "  kind" << std::setw(8) << "x" << std::setw(8) << "y"
            << std::setw(8) << "width" << std::setw(8) << "height" << std::setw(6) << "z"
            << "styles\n";
  for (qf::zero::ModelElement const& shown : diagramOrder(diagram, syntax, root)) {
    sequencediagram::lang::view::ViewElement const twin = root->getViewElements().find(shown.getUuid());
    if (!twin)
      continue;
    auto const position = twin->getPosition();
    auto const size = twin->getSize();
    std::string styles;
    for (sd::core::ustring const& style : twin->getStyles())
      styles += (styles.empty() ? "" : ", ") + fl::i18n::to_utf8(style);
    // Position and size may be absent. Each coordinate is wrapped in an optional of its own, so
    // that figure prints "-" instead of reading an empty value.
    std::cout << "  " << std::setw(26) << shown->metaClass().getName() << std::setw(8)
              << figure(position ? boost::optional<double>(position->x) : boost::none) << std::setw(8)
              << figure(position ? boost::optional<double>(position->y) : boost::none) << std::setw(8)
              << figure(size ? boost::optional<double>(size->width) : boost::none) << std::setw(8)
              << figure(size ? boost::optional<double>(size->height) : boost::none) << std::setw(6)
              << figure(twin->getZOrder()) << styles << "\n";
  }
}

} // namespace

int main() {
  // Declared first and so destroyed last: both diagrams are given its address.
  sd::examples::QuietBackend backend;
  sd::core::SequenceDiagram diagram(u"Example", u"backend://example", &backend);
  std::cout << "diagram \"" << fl::i18n::to_utf8(diagram.getName()) << "\" id "
            << sd::core::StringUtils::uuidToStdStr(diagram.getId()) << "\n";

  // This edit has no operations, so what is printed next is the content the diagram has before
  // buildContent.
  diagram.modify([](sd::core::Operations*) {});

  auto const interaction = diagram.getInteraction();
  auto const rootFragment = interaction->getRootFragment();
  std::cout << "interaction change level " << interaction->getChangeLevel() << ", root fragment "
            << sd::core::StringUtils::uuidToStdStr(rootFragment.getUuid()) << " with "
            << diagram.syntaxGetter()
                   .get<sd::core::Getter::CompositeFragmentOperands>(rootFragment.getUuid())
                   .size()
            << " operand(s)\n";
  for (auto const& operand : rootFragment->getOperands())
    std::cout << "  operand " << sd::core::StringUtils::uuidToStdStr(operand.getUuid()) << " info "
              << operand->getOperandInfo()->metaClass().getName() << "\n";

  buildContent(diagram);
  printContent(diagram);

  printModel("syntax model", sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(diagram));
  printModel("view model", sd::core::TestSequenceDiagramModelGetter::getViewModel(diagram));

  // Save the diagram and load it back: a new id, the same name, the same elements with the
  // same uuids, so the loaded diagram saves exactly the texts it was loaded from.
  sd::core::SerializedSequenceDiagram const saved = diagram.serialize();
  // The length counts UTF-16 code units, not bytes or characters; a character outside the basic
  // plane counts as two.
  std::cout << "saved: syntax text of " << saved.getSyntax().size() << " code units, "
            << saved.getViews().size() << " view text\n";
  sd::core::SequenceDiagram const loaded(saved, u"backend://example", &backend);
  sd::core::SerializedSequenceDiagram const resaved = loaded.serialize();
  // The ids are left out of the comparison, since they differ by design.
  bool const same = resaved.getSyntax() == saved.getSyntax() && resaved.getViews() == saved.getViews();
  std::cout << "loaded \"" << fl::i18n::to_utf8(loaded.getName()) << "\" id "
            << sd::core::StringUtils::uuidToStdStr(loaded.getId()) << ": "
            << (same ? "saves the same texts" : "saves DIFFERENT texts") << "\n";
  printContent(loaded);

  // Turn view sync on inside a host command, so that the layout has a transaction to write
  // into, and show where every view element went.
  std::unique_ptr<sd::core::CommandTransaction> command = diagram.getCommandModel()->beginTransaction();
  diagram.keepViewInSync(true);
  // The commit closes the transaction before printLayout reads the positions. The texts were saved
  // earlier, so this layout is not part of them.
  command->commit();
  printLayout(diagram);
  // Only the comparison of the saved texts decides the exit code; the printed layout has no
  // influence on it.
  return same ? 0 : 1;
}
