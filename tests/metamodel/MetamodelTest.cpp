// The generated classes: the derived name, the backend element link, the containment tree,
// the view diagram's map, optional view values and the reflective description of the
// classes.
#include <qf/zero/Errors.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <foundation/core/except/IException.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using qf::zero::Model;
using qf::zero::Transaction;

// Runs the callable and turns a raised library exception into "catalog:key", or gives "nothing" if
// it returns normally. Exceptions of other types are not caught and fail the test that called it.
template <class F> std::string raisedKey(F&& f) {
  try {
    f();
  } catch (foundation::core::except::IException const& e) {
    return e.catalog() + ":" + e.key();
  }
  return "nothing";
}

// Gives each test an empty model with a transaction already open, as the tests create and change
// elements right away.
class SyntaxModel : public ::testing::Test {
protected:
  // The new lifeline has a name but no parent; the test decides where it is attached.
  syntax::Lifeline lifeline(std::u16string const& name) {
    syntax::Lifeline l = syntax::Lifeline::create(model);
    l->setName(name);
    return l;
  }
  Model model = Model::create();
  // Declared after the model it belongs to, so it is built after the model and destroyed before
  // it.
  Transaction t = model->beginTransaction();
};

// The name is put together from the chain of lifeline parents with "/" between them. The
// interaction contains the topmost lifeline but is not a lifeline parent, so it adds nothing to
// the name.
TEST_F(SyntaxModel, TheDerivedNameJoinsTheAncestorsNames) {
  syntax::Interaction interaction = syntax::Interaction::create(model);
  syntax::Lifeline car = lifeline(u"Car"), engine = lifeline(u"Engine"), starter = lifeline(u"Starter");
  interaction->getOwnedLifelinesMutable().insert(car);
  car->getChildrenMutable().insert(engine);
  engine->getChildrenMutable().insert(starter);
  EXPECT_EQ(car->getDerivedName(), u"Car") << "a lifeline of the interaction has no lifeline parent";
  EXPECT_EQ(engine->getDerivedName(), u"Car/Engine");
  EXPECT_EQ(starter->getDerivedName(), u"Car/Engine/Starter");
  EXPECT_FALSE(car->hasParent());
  EXPECT_EQ(starter->getParent(), engine);
  // Moving a subtree renames it.
  syntax::Lifeline truck = lifeline(u"Truck");
  // Only the child's end is set, yet the old parent's children must lose the engine as well. The
  // starter itself is not touched; its name changes because its ancestors did.
  engine->setParent(truck);
  EXPECT_EQ(starter->getDerivedName(), u"Truck/Engine/Starter");
  EXPECT_TRUE(car->getChildren().empty());
  EXPECT_EQ(lifeline(u"Loose")->getDerivedName(), u"Loose");
}

// The link has two ends, a single syntax element on one side and an ordered list on the other.
// Writing either end has to update the other, and a backend element is never in two lists at once.
TEST_F(SyntaxModel, BackendElementsAndTheirSyntaxElementStayInStep) {
  syntax::Lifeline l = lifeline(u"l"), m = lifeline(u"m");
  syntax::BackendElement first = syntax::BackendElement::create(model);
  syntax::BackendElement second = syntax::BackendElement::create(model);
  first->setElementID(u"id-1");
  second->setElementID(u"id-2");
  first->setSyntaxElement(l);
  second->setSyntaxElement(l);
  ASSERT_EQ(l->getBackendElements().size(), 2u);
  EXPECT_EQ(l->getBackendElements()[0]->getElementID(), u"id-1") << "the first one gives the backend id";
  EXPECT_EQ(second->getSyntaxElement(), l);
  // A naive remove and append would move this element behind the second one and so change which id
  // is found at index 0.
  first->setSyntaxElement(l);
  EXPECT_EQ(l->getBackendElements()[0], first) << "setting the same element again keeps the order";
  // From the list side.
  m->getBackendElementsMutable().insert(first);
  // Inserting into the list of m takes the element out of the list of l, leaving just the second
  // one there.
  EXPECT_EQ(first->getSyntaxElement(), m);
  EXPECT_EQ(l->getBackendElements().size(), 1u);
  // Moving back with an explicit index puts it ahead of the second element again, where a plain
  // insertion would go to the end.
  l->getBackendElementsMutable().insert(0, first);
  EXPECT_EQ(l->getBackendElements()[0], first);
  EXPECT_TRUE(m->getBackendElements().empty());
  // An empty handle clears the link; the list of l then drops the element and keeps the other one.
  first->setSyntaxElement(syntax::NamedElement());
  EXPECT_FALSE(first->hasSyntaxElement());
  EXPECT_EQ(l->getBackendElements().size(), 1u);
  // Every named element has them: a message end and a composite fragment too.
  syntax::MessageEvent event = syntax::MessageEvent::create(model);
  first->setSyntaxElement(event);
  EXPECT_EQ(event->getBackendElements()[0], first);
  syntax::AltCompositeFragment alt = syntax::AltCompositeFragment::create(model);
  alt->getBackendElementsMutable().insert(first);
  EXPECT_EQ(first->getSyntaxElement(), alt);
}

