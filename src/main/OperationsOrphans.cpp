// Orphan styles: marking a syntax element that the backend no longer matches, or taking
// the mark away again, on the view element that shows it.
#include <sd/core/Operations.hpp>

#include "main/OperationsLookups.hpp"

#include <sd/core/SequenceDiagramStyler.hpp>

#include <qf/zero/Visitor.hpp>

#include <tuple>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;

namespace {

/// "viewElementOrphaned": on the view element of an orphaned lifeline, message or message
/// end.
ustring const& viewElementOrphanedStyle() {
  static ustring const name = u"viewElementOrphaned";
  return name;
}

/// "messageLabelOrphaned": on the view element of the message whose definition is
/// orphaned.
ustring const& messageLabelOrphanedStyle() {
  static ustring const name = u"messageLabelOrphaned";
  return name;
}

/// "operandLabelOrphaned": on the view element of the operand whose alt, opt or loop
/// operand info is orphaned.
ustring const& operandLabelOrphanedStyle() {
  static ustring const name = u"operandLabelOrphaned";
  return name;
}

/// Maps one syntax element to the syntax element whose view twin carries its orphan style,
/// and to that style's name. Dispatch follows the element's superclass chain, so the
/// `MessageEnd` handler serves every kind of message end, and every class without a handler
/// of its own ends at `qf::zero::ModelElement`: the element itself with the empty name.
class UpdateOrphanStyleVisitor : public qf::zero::Visitor<std::tuple<boost::uuids::uuid, ustring>> {
public:
  using Target = std::tuple<boost::uuids::uuid, ustring>;

  UpdateOrphanStyleVisitor(Operations const* diagramOperations, qf::zero::Model const& diagramSyntax,
                           qf::zero::Model const& diagramView, qf::zero::ModelElement const& visited,
                           bool isOrphaned)
      : operations(diagramOperations), syntaxModel(diagramSyntax), viewModel(diagramView), element(visited),
        orphaned(isOrphaned) {
    registerHandler(syntax::Lifeline::metaClass(), &styleItself);
    registerHandler(syntax::Message::metaClass(), &styleItself);
    registerHandler(syntax::MessageEnd::metaClass(), &styleItself);
    registerHandler(syntax::MessageDefinition::metaClass(), &styleMessageLabel);
    registerHandler(syntax::AltOperandInfo::metaClass(), &styleOperandLabel<syntax::AltOperandInfo>);
    registerHandler(syntax::LoopOperandInfo::metaClass(), &styleOperandLabel<syntax::LoopOperandInfo>);
    registerHandler(syntax::OptOperandInfo::metaClass(), &styleOperandLabel<syntax::OptOperandInfo>);
    registerHandler(qf::zero::ModelElement::metaClass(), &unstyled);
  }
  ~UpdateOrphanStyleVisitor() override = default;

  /// The target of the element this visitor was made for.
  Target target() { return visit(element); }

private:
  static Target styleItself(qf::zero::ModelElement const& visited) {
    return Target(visited.getUuid(), viewElementOrphanedStyle());
  }
  /// A definition without its message has no target: the nil uuid, which names no view
  /// twin, so the styler changes nothing.
  static Target styleMessageLabel(qf::zero::ModelElement const& visited) {
    syntax::MessageDefinition const definition = qf::zero::element_cast<syntax::MessageDefinition>(visited);
    return Target(definition->getMessage().getUuid(), messageLabelOrphanedStyle());
  }
  /// Likewise an operand info without its operand.
  template <class Info> static Target styleOperandLabel(qf::zero::ModelElement const& visited) {
    Info const info = qf::zero::element_cast<Info>(visited);
    return Target(info->getOperand().getUuid(), operandLabelOrphanedStyle());
  }
  static Target unstyled(qf::zero::ModelElement const& visited) {
    return Target(visited.getUuid(), ustring());
  }

  // The context of the one update this visitor serves.
  [[maybe_unused]] Operations const* operations;
  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  qf::zero::ModelElement element;
  [[maybe_unused]] bool orphaned;
};

} // namespace

void Operations::updateReferencedElementOrphanState(boost::uuids::uuid const& element, bool orphaned) const {
  qf::zero::ModelElement const found = getElementOrThrow<qf::zero::ModelElement>(element);

  UpdateOrphanStyleVisitor visitor(this, syntaxModel, viewModel, found, orphaned);
  auto const [target, style] = visitor.target();

  // One styling pass per element: the styler commits its own transactions and raises the
  // change level once when it goes.
  SequenceDiagramStyler styler(this, syntaxModel, viewModel);
  if (orphaned)
    styler.addSyntaxStyle(target, style);
  else
    styler.removeSyntaxStyle(target, style);
}

} // namespace sd::core
