// A diagram to run the orphan check on: builders for lifelines, messages, operands and
// conditions, readers of the styles of every view twin, backend answers and the feature
// flag for the length of one test.
#pragma once

#include "support/DiagramFixture.hpp"

#include <sd/core/ElementChecker.hpp>
#include <sd/core/Getter.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>
#include <vkfeature/VkFeature.hpp>
#include <vksv/Diagnostics.hpp>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <boost/variant/get.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sd::orphan_test {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using core::ElementChecker;
using core::Getter;
using core::Operations;
using core::OrphanCheckResult;
using core::ustring;
using Uuid = boost::uuids::uuid;
using Styles = std::set<ustring>;

inline Uuid const nil = boost::uuids::nil_uuid();

/// Sets the feature flag for the life of the object, then puts back the value it found.
class FlagSetting {
public:
  explicit FlagSetting(int value) : previous(VKFEAT_SDMessageOperandOrphanHighlighting->value()) {
    VKFEAT_SDMessageOperandOrphanHighlighting->setValue(value);
  }
  ~FlagSetting() { VKFEAT_SDMessageOperandOrphanHighlighting->setValue(previous); }
  FlagSetting(FlagSetting const&) = delete;
  FlagSetting& operator=(FlagSetting const&) = delete;

private:
  int previous;
};

/// A backend answer that says the check could not be made; its key tells it apart.
inline OrphanCheckResult diagnostic(std::string const& key) {
  return std::make_shared<vksvDiagnosticImpl>(
      vksvDiagnosticImpl{resource_core::BaseMsgID("test:orphans", key), u""});
}

/// "false", "true", or "diag:" and the diagnostic's key.
inline std::string answerText(OrphanCheckResult const& result) {
  if (bool const* orphaned = boost::get<bool>(&result))
    return *orphaned ? "true" : "false";
  auto const& held = boost::get<std::shared_ptr<vksvDiagnosticImpl>>(result);
  return held ? "diag:" + held->id.key() : "diag:null";
}

/// The answer that `answerText` spells.
inline OrphanCheckResult answerFrom(std::string const& text) {
  if (text == "true" || text == "false")
    return text == "true";
  return diagnostic(text.substr(5));
}

/// What a condition on a message definition or an operand info consists of. Condition
/// elements are named by their backend ids, with the name path {"port", id}.
struct ConditionSpec {
  ustring text;
  bool trigger = false;    ///< a trigger at all (message definitions)
  ustring triggerElement;  ///< the trigger's element; none when empty
  bool constraint = false; ///< a constraint at all
  std::vector<ustring> constraintElements;
};

class OrphanTest : public test::DiagramFixture {
protected:
  Getter const& getter() const { return diagram->syntaxGetter(); }
  /// The syntax element of class T with that uuid, or a null handle.
  template <class T> static T syntaxElement(Operations const& ops, Uuid const& uuid) {
    return qf::zero::element_cast<T>(ops.getSyntaxModel()->findElement(uuid, 1));
  }

  // ---- builders, each in its own edit ---------------------------------------------------
  Uuid addLifeline(ustring const& name, ustring const& backendId) {
    Uuid made;
    edit([&](Operations& ops) { made = ops.addLifeline(name, backendId, nil, nil); });
    return made;
  }
  /// A message in the root operand; a nil lifeline is a gate. The ends' backend ids are
  /// the message's id followed by ".start" and ".end".
  Uuid addMessage(ustring const& backendId, Uuid const& from, Uuid const& to) {
    Uuid made;
    edit([&](Operations& ops) {
      made = ops.createMessage(u"message " + backendId, backendId, u"start", backendId + u".start", from,
                               u"end", backendId + u".end", to, nil, rootOperand().getUuid());
    });
    return made;
  }
  /// A composite fragment of that kind in the root operand, with one operand.
  Uuid addOperand(qf::zero::meta::Class const& kind) {
    Uuid made;
    edit([&](Operations& ops) {
      Uuid const fragment = ops.createCompositeFragment(u"fragment", kind, nil, rootOperand().getUuid());
      made = ops.createOperand(nil, fragment);
    });
    return made;
  }
  Uuid startOf(Uuid const& message) const { return getter().get<Getter::MessageStart>(message); }
  Uuid endOf(Uuid const& message) const { return getter().get<Getter::MessageEnd>(message); }
  Uuid definitionOf(Uuid const& message) const { return getter().get<Getter::MessageDefinition>(message); }
  Uuid infoOf(Uuid const& operand) const { return getter().get<Getter::OperandOperandInfo>(operand); }

