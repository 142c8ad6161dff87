// Message conditions: what a condition text leaves in the message's definition (type,
// trigger, constraint, text) as a table, the orphaned forms, replacement of the previous
// condition, and refused uuids.
#include "ConditionFixture.hpp"

namespace sd::conditions_test {
namespace {

// The port names the parser knows, with the ids their condition elements get.
Ports const ports = {{u"p", u"id-p"}, {u"p1", u"id-p1"}, {u"p2", u"id-p2"}, {u"risingEdge", u"id-re"}};
// The trigger paths that are used; p2 and p1.nope are known ports but no candidates, q.s is a
// candidate whose port is unknown.
Names const candidates = {u"p1", u"p1.sig", u"p1.s", u"p.s", u"p2.a.b", u"risingEdge.s", u"q.s"};

struct ConditionRow {
  std::u16string text;
  std::string expected; // describeMessageCondition up to the condition text, which is always the text
};

class MessageConditionTest : public ConditionTest {
protected:
  PotentialConditionData const data = conditionData(candidates, ports);
  Uuid const message = addMessage();

  void setCondition(std::u16string const& text) {
    edit([&](Operations& ops) { ops.setMessageCondition(message, text, data); });
  }
  Uuid triggerOf() const { return getter().get<Getter::MessageDefinitionTrigger>(definitionOf(message)); }
  Uuid constraintOf() const { return getter().get<Getter::MessageDefinitionConstraint>(definitionOf(message)); }
  /// The uuids of the trigger and constraint now stored, with their condition elements and
  /// those elements' backend elements.
  std::vector<Uuid> storedConditionElements() const {
    std::vector<Uuid> uuids = {triggerOf(), constraintOf()};
    std::vector<Uuid> conditionElements = getter().get<Getter::ConditionConstraintElements>(constraintOf());
    conditionElements.push_back(getter().get<Getter::ConditionTriggerElement>(triggerOf()));
    for (Uuid const& e : conditionElements) {
      uuids.push_back(e);
      for (syntax::BackendElement const b : element<syntax::ConditionElement>(e)->getBackendElements())
        uuids.push_back(b.getUuid());
    }
    return uuids;
  }

