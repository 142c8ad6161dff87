// The getter: every property's value and presence test over a hand-built diagram, and the
// message ids of refused reads, as tables.
#include "support/DiagramFixture.hpp"

#include <sd/core/Getter.hpp>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace sd::test {
namespace {

using sd::core::Getter;
using boost::uuids::uuid;

class GetterTest : public DiagramFixture {
protected:
  void SetUp() override {
    edit([this](sd::core::Operations& operations) { build(operations); });
  }

  template <class T> T named(std::string const& label, T element) {
    labels[element.getUuid()] = label;
    ids[label] = element.getUuid();
    return element;
  }
  template <class T> T make(std::string const& label) { return named(label, T::create(syntaxModel())); }
  template <class T> T makeView(std::string const& label) { return named(label, T::create(viewModel())); }

  void addBackendElement(syntax::NamedElement const& owner, std::string const& label, std::u16string const& id) {
    syntax::BackendElement const b = make<syntax::BackendElement>(label);
    b->setElementID(id);
    owner->getBackendElementsMutable().insert(b);
  }
  syntax::Operand addOperand(syntax::CompositeFragment const& fragment, std::string const& label) {
    syntax::Operand const operand = make<syntax::Operand>(label);
    operand->setUp();
    fragment->getOperandsMutable().insert(operand);
    return operand;
  }
  syntax::ConditionElement conditionElement(std::string const& label) {
    syntax::ConditionElement const e = make<syntax::ConditionElement>(label);
    e->setName(std::u16string(label.begin(), label.end()));
    return e;
  }

  void build(sd::core::Operations& operations) {
    syntax::Lifeline const a = named("A", makeLifeline(operations, u"A"));
    addBackendElement(a, "be-a1", u"id-a");
    addBackendElement(a, "be-a2", u"id-a-2");
    syntax::Lifeline const b = make<syntax::Lifeline>("B");
    b->setName(u"B");
    a->getChildrenMutable().insert(b);
    syntax::Lifeline const c = named("C", makeLifeline(operations, u"C", u"id-c"));
    view::Lifeline const vA = named("vA", qf::zero::element_cast<view::Lifeline>(rootDiagram()->getViewElements().find(a.getUuid())));
    view::Lifeline const vC = named("vC", qf::zero::element_cast<view::Lifeline>(rootDiagram()->getViewElements().find(c.getUuid())));
    vA->setNext(vC);
    vA->getStylesMutable().insert(u"s1");
    makeView<view::ViewElement>("loose-view");

    syntax::Operand const root = named("root-op", rootOperand());
    named("root-fragment", interaction()->getRootFragment());
    named("root-head", root->getHeadFragment());
    named("root-info", root->getOperandInfo());

    syntax::AltCompositeFragment const alt = make<syntax::AltCompositeFragment>("alt");
    alt->setName(u"alt1");
    root->getHeadFragment()->setNext(alt);
    root->getCompositeFragmentsMutable().insert(alt);
    syntax::Operand const altOp1 = addOperand(alt, "alt-op1");
    syntax::Operand const altOp2 = addOperand(alt, "alt-op2");
    syntax::AltOperandInfo const altInfo1 = make<syntax::AltOperandInfo>("alt-info1");
    altInfo1->setCondition(u"x > 1");
    altInfo1->setConstraint(make<syntax::ConditionConstraint>("cc"));
    altOp1->setOperandInfo(altInfo1);
    altOp2->setOperandInfo(make<syntax::AltOperandInfo>("alt-info2"));

    syntax::ParCompositeFragment const par = make<syntax::ParCompositeFragment>("par");
    root->getCompositeFragmentsMutable().insert(par);
    addOperand(par, "par-op")->setOperandInfo(make<syntax::ParOperandInfo>("par-info"));

    syntax::LoopCompositeFragment const loop = make<syntax::LoopCompositeFragment>("loop");
    root->getCompositeFragmentsMutable().insert(loop);
    loop->setMin(2);
    loop->setMax(0);
    addOperand(loop, "loop-op")->setOperandInfo(make<syntax::LoopOperandInfo>("loop-info"));

    syntax::Message const m = make<syntax::Message>("m");
    m->setName(u"msg");
    addBackendElement(m, "be-m", u"id-m");
    root->getMessagesMutable().insert(m);
    syntax::MessageEvent const start = make<syntax::MessageEvent>("m-start");
    addBackendElement(start, "be-start", u"id-start");
    start->setCoveredLifeline(a);
    m->setStart(start);
    m->setEnd(make<syntax::FormalGate>("m-end"));
    syntax::MessageDefinition const def = make<syntax::MessageDefinition>("def");
    def->setCondition(u"cond text");
    m->setDefinition(def);
    syntax::SignalTrigger const trigger = make<syntax::SignalTrigger>("trig");
    syntax::ConditionElement const triggerElement = conditionElement("ce-t");
    triggerElement->setElementFQN({u"port", u"sig"});
    addBackendElement(triggerElement, "be-ce", u"id-ce");
    trigger->setElement(triggerElement);
    def->setTrigger(trigger);
    syntax::ConditionConstraint const constraint = make<syntax::ConditionConstraint>("cc2");
    constraint->setExpression(u"a && b");
    constraint->setParsedExpression(u"// && //");
    constraint->getElementMutable().insert(conditionElement("ce1"));
    constraint->getElementMutable().insert(conditionElement("ce2"));
    def->setConstraint(constraint);
    root->getMessagesMutable().insert(make<syntax::Message>("m2"));
  }