  /// Gives a message definition its condition, built straight on the metamodel.
  void setDefinitionCondition(Uuid const& definition, ConditionSpec const& spec) {
    edit([&](Operations& ops) {
      auto const target = syntaxElement<syntax::MessageDefinition>(ops, definition);
      target->setCondition(spec.text);
      if (spec.trigger) {
        syntax::MessageTrigger trigger = syntax::MessageTrigger::create(ops.getSyntaxModel());
        if (!spec.triggerElement.empty())
          trigger->setElement(makeConditionElement(ops, spec.triggerElement));
        target->setTrigger(trigger);
      }
      if (spec.constraint)
        target->setConstraint(makeConstraint(ops, spec.constraintElements));
    });
  }
  /// Gives an alt, opt or loop operand info its guard, built straight on the metamodel.
  void setGuard(Uuid const& info, ConditionSpec const& spec) {
    edit([&](Operations& ops) {
      auto const target = syntaxElement<syntax::GuardedOperandInfo>(ops, info);
      target->setCondition(spec.text);
      if (spec.constraint)
        target->setConstraint(makeConstraint(ops, spec.constraintElements));
    });
  }

  // ---- readers of the view twins ---------------------------------------------------------
  view::ViewElement twinOf(Uuid const& syntaxElement) const {
    return rootDiagram()->getViewElements().find(syntaxElement);
  }
  Styles stylesOf(Uuid const& syntaxElement) const {
    view::ViewElement const twin = twinOf(syntaxElement);
    return twin ? Styles(twin->getStyles().begin(), twin->getStyles().end()) : Styles();
  }
  /// The styles of every view twin, by the uuid of the syntax element it shows.
  std::map<Uuid, Styles> allStyles() const {
    std::map<Uuid, Styles> styles;
    for (view::ViewElement const twin : rootDiagram()->getViewElements())
      styles[*twin->getSyntaxElement()] = Styles(twin->getStyles().begin(), twin->getStyles().end());
    return styles;
  }
  /// Puts styles on a twin in a styler pass of their own.
  void preStyle(Uuid const& syntaxElement, ustring const& style) {
    diagram->createStyler()->addSyntaxStyle(syntaxElement, style);
  }

  /// The backend ids that the condition-element checks were asked about, in order.
  std::vector<ustring> conditionElementsAsked() const {
    std::vector<ustring> ids;
    for (test::BackendCall const& call : backend.callsOf("isConditionElementOrphanedOrError"))
      ids.push_back(call.arguments.at(1));
    return ids;
  }

  /// A condition element with one backend element of that id and the name path
  /// {"port", id}.
  static syntax::ConditionElement makeConditionElement(Operations const& ops, ustring const& backendId) {
    syntax::ConditionElement element = syntax::ConditionElement::create(ops.getSyntaxModel());
    element->setElementFQN({u"port", backendId});
    syntax::BackendElement backendElement = syntax::BackendElement::create(ops.getSyntaxModel());
    backendElement->setElementID(backendId);
    element->getBackendElementsMutable().insert(backendElement);
    return element;
  }

private:
  static syntax::ConditionConstraint makeConstraint(Operations const& ops,
                                                    std::vector<ustring> const& elements) {
    syntax::ConditionConstraint constraint = syntax::ConditionConstraint::create(ops.getSyntaxModel());
    for (ustring const& backendId : elements)
      constraint->getElementMutable().insert(makeConditionElement(ops, backendId));
    return constraint;
  }
};

/// The content most tests share: lifelines A ("a") and B ("b"), a message "m" from A to B,
/// a message "g" from A to a gate, and one alt, opt and loop operand each.
class OrphanSceneTest : public OrphanTest {
protected:
  void SetUp() override {
    a = addLifeline(u"A", u"a");
    b = addLifeline(u"B", u"b");
    message = addMessage(u"m", a, b);
    gateMessage = addMessage(u"g", a, nil);
    gate = endOf(gateMessage);
    altOperand = addOperand(syntax::AltCompositeFragment::metaClass());
    optOperand = addOperand(syntax::OptCompositeFragment::metaClass());
    loopOperand = addOperand(syntax::LoopCompositeFragment::metaClass());
  }

  Uuid a, b, message, gateMessage, gate, altOperand, optOperand, loopOperand;
};

} // namespace sd::orphan_test