  /// Sets each row's text on the same message, one edit per row, and compares what it left.
  void expectRows(std::vector<ConditionRow> const& rows) {
    for (ConditionRow const& row : rows) {
      setCondition(row.text);
      EXPECT_EQ(describeMessageCondition(message), row.expected + " | " + quoted(row.text))
          << "text " << quoted(row.text);
    }
  }
};

TEST_F(MessageConditionTest, ParsedConditionsBuildTriggerConstraintAndType) {
  std::vector<ConditionRow> const rows = {
      // signal triggers: definition type 1
      {u"rising(p1.sig)", "1 | Signal 1 1 0 p1.sig@id-p1 | «» «» []"},
      {u"rising(p1.sig + 2.5)[p2.x > 0]", "1 | Signal 1 1 2.5 p1.sig@id-p1 | «p2.x > 0» «// > 0» [p2.x@id-p2]"},
      {u"falling(p.s - 2)", "1 | Signal 2 2 2 p.s@id-p | «» «» []"},
      {u"falling ( p2.a.b - 1e-3 ) ", "1 | Signal 2 2 0.001 p2.a.b@id-p2 | «» «» []"},
      {u"crossing(p1)", "1 | Signal 3 1 0 p1@id-p1 | «» «» []"},
      {u"rising(p1.s + -3)", "1 | Signal 1 1 -3 p1.s@id-p1 | «» «» []"},
      {u" rising(p1.s) [ p2.x == 1 ] ", "1 | Signal 1 1 0 p1.s@id-p1 | «p2.x == 1 » «// == 1 » [p2.x@id-p2]"},
      // A known name that begins with a keyword, written bare: a message trigger on it.
      {u"risingEdge.s", "2 | Message risingEdge.s@id-re | «» «» []"},
      // bare references: message triggers, definition type 2
      {u"p1", "2 | Message p1@id-p1 | «» «» []"},
      {u"p1.s[]", "2 | Message p1.s@id-p1 | «» «» []"},
      {u"p1.sig[p2.a.b == p1.s]", "2 | Message p1.sig@id-p1 | «p2.a.b == p1.s» «// == //» [p2.a.b@id-p2, p1.s@id-p1]"},
      {u"p1[p2.x + p2.x]", "2 | Message p1@id-p1 | «p2.x + p2.x» «// + //» [p2.x@id-p2, p2.x@id-p2]"},
      // only the trigger is matched with the candidates: p2.zz is none and still built
      {u"p1[p2.zz > 0 && q > 1]", "2 | Message p1@id-p1 | «p2.zz > 0 && q > 1» «// > 0 && q > 1» [p2.zz@id-p2]"},
  };
  expectRows(rows);
  EXPECT_EQ(topLevelCount(), 1u);
}

// Known names that begin with or equal a trigger keyword: the parser leaves the keyword's
// type item in front of the bare reference, which still is a message trigger on that port; a
// trigger type counts only where "(" follows the keyword.
TEST_F(MessageConditionTest, KeywordLikePortNamesWrittenBareAreMessageTriggers) {
  Ports const keywordPorts = {{u"p1", u"id-p1"},
                              {u"risingEdge", u"id-re"},
                              {u"rising", u"id-r"},
                              {u"falling", u"id-f"},
                              {u"crossingPoint", u"id-c"}};
  PotentialConditionData const keywordData =
      conditionData({u"p1.s", u"risingEdge.s", u"rising", u"falling.x", u"crossingPoint", u"rising.s"}, keywordPorts);
  std::vector<ConditionRow> const rows = {
      {u"risingEdge.s", "2 | Message risingEdge.s@id-re | «» «» []"},
      {u"rising", "2 | Message rising@id-r | «» «» []"},
      {u"falling.x", "2 | Message falling.x@id-f | «» «» []"},
      {u"  rising.s ", "2 | Message rising.s@id-r | «» «» []"},
      {u"crossingPoint[p1.s > 0]", "2 | Message crossingPoint@id-c | «p1.s > 0» «// > 0» [p1.s@id-p1]"},
      {u"falling", "2 | Message <empty> | «» «» []"}, // a known port, but no candidate
      // with "(" after the keyword: signal triggers, also on such ports
      {u"rising(p1.s)", "1 | Signal 1 1 0 p1.s@id-p1 | «» «» []"},
      {u"rising ( risingEdge.s - 1 )", "1 | Signal 1 2 1 risingEdge.s@id-re | «» «» []"},
      {u"falling(rising.s)", "1 | Signal 2 1 0 rising.s@id-r | «» «» []"},
  };
  for (ConditionRow const& row : rows) {
    edit([&](Operations& ops) { ops.setMessageCondition(message, row.text, keywordData); });
    EXPECT_EQ(describeMessageCondition(message), row.expected + " | " + quoted(row.text))
        << "text " << quoted(row.text);
  }
  EXPECT_EQ(topLevelCount(), 1u);
}

TEST_F(MessageConditionTest, TriggerNamingNoCandidateIsOrphanedWhileTheConstraintIsBuilt) {
  std::vector<ConditionRow> const rows = {
      {u"rising(p1.nope)[p2.x == 1]", "2 | Message <empty> | «p2.x == 1» «// == 1» [p2.x@id-p2]"},
      {u"rising(p1.nope)", "2 | Message <empty> | «» «» []"},
      {u"p2", "2 | Message <empty> | «» «» []"},
      {u"falling(p1.sig.x - 1)[p1.a]", "2 | Message <empty> | «p1.a» «//» [p1.a@id-p1]"},
  };
  expectRows(rows);
  EXPECT_EQ(topLevelCount(), 1u);
}

TEST_F(MessageConditionTest, TextThatDoesNotParseIsStoredInTheOrphanedForms) {
  std::vector<std::u16string> const texts = {
      u"rising(q.s)",      // q is no known name, although q.s is a candidate
      u"Rising(p1.s)",     // keywords are case-sensitive
      u"rising(p1.sig +)", // a sign without a number
      u"rising(p1.s 5)",   // a number without a sign
      u"p1.s x",           // trailing text after a bare reference
      u"",                 // no trigger at all
      u"[p2.x]",           // a constraint without a trigger
      u"p1.s[p2.x",        // an unclosed bracket
      u"p1.s[p2.x]y",      // text after the bracket
      u"p1.s[p2.x][p1.y]", // two brackets
      u"p1[p2.x ≤ 3]",     // the constraint half fails
  };
  for (std::u16string const& text : texts) {
    setCondition(text);
    EXPECT_EQ(describeMessageCondition(message),
              "2 | Message <empty> | " + quoted(text) + " " + quoted(text) + " [<empty>] | " + quoted(text))
        << "text " << quoted(text);
  }
  EXPECT_EQ(topLevelCount(), 1u);
}

TEST_F(MessageConditionTest, KnownNamesHoldingGrammarCharactersGiveTheOrphanedForms) {
  // A known name such as «rising(p1+» lets the trigger parse end with an element where the
  // offset belongs (rising, p1, plus, «rising(p1+»); such items are stored like text that
  // does not parse instead of being read as a signal trigger.
  Ports const odd = {{u"p1", u"id-p1"}, {u"rising(p1+", u"id-odd"}};
  PotentialConditionData const oddData = conditionData({u"p1", u"rising(p1+"}, odd);
  std::u16string const text = u"rising(p1+";
  edit([&](Operations& ops) { ops.setMessageCondition(message, text, oddData); });
  EXPECT_EQ(describeMessageCondition(message),
            "2 | Message <empty> | " + quoted(text) + " " + quoted(text) + " [<empty>] | " + quoted(text));
}

TEST_F(MessageConditionTest, WithoutKnownNamesOrCandidatesNothingIsMatched) {
  PotentialConditionData const nothing = conditionData({}, {});
  edit([&](Operations& ops) { ops.setMessageCondition(message, u"rising(p1.s)[p2.x]", nothing); });
  EXPECT_EQ(describeMessageCondition(message),
            "2 | Message <empty> | «rising(p1.s)[p2.x]» «rising(p1.s)[p2.x]» [<empty>] | «rising(p1.s)[p2.x]»");

  // Known but not candidates: the trigger is orphaned, the constraint still finds its ports.
  PotentialConditionData const portsOnly = conditionData({}, ports);
  edit([&](Operations& ops) { ops.setMessageCondition(message, u"rising(p1.s)[p2.x]", portsOnly); });
  EXPECT_EQ(describeMessageCondition(message), "2 | Message <empty> | «p2.x» «//» [p2.x@id-p2] | «rising(p1.s)[p2.x]»");
}

TEST_F(MessageConditionTest, ANewConditionDestroysTheOldTriggerAndConstraint) {
  // Each pair: the first text's elements must be gone once the second is set, and the model
  // must hold what the second text alone would leave.
  std::vector<std::pair<std::u16string, std::u16string>> const pairs = {
      {u"rising(p1.sig + 2.5)[p2.x > 0 && p2.y]", u"p1[p2.x]"},
      {u"p1.s[p2.x]y", u"rising(p1.s)"},  // orphaned, then parsed
      {u"rising(p1.s)[p2.x]", u"[p2.x]"}, // parsed, then orphaned
      {u"p1[p2.x]", u"p1[p2.x]"},         // the same text again
  };
  for (auto const& [first, second] : pairs) {
    setCondition(second);
    std::size_t const sizeWithSecondOnly = syntaxModel()->size();
    std::string const secondOnly = describeMessageCondition(message);

    setCondition(first);
    std::vector<Uuid> const old = storedConditionElements();
    setCondition(second);

    for (Uuid const& uuid : old)
      EXPECT_FALSE(exists(uuid)) << quoted(first) << " then " << quoted(second);
    EXPECT_EQ(describeMessageCondition(message), secondOnly);
    EXPECT_EQ(syntaxModel()->size(), sizeWithSecondOnly) << quoted(first) << " then " << quoted(second);
    EXPECT_EQ(topLevelCount(), 1u);
  }
}

TEST_F(MessageConditionTest, ConditionLeavesTheRestOfTheMessageAlone) {
  Uuid const definition = definitionOf(message);
  setCondition(u"rising(p1.sig)[p2.x]");
  EXPECT_EQ(definitionOf(message), definition);
  EXPECT_EQ(getter().get<Getter::NamedElementName>(message), u"m");
  EXPECT_EQ(getter().get<Getter::NamedElementBackendID>(message), u"id-m");
  EXPECT_TRUE(getter().has<Getter::MessageStart>(message));
  EXPECT_TRUE(getter().has<Getter::MessageEnd>(message));
}

TEST_F(MessageConditionTest, UuidsThatNameNoMessageAreRefused) {
  setCondition(u"rising(p1.sig)[p2.x]");
  Uuid const operand = rootOperand().getUuid();
  Uuid const definition = definitionOf(message);
  Uuid const messageTwin = rootDiagram()->getViewElements().find(message).getUuid();
  ASSERT_FALSE(messageTwin.is_nil());
  for (Uuid const& uuid : {nil, operand, definition, triggerOf(), messageTwin}) {
    expectCommandError([&](Operations& ops) { ops.setMessageCondition(uuid, u"p1", data); }, "InvalidModelElement");
  }
}

TEST_F(MessageConditionTest, MessageWithoutDefinitionIsRefused) {
  edit([&](Operations&) { element<syntax::MessageDefinition>(definitionOf(message))->destroy(); });
  ASSERT_TRUE(getter().get<Getter::MessageDefinition>(message).is_nil());
  expectCommandError([&](Operations& ops) { ops.setMessageCondition(message, u"p1", data); }, "InvalidModelElement");
}

} // namespace
} // namespace sd::conditions_test
