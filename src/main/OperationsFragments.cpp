// Composite fragments and operands: creating fragments of a chosen kind in an operand's
// chain, adding operands to them, the loop bounds; and the view-twin and anchor helpers
// that the message and fragment edits share.
#include <sd/core/Operations.hpp>

#include "main/CommandErrors.hpp"
#include "main/OperationsLookups.hpp"

#include <qf/zero/Meta.hpp>

#include <boost/uuid/nil_generator.hpp>

#include <array>
#include <cstddef>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

namespace {

/// The fragment kinds that hold exactly one operand.
bool takesOneOperand(qf::zero::meta::Class const& kind) {
  static std::array<qf::zero::meta::Class const*, 8> const oneOperandKinds = {
      &syntax::OptCompositeFragment::metaClass(),   &syntax::LoopCompositeFragment::metaClass(),
      &syntax::BreakCompositeFragment::metaClass(), &syntax::AssertCompositeFragment::metaClass(),
      &syntax::NegCompositeFragment::metaClass(),   &syntax::RootCompositeFragment::metaClass(),
      &syntax::SeqCompositeFragment::metaClass(),   &syntax::StrictCompositeFragment::metaClass(),
  };
  for (qf::zero::meta::Class const* oneOperandKind : oneOperandKinds)
    if (kind.isKindOf(*oneOperandKind))
      return true;
  return false;
}

/// Position in `operands` directly behind the operand `preceding`; the front for a nil
/// uuid; "InvalidModelElement" when no operand of the list has that uuid.
std::size_t operandPosition(qf::zero::ElementList<syntax::Operand> const& operands,
                            boost::uuids::uuid const& preceding) {
  if (preceding.is_nil())
    return 0;
  auto const& items = operands.items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i]->getUuid() == preceding)
      return i + 1;
  raiseInvalidModelElement();
}

} // namespace

void Operations::registerViewTwin(view::ViewElement const& twin, boost::uuids::uuid const& syntaxElement) const {
  twin->setSyntaxElement(boost::optional<qf::zero::Uuid>(syntaxElement));
  getRootDiagram()->getViewElementsMutable().insert(twin, 0);
}

void Operations::createViewTwin(boost::uuids::uuid const& syntaxElement) const {
  registerViewTwin(view::ViewElement::create(viewModel, boost::uuids::nil_uuid()), syntaxElement);
}

syntax::Fragment Operations::getAnchorFragment(syntax::Operand const& operand, boost::uuids::uuid const& anchor) const {
  if (anchor.is_nil()) {
    syntax::OperandHeadFragment head = operand->getHeadFragment();
    if (!head)
      raiseInvalidModelElement();
    return head;
  }
  // What goes behind the anchor joins the anchor's chain, so the anchor must lie in the
  // operand's chain (the root fragment lies in none) and must not be its tail.
  auto const fragment = getElementOrThrow<syntax::Fragment>(anchor);
  if (fragment->getParent() != operand || fragment->isKindOf(syntax::OperandTailFragment::metaClass()))
    raiseInvalidModelElement();
  return fragment;
}

boost::uuids::uuid Operations::createCompositeFragment(ustring const& name, qf::zero::meta::Class const& kind,
                                                       boost::uuids::uuid const& anchor,
                                                       boost::uuids::uuid const& operand) const {
  // Only composite-fragment kinds may be made here; anything else is refused before an
  // element of that class exists.
  if (!kind.isKindOf(syntax::CompositeFragment::metaClass()))
    raiseInvalidModelElement();
  // The operand and the anchor are checked before the fragment exists.
  auto const target = getElementOrThrow<syntax::Operand>(operand);
  syntax::Fragment const anchorFragment = getAnchorFragment(target, anchor);
  auto const fragment =
      qf::zero::element_cast<syntax::CompositeFragment>(kind.instantiate(syntaxModel, boost::uuids::nil_uuid()));
  fragment->setName(name);
  anchorFragment->setNext(fragment);
  target->getCompositeFragmentsMutable().insert(fragment);
  createViewTwin(fragment.getUuid());
  return fragment.getUuid();
}

boost::uuids::uuid Operations::createOperand(boost::uuids::uuid const& precedingOperand,
                                             boost::uuids::uuid const& compositeFragment) const {
  auto const fragment = getElementOrThrow<syntax::CompositeFragment>(compositeFragment);
  if (takesOneOperand(fragment->metaClass()) && !fragment->getOperands().empty())
    raiseCommandError(commandKeys::CompositeFragmentTypeMustHaveOneOperand);
  auto const operand = syntax::Operand::create(syntaxModel, boost::uuids::nil_uuid());
  operand->setUp();
  auto operands = fragment->getOperandsMutable();
  operands.insert(operandPosition(operands, precedingOperand), operand);
  createOperandInfo(operand);
  createViewTwin(operand.getUuid());
  return operand.getUuid();
}

void Operations::setLoopBounds(boost::uuids::uuid const& loopFragment, unsigned int min, unsigned int max) const {
  if (max != 0 && max < min)
    raiseCommandError(commandKeys::InvalidLoopBoundSpecification);
  auto const loop = getElementOrThrow<syntax::LoopCompositeFragment>(loopFragment);
  loop->setMin(min);
  loop->setMax(max);
}

} // namespace sd::core