  uuid id(std::string const& label) const {
    if (label == "nowhere")
      return uuid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    return ids.at(label);
  }

  // Results as short texts: element uuids by their labels.
  std::string render(uuid const& u) const {
    if (u.is_nil())
      return "nil";
    auto const it = labels.find(u);
    return it == labels.end() ? "?" : it->second;
  }
  std::string render(boost::optional<uuid> const& u) const { return u ? render(*u) : "none"; }
  std::string render(std::u16string const& s) const { return "\"" + fl::i18n::to_utf8(s) + "\""; }
  std::string render(unsigned int n) const { return std::to_string(n); }
  std::string render(bool b) const { return b ? "true" : "false"; }
  template <class Range> std::string renderAll(Range const& r) const {
    std::string out = "[";
    for (auto const& item : r)
      out += (out.size() > 1 ? "," : "") + render(item);
    return out + "]";
  }
  std::string render(std::vector<uuid> const& v) const { return renderAll(v); }
  std::string render(std::vector<std::u16string> const& v) const { return renderAll(v); }
  std::string render(std::set<std::u16string> const& v) const { return renderAll(v); }

  std::map<uuid, std::string> labels;
  std::map<std::string, uuid> ids;
};

struct Row {
  std::string what;
  std::function<std::string()> read;
  std::string expected;
};

// `get` and `has` of property P on the element with that label, through the syntax (S) or
// view (V) getter, rendered as text.
#define GET_S(P, label) Row{#P " of " label, [&] { return render(diagram->syntaxGetter().get<Getter::P>(id(label))); }
#define HAS_S(P, label) Row{"has " #P " of " label, [&] { return render(diagram->syntaxGetter().has<Getter::P>(id(label))); }
#define GET_V(P, label) Row{#P " of " label, [&] { return render(diagram->viewGetter().get<Getter::P>(id(label))); }
#define HAS_V(P, label) Row{"has " #P " of " label, [&] { return render(diagram->viewGetter().has<Getter::P>(id(label))); }

TEST_F(GetterTest, EveryPropertyReadsItsValueAndPresence) {
  Row const rows[] = {
      GET_S(NamedElementName, "A"), "\"A\""},
      GET_S(NamedElementName, "alt"), "\"alt1\""},
      GET_S(NamedElementBackendID, "A"), "\"id-a\""},
      HAS_S(NamedElementBackendID, "A"), "true"},
      GET_S(NamedElementBackendID, "B"), "\"\""},
      HAS_S(NamedElementBackendID, "B"), "false"},
      GET_S(NamedElementBackendID, "m"), "\"id-m\""},
      GET_S(NamedElementBackendID, "m-start"), "\"id-start\""},
      GET_S(NamedElementBackendID, "m-end"), "\"\""},
      GET_S(NamedElementBackendID, "ce-t"), "\"id-ce\""},
      HAS_S(NamedElementBackendID, "root-fragment"), "false"},
      GET_V(ViewElementSyntaxElement, "vA"), "A"},
      GET_V(ViewElementSyntaxElement, "loose-view"), "none"},
      GET_S(CompositeFragmentOperands, "alt"), "[alt-op1,alt-op2]"},
      HAS_S(CompositeFragmentOperands, "alt"), "true"},
      GET_S(CompositeFragmentOperands, "root-fragment"), "[root-op]"},
      GET_S(LifelineParent, "B"), "A"},
      HAS_S(LifelineParent, "B"), "true"},
      GET_S(LifelineParent, "A"), "nil"},
      HAS_S(LifelineParent, "A"), "false"},
      GET_V(ViewLifelinePrevious, "vC"), "vA"},
      HAS_V(ViewLifelinePrevious, "vC"), "true"},
      GET_V(ViewLifelinePrevious, "vA"), "nil"},
      HAS_V(ViewLifelinePrevious, "vA"), "false"},
      GET_S(FragmentPrevious, "alt"), "root-head"},
      HAS_S(FragmentPrevious, "alt"), "true"},
      HAS_S(FragmentPrevious, "par"), "false"},
      GET_S(FragmentParent, "alt"), "root-op"},
      HAS_S(FragmentParent, "alt"), "true"},
      GET_S(FragmentParent, "par"), "nil"},
      GET_S(MessageStart, "m"), "m-start"},
      HAS_S(MessageStart, "m"), "true"},
      GET_S(MessageStart, "m2"), "nil"},
      HAS_S(MessageStart, "m2"), "false"},
      GET_S(MessageEnd, "m"), "m-end"},
      HAS_S(MessageEnd, "m2"), "false"},
      GET_S(OperandOperandInfo, "alt-op1"), "alt-info1"},
      GET_S(OperandOperandInfo, "root-op"), "root-info"},
      GET_S(OperandInfoCondition, "alt-info1"), "\"x > 1\""},
      GET_S(OperandInfoCondition, "loop-info"), "\"\""},
      GET_S(MessageDefinition, "m"), "def"},
      GET_S(MessageDefinition, "m2"), "nil"},
      GET_S(MessageDefinitionCondition, "def"), "\"cond text\""},
      GET_S(LoopCompositeFragmentMin, "loop"), "2"},
      GET_S(LoopCompositeFragmentMax, "loop"), "0"},
      GET_S(LifelineDerivedName, "B"), "\"A/B\""},
      GET_V(ViewElementStyles, "vA"), "[\"s1\"]"},
      HAS_V(ViewElementStyles, "vA"), "true"},
      HAS_V(ViewElementStyles, "vC"), "false"},
      GET_S(BackendElementSyntaxElement, "be-a2"), "A"},
      GET_S(MessageEventCoveredLifeline, "m-start"), "A"},
      GET_S(MessageEventCoveredLifeline, "m-end"), "nil"},
      GET_S(MessageDefinitionTrigger, "def"), "trig"},
      HAS_S(MessageDefinitionTrigger, "def"), "true"},
      GET_S(MessageDefinitionConstraint, "def"), "cc2"},
      HAS_S(MessageDefinitionConstraint, "def"), "true"},
      GET_S(ConditionTriggerElement, "trig"), "ce-t"},
      HAS_S(ConditionTriggerElement, "trig"), "true"},
      GET_S(ConditionConstraintElements, "cc2"), "[ce1,ce2]"},
      HAS_S(ConditionConstraintElements, "cc2"), "true"},
      HAS_S(ConditionConstraintElements, "cc"), "false"},
      GET_S(ConditionConstraintParsedExpression, "cc2"), "\"// && //\""},
      GET_S(ConditionElementFQN, "ce-t"), "[\"port\",\"sig\"]"},
      HAS_S(ConditionElementFQN, "ce-t"), "true"},
      HAS_S(ConditionElementFQN, "ce1"), "false"},
      GET_S(OperandInfoConstraint, "alt-info1"), "cc"},
      GET_S(OperandInfoConstraint, "alt-info2"), "nil"},
      GET_S(OperandInfoConstraint, "loop-info"), "nil"},
  };
  for (Row const& row : rows)
    EXPECT_EQ(row.read(), row.expected) << row.what;
}