// Builds one tree, setting some links from the parent and others from the child, and reads them
// back from the opposite end. The second half destroys two subtrees and counts what is left.
TEST_F(SyntaxModel, TheContainmentTreeAndItsOppositeEnds) {
  syntax::Interaction interaction = syntax::Interaction::create(model);
  syntax::RootCompositeFragment root = syntax::RootCompositeFragment::create(model);
  interaction->setRootFragment(root);
  syntax::Operand operand = syntax::Operand::create(model);
  syntax::RootOperandInfo info = syntax::RootOperandInfo::create(model);
  operand->setOperandInfo(info);
  root->getOperandsMutable().insert(operand);
  EXPECT_EQ(operand->getParent(), root);
  EXPECT_EQ(info->getOperand(), operand);
  // The container is returned as a plain pointer, hence the get() on the handle.
  EXPECT_EQ(root->getContainer(), interaction.get());

  syntax::AltCompositeFragment alt = syntax::AltCompositeFragment::create(model);
  operand->getCompositeFragmentsMutable().insert(alt);
  syntax::Operand second = syntax::Operand::create(model);
  syntax::Operand first = syntax::Operand::create(model);
  // The second operand is attached first, through its parent end; inserting the other at index 0
  // then has to push it to position 1.
  second->setParent(alt);
  alt->getOperandsMutable().insert(0, first);
  EXPECT_EQ(alt->getOperands()[0], first) << "operands are ordered";
  EXPECT_EQ(alt->getOperands()[1], second);
  syntax::AltOperandInfo altInfo = syntax::AltOperandInfo::create(model);
  // Here the child side is written and the operand's end is checked; the root operand above is
  // linked the other way round.
  altInfo->setOperand(first);
  EXPECT_EQ(first->getOperandInfo(), altInfo);
  syntax::ConditionConstraint constraint = syntax::ConditionConstraint::create(model);
  altInfo->setConstraint(constraint);
  altInfo->setCondition(u"x > 1");

  syntax::Message message = syntax::Message::create(model);
  operand->getMessagesMutable().insert(message);
  syntax::MessageEvent start = syntax::MessageEvent::create(model);
  syntax::FormalGate end = syntax::FormalGate::create(model);
  message->setStart(start);
  // The two ends of the message are linked from opposite sides: the start through the message, the
  // end through the gate.
  end->setEndMessage(message);
  EXPECT_EQ(start->getStartMessage(), message);
  // A message end has separate links for starting and for ending a message, and filling one must
  // leave the other empty.
  EXPECT_FALSE(start->hasEndMessage());
  EXPECT_EQ(message->getEnd(), end);
  syntax::MessageDefinition definition = syntax::MessageDefinition::create(model);
  definition->setMessage(message);
  EXPECT_EQ(message->getDefinition(), definition);
  definition->setDefinitionType(syntax::MessageType::MessageTriggered);
  syntax::SignalTrigger trigger = syntax::SignalTrigger::create(model);
  definition->setTrigger(trigger);
  syntax::ConditionElement element = syntax::ConditionElement::create(model);
  trigger->setElement(element);
  element->setElementFQN({u"port", u"signal"});

  // Elements that are not yet attached count as top-level, so a containment link that failed to
  // take hold would raise this number above one.
  EXPECT_EQ(model->getTopLevelElements().size(), 1u) << "everything hangs below the interaction";
  EXPECT_EQ(model->getTopLevelElements()[0], interaction);
  // Destroying the alt takes its operands, their infos and constraints along.
  alt->destroy();
  // A handle turns false once its element is destroyed. The handles are converted to the common
  // base type so that one loop can check different classes.
  for (qf::zero::ModelElement const& e :
       {qf::zero::ModelElement(first), qf::zero::ModelElement(second), qf::zero::ModelElement(altInfo),
        qf::zero::ModelElement(constraint)})
    EXPECT_FALSE(e);
  EXPECT_TRUE(operand->getCompositeFragments().empty());
  // Takes both ends, the definition, its trigger and the trigger's element along.
  message->destroy();
  EXPECT_FALSE(start || end || definition || trigger || element);
  // Fifteen elements were created. The alt took five with it, counting itself, and the message
  // six, which leaves the interaction, the root fragment, its operand and that operand's info.
  EXPECT_EQ(model->size(), 4u);
}

