// A diagram with a message and guarded operands to store conditions on, condition data to
// match them against, and short texts of what the condition operations build, read back
// through the syntax getter where it has the property and through the model otherwise.
#pragma once

#include "support/DiagramFixture.hpp"

#include <sd/core/Getter.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/PotentialBase.hpp>
#include <sd/core/PotentialConditionData.hpp>

#include <fl/i18n/Utf.hpp>
#include <qf/zero/Meta.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sd::conditions_test {

namespace syntax = sequencediagram::lang::syntax;
using Uuid = boost::uuids::uuid;
using core::Getter;
using core::Operations;
using core::PotentialConditionData;
using Ports = std::map<std::u16string, std::u16string>;
using Names = std::vector<std::u16string>;

inline Uuid const nil = boost::uuids::nil_uuid();

inline std::string utf8(std::u16string const& text) { return fl::i18n::to_utf8(text); }
inline std::string quoted(std::u16string const& text) { return "«" + utf8(text) + "»"; }

/// Condition data whose candidate items are `candidates` (ids "uri-" + name) and whose
/// condition-data map is `ports`.
inline PotentialConditionData conditionData(Names const& candidates, Ports const& ports) {
  std::vector<core::PotentialBase> items;
  for (std::u16string const& name : candidates)
    items.emplace_back(name, u"uri-" + name);
  return PotentialConditionData(items, u"", ports);
}

/// A model dump without the change levels, which every edit raises.
inline std::string withoutChangeLevels(std::string const& dump) {
  std::istringstream in(dump);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find(".changeLevel = ") == std::string::npos)
      kept += line + "\n";
  return kept;
}

class ConditionTest : public test::DiagramFixture {
protected:
  Getter const& getter() const { return diagram->syntaxGetter(); }

  /// Runs `fn` in its own `modify` and hands back the uuid it returns.
  Uuid run(std::function<Uuid(Operations&)> const& fn) {
    Uuid result = nil;
    edit([&](Operations& operations) { result = fn(operations); });
    return result;
  }

  /// A message between two gates in the root operand.
  Uuid addMessage() {
    return run([this](Operations& operations) {
      return operations.createMessage(u"m", u"id-m", u"ms", u"id-ms", nil, u"me", u"id-me", nil, nil,
                                      rootOperand().getUuid());
    });
  }
  /// The first operand of a new composite fragment of `kind` in the root operand.
  Uuid addOperand(qf::zero::meta::Class const& kind) {
    return run([&](Operations& operations) {
      Uuid const fragment = operations.createCompositeFragment(u"f", kind, nil, rootOperand().getUuid());
      return operations.createOperand(nil, fragment);
    });
  }

  template <class T = qf::zero::ModelElement> T element(Uuid const& uuid) const {
    return qf::zero::element_cast<T>(syntaxModel()->findElement(uuid, 1));
  }
  bool exists(Uuid const& uuid) const { return static_cast<bool>(syntaxModel()->findElement(uuid, 1)); }
  /// Everything the operations create ends up inside the interaction's tree.
  std::size_t topLevelCount() const { return syntaxModel()->getTopLevelElements().size(); }

  /// "p.s.t@id-p": the name parts joined by ".", then "@" and the id of each backend element;
  /// "<empty>" for an element with neither.
  std::string describeElement(Uuid const& uuid) const {
    std::string text;
    for (std::u16string const& part : getter().get<Getter::ConditionElementFQN>(uuid))
      text += (text.empty() ? "" : ".") + utf8(part);
    for (syntax::BackendElement const backendElement : element<syntax::ConditionElement>(uuid)->getBackendElements())
      text += "@" + utf8(backendElement->getElementID());
    return text.empty() ? "<empty>" : text;
  }

  /// "Message <element>" or "Signal <type> <sign> <positiveReal> <element>".
  std::string describeTrigger(Uuid const& uuid) const {
    std::ostringstream out;
    auto const trigger = element<syntax::ConditionTrigger>(uuid);
    if (auto const signal = qf::zero::element_cast<syntax::SignalTrigger>(trigger))
      out << "Signal " << signal->getType() << " " << signal->getSign() << " " << signal->getPositiveReal();
    else if (qf::zero::element_cast<syntax::MessageTrigger>(trigger))
      out << "Message";
    else
      out << "?";
    out << " " << describeElement(getter().get<Getter::ConditionTriggerElement>(uuid));
    return out.str();
  }

  /// "«expression» «parsedExpression» [element, element]".
  std::string describeConstraint(Uuid const& uuid) const {
    std::string text = quoted(element<syntax::ConditionConstraint>(uuid)->getExpression()) + " " +
                       quoted(getter().get<Getter::ConditionConstraintParsedExpression>(uuid)) + " [";
    std::string separator;
    for (Uuid const& e : getter().get<Getter::ConditionConstraintElements>(uuid)) {
      text += separator + describeElement(e);
      separator = ", ";
    }
    return text + "]";
  }

  Uuid definitionOf(Uuid const& message) const { return getter().get<Getter::MessageDefinition>(message); }

  /// "<definitionType> | <trigger> | <constraint> | «condition»".
  std::string describeMessageCondition(Uuid const& message) const {
    Uuid const definition = definitionOf(message);
    std::ostringstream out;
    out << static_cast<int>(element<syntax::MessageDefinition>(definition)->getDefinitionType()) << " | "
        << describeTrigger(getter().get<Getter::MessageDefinitionTrigger>(definition)) << " | "
        << describeConstraint(getter().get<Getter::MessageDefinitionConstraint>(definition)) << " | "
        << quoted(getter().get<Getter::MessageDefinitionCondition>(definition));
    return out.str();
  }

  Uuid infoOf(Uuid const& operand) const { return getter().get<Getter::OperandOperandInfo>(operand); }

  /// "<constraint> | «condition»" of an operand's guarded info.
  std::string describeGuard(Uuid const& operand) const {
    Uuid const info = infoOf(operand);
    return describeConstraint(getter().get<Getter::OperandInfoConstraint>(info)) + " | " +
           quoted(getter().get<Getter::OperandInfoCondition>(info));
  }

  /// Runs `fn` in `modify`, expects catalog "sequencediagram:Command" with `key` and no
  /// arguments, and both models as they were.
  void expectCommandError(std::function<void(Operations&)> const& fn, std::string const& key) {
    std::string const before = dumpBoth();
    try {
      edit(fn);
      ADD_FAILURE() << "expected " << key;
    } catch (foundation::core::except::IException const& e) {
      EXPECT_EQ(e.catalog(), "sequencediagram:Command");
      EXPECT_EQ(e.key(), key);
      EXPECT_TRUE(e.arguments().empty());
    }
    EXPECT_EQ(dumpBoth(), before) << "a failing edit left changes behind";
  }
};

} // namespace sd::conditions_test