TEST_F(GetterTest, RefusedReadsRaiseTheirMessageIds) {
  Row const rows[] = {
      GET_S(NamedElementBackendID, "root-fragment"), "NamedElementTypeDoesNotSupportBackendID"},
      GET_S(NamedElementBackendID, "alt"), "NamedElementTypeDoesNotSupportBackendID"},
      GET_S(NamedElementBackendID, "nowhere"), "InvalidModelElement"},
      HAS_S(NamedElementBackendID, "nowhere"), "InvalidModelElement"},
      GET_S(MessageEventCoveredLifeline, "A"), "NamedElementTypeDoesNotSupportCoveredLifeline"},
      GET_S(MessageEventCoveredLifeline, "m"), "NamedElementTypeDoesNotSupportCoveredLifeline"},
      GET_S(OperandInfoCondition, "par-info"), "OperandTypeDoesNotSupportGuardCondition"},
      GET_S(OperandInfoConstraint, "par-info"), "OperandTypeDoesNotSupportGuardCondition"},
      GET_S(OperandInfoCondition, "root-info"), "OperandTypeDoesNotSupportGuardCondition"},
      GET_S(OperandInfoCondition, "alt-op1"), "InvalidModelElement"},
      GET_S(OperandInfoConstraint, "alt-op1"), "InvalidModelElement"},
      GET_S(ViewElementSyntaxElement, "vA"), "InvalidModelElement"},
      GET_V(NamedElementName, "A"), "InvalidModelElement"},
      GET_S(LoopCompositeFragmentMin, "alt"), "InvalidModelElement"},
      GET_S(LifelineParent, "vA"), "InvalidModelElement"},
      HAS_S(LifelineParent, "m"), "InvalidModelElement"},
      GET_S(OperandOperandInfo, "alt"), "InvalidModelElement"},
      GET_S(BackendElementSyntaxElement, "A"), "InvalidModelElement"},
      GET_S(CompositeFragmentOperands, "root-op"), "InvalidModelElement"},
      GET_S(ConditionElementFQN, "nowhere"), "InvalidModelElement"},
  };
  for (Row const& row : rows) {
    std::string catalog;
    EXPECT_EQ(thrownKey([&] { row.read(); }, &catalog), row.expected) << row.what;
    EXPECT_EQ(catalog, "sequencediagram:Command") << row.what;
  }
}

TEST_F(GetterTest, TextResultsReferIntoTheElement) {
  std::u16string const& name = diagram->syntaxGetter().get<Getter::NamedElementName>(id("A"));
  edit([this](sd::core::Operations&) {
    qf::zero::element_cast<syntax::Lifeline>(syntaxModel()->findElement(id("A")))->setName(u"A2");
  });
  EXPECT_EQ(name, u"A2");
}

#undef GET_S
#undef HAS_S
#undef GET_V
#undef HAS_V

} // namespace
} // namespace sd::test