// The large numbers are the highest values of 32-bit and 64-bit unsigned integers. They come back
// intact only if no step on the way narrows them, and the 64-bit one would also be rounded by a
// detour through double.
TEST_F(SyntaxModel, AttributesOfTheFragmentsAndConditions) {
  syntax::LoopCompositeFragment loop = syntax::LoopCompositeFragment::create(model);
  loop->setMin(1);
  loop->setMax(4294967295u);
  EXPECT_EQ(loop->getMin(), 1u);
  EXPECT_EQ(loop->getMax(), 4294967295u);
  syntax::SignalTrigger trigger = syntax::SignalTrigger::create(model);
  trigger->setType(3);
  trigger->setSign(2);
  trigger->setPositiveReal(0.5);
  EXPECT_EQ(trigger->getPositiveReal(), 0.5);
  syntax::Interaction interaction = syntax::Interaction::create(model);
  interaction->setChangeLevel(18446744073709551615ull);
  EXPECT_EQ(interaction->getChangeLevel(), 18446744073709551615ull);
  syntax::MessageDefinition definition = syntax::MessageDefinition::create(model);
  // Compared as a number, because what matters is the default of zero and not the name of an
  // enumerator.
  EXPECT_EQ(static_cast<int>(definition->getDefinitionType()), 0) << "unset until a trigger is parsed";
  definition->setDefinitionType(syntax::MessageType::SignalTriggered);
  EXPECT_EQ(definition->getDefinitionType(), syntax::MessageType::SignalTriggered);
}

// The map takes its key from the view element's own syntax element attribute, so that attribute
// has to be set before the insertion.
TEST(ViewModel, TheDiagramMapIsKeyedByTheSyntaxElement) {
  Model model = Model::create();
  Transaction t = model->beginTransaction();
  view::Diagram diagram = view::Diagram::create(model);
  view::Lifeline lifeline = view::Lifeline::create(model);
  view::ViewElement element = view::ViewElement::create(model);
  qf::zero::Uuid const key = qf::zero::Uuid{{1}};
  lifeline->setSyntaxElement(key);
  diagram->getViewElementsMutable().insert(lifeline);
  EXPECT_EQ(diagram->getViewElements().find(key), lifeline);
  EXPECT_EQ(lifeline->getContainer(), diagram.get());
  // The element is rejected before it gets into the map, so the same handle can be given a key and
  // tried again below.
  EXPECT_EQ(raisedKey([&] { diagram->getViewElementsMutable().insert(element); }),
            "qf0:messages:InvalidValue")
      << "a view element without a syntax element has no key";
  element->setSyntaxElement(key);
  // A second element under a key already in use raises an error and does not replace the first;
  // the size stays at 1.
  EXPECT_EQ(raisedKey([&] { diagram->getViewElementsMutable().insert(element); }),
            "qf0:messages:UniquenessConstraint");
  EXPECT_EQ(diagram->getViewElements().size(), 1u);
  diagram->getViewElementsMutable().erase(key);
  EXPECT_TRUE(diagram->getViewElements().empty());
  // Erasing takes the lifeline out of the diagram without destroying it: the handle still works
  // and merely has no container.
  EXPECT_FALSE(lifeline->getContainer());
}

// New view values start out absent, which is different from being zero, so callers have to ask
// before they dereference what the getters return.
TEST(ViewModel, OptionalValuesAndStyles) {
  Model model = Model::create();
  Transaction t = model->beginTransaction();
  view::Lifeline l = view::Lifeline::create(model);
  EXPECT_FALSE(l->hasPosition());
  EXPECT_FALSE(l->hasSize());
  EXPECT_FALSE(l->hasZOrder());
  EXPECT_FALSE(l->hasSyntaxElement());
  l->setPosition(view::Position{10, 20});
  l->setSize(view::Size{3, 4});
  l->setZOrder(2.5);
  l->setTailPosition(300);
  EXPECT_EQ(l->getPosition()->y, 20);
  EXPECT_EQ(l->getSize()->width, 3);
  EXPECT_EQ(*l->getZOrder(), 2.5);
  l->getStylesMutable().insert(u"hitMessage");
  l->getStylesMutable().insert(u"currentMessage");
  // The repeated text is dropped: three insertions leave two entries, and the comparison does not
  // depend on the order in which they were inserted.
  l->getStylesMutable().insert(u"hitMessage");
  EXPECT_EQ(l->getStyles(), (qf::zero::StringSet{u"currentMessage", u"hitMessage"}));
  // Rolling back undoes the creation itself, so the handle turns false and none of the values set
  // above can be read any more.
  t.rollBack();
  EXPECT_FALSE(l);
}

// Position, size and z-order share one presence byte: each is set, cleared and rolled
// back on its own, reads the same through the reflective and the typed access, and an
// absent value stays absent whatever bits its field keeps.
TEST(ViewModel, PackedOptionalValuesAreIndependentAndUndoable) {
  Model model = Model::create();
  // Declared outside the block because the element is created in one transaction and changed in
  // the next.
  view::ViewElement e;
  {
    Transaction t = model->beginTransaction();
    e = view::ViewElement::create(model);
    e->setSize(view::Size{3, 4});
    e->setZOrder(-0.0);
    // Committing first gives the later rollback a state to return to; in a single transaction the
    // element itself would vanish.
    t.commit();
  }
  Transaction t = model->beginTransaction();
  // The three values change in different directions, absent to set, set to absent and one value to
  // another, so a mix-up between their presence bits would show.
  e->setPosition(view::Position{1, 2});
  e->setSize(boost::none);
  e->setZOrder(0.0); // +0.0 over -0.0 is a change
  EXPECT_TRUE(e->hasPosition());
  EXPECT_FALSE(e->hasSize());
  // The sign bit has to be read directly, since -0.0 and +0.0 compare equal and an ordinary
  // comparison would pass for both.
  EXPECT_FALSE(std::signbit(*e->getZOrder()));
  // Through the reflective access an absent value reads as an empty Value, while a position reads
  // as a pair of doubles.
  EXPECT_EQ(view::ViewElementImpl::p_size->getValue(*e.get()), qf::zero::Value());
  EXPECT_EQ(view::ViewElementImpl::p_position->getValue(*e.get()),
            qf::zero::Value(qf::zero::DoublePair{1, 2}));
  // Writing an empty Value clears the property just as boost::none does in the typed setter, and
  // the z-order next to it stays set.
  model->setValue(*e.get(), *view::ViewElementImpl::p_position, qf::zero::Value());
  EXPECT_FALSE(e->hasPosition());
  EXPECT_TRUE(e->hasZOrder());
  // Everything returns to the committed state: no position, size 3 by 4, and a z-order of -0.0
  // whose sign must survive as well.
  t.rollBack();
  EXPECT_FALSE(e->hasPosition());
  ASSERT_TRUE(e->hasSize());
  EXPECT_EQ(*e->getSize(), (view::Size{3, 4}));
  ASSERT_TRUE(e->hasZOrder());
  EXPECT_TRUE(std::signbit(*e->getZOrder()));
}

TEST(Metaclasses, KindsFlagsAndNames) {
  using syntax::FragmentImpl;
  qf::zero::meta::Class const& alt = syntax::AltCompositeFragment::metaClass();
  EXPECT_TRUE(alt.isKindOf(syntax::CompositeFragment::metaClass()));
  EXPECT_TRUE(alt.isKindOf(syntax::Fragment::metaClass()));
  EXPECT_TRUE(alt.isKindOf(syntax::NamedElement::metaClass()));
  EXPECT_FALSE(alt.isKindOf(syntax::Lifeline::metaClass()));
  // The relation runs one way: a class is a kind of its ancestors, but an ancestor is not a kind
  // of its descendants.
  EXPECT_FALSE(syntax::Fragment::metaClass().isKindOf(alt));
  // Metaclasses are compared by address, so there has to be exactly one object for each class,
  // whichever way it is reached.
  EXPECT_EQ(alt.getSuperclass(), &syntax::CompositeFragment::metaClass());
  EXPECT_EQ(syntax::NamedElement::metaClass().getSuperclass(), &qf::zero::ModelElement::metaClass());
  EXPECT_EQ(alt.getQualifiedName(), "sequencediagram.lang.syntax.AltCompositeFragment");
  EXPECT_EQ(qf::zero::meta::Class::find("sequencediagram.lang.view.Lifeline"), &view::Lifeline::metaClass());
  // The syntax and the view package both have a class called Lifeline; the qualified name and the
  // id tell them apart.
  EXPECT_NE(syntax::Lifeline::metaClass().getUuid(), view::Lifeline::metaClass().getUuid());
  EXPECT_TRUE(syntax::Fragment::metaClass().isAbstract());
  EXPECT_TRUE(syntax::MessageEvent::metaClass().isKindOf(syntax::MessageEnd::metaClass()));
  EXPECT_TRUE(syntax::AltOperandInfo::metaClass().isKindOf(syntax::OperandInfo::metaClass()));

  Model model = Model::create();
  Transaction t = model->beginTransaction();
  // Creating through the metaclass raises an error for an abstract class, where the typed
  // interface is not involved at all.
  EXPECT_EQ(raisedKey([&] { syntax::Fragment::metaClass().instantiate(model, {}); }),
            "qf0:messages:CannotInstantiateAbstractClass");
  EXPECT_TRUE(
      syntax::Lifeline::metaClass().instantiate(model, {})->isKindOf(syntax::NamedElement::metaClass()));

  // The property flag marks the presentation-only properties.
  EXPECT_TRUE(view::ViewElementImpl::p_position->getFlag());
  EXPECT_TRUE(view::ViewElementImpl::p_styles->getFlag());
  EXPECT_TRUE(syntax::InteractionImpl::p_changeLevel->getFlag());
  EXPECT_FALSE(syntax::NamedElementImpl::p_name->getFlag());
  EXPECT_FALSE(view::ViewElementImpl::p_syntaxElement->getFlag());
  // The lookup climbs to the superclasses and returns the very property object that the declaring
  // class owns.
  EXPECT_EQ(alt.findProperty("name"), syntax::NamedElementImpl::p_name) << "inherited";
  EXPECT_EQ(alt.findProperty("operands"), syntax::CompositeFragmentImpl::p_operands);
  // A name that the class does not have gives null, not an exception, so the result needs a check
  // before use.
  EXPECT_EQ(alt.findProperty("coveredLifeline"), nullptr);
  EXPECT_EQ(FragmentImpl::p_next->getOpposite(), FragmentImpl::p_previous);
  // This pair of opposites is what keeps the two ends of the backend element link in step.
  EXPECT_EQ(syntax::BackendElementImpl::p_syntaxElement->getOpposite(),
            syntax::NamedElementImpl::p_backendElements);
  // Order matters for backend elements, as the first one supplies the id; the owned lifelines
  // carry no such meaning.
  EXPECT_TRUE(syntax::NamedElementImpl::p_backendElements->isOrdered());
  EXPECT_FALSE(syntax::InteractionImpl::p_ownedLifelines->isOrdered());
  // The key property named here is the one that insertion into the diagram's map reads from the
  // element.
  EXPECT_EQ(view::DiagramImpl::p_viewElements->getMapKey(), view::ViewElementImpl::p_syntaxElement);
}

} // namespace
