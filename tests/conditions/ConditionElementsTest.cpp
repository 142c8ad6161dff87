// Condition elements, triggers and constraints made from parser values, and their orphaned
// forms: what each creation builds, as tables.
#include "ConditionFixture.hpp"

#include <sd/core/ConditionElement.hpp>
#include <sd/core/ConditionParseItem.hpp>
#include <sd/core/ConditionTriggerTuple.hpp>

namespace sd::conditions_test {
namespace {

using core::ConditionElement;
using core::ConditionElementPart;
using core::ConditionElementPartType;
using core::ConditionParseItem;
using core::ConditionTriggerSign;
using core::ConditionTriggerTuple;
using core::ConditionTriggerType;

/// A parsed element: the head as a port, the rest as signals.
ConditionElement parsed(std::u16string const& head, Names const& signals = {}) {
  // The braces give the head its type and leave the hierarchy empty. The loop then appends the
  // signals in the order given, so head p with signals s and t stands for the path p.s.t.
  ConditionElement e{{head, ConditionElementPartType::Port}, {}};
  for (std::u16string const& signal : signals)
    e.hierarchy.emplace_back(signal, ConditionElementPartType::Signal);
  return e;
}

// The name q is left out on purpose: rows with a q head expect a backend element with an empty id,
// and adding q here would break them.
Ports const ports = {{u"a", u"id-a"}, {u"b", u"id-b"}, {u"p", u"id-p"}};

class ConditionElementsTest : public ConditionTest {
protected:
  // The candidate list is empty and the elements and triggers below are still built, so the
  // creations need no matching candidate. The ids in the expected texts come from the port map.
  PotentialConditionData const data = conditionData({}, ports);
};

// ---- condition elements ------------------------------------------------------------------

struct ElementRow {
  char const* what;
  ConditionElement element;
  // Written in the form of describeElement. A text that ends in "@", such as "q.s@", means that
  // the backend element exists but its id is empty, which differs from having no backend element.
  std::string expected;
};

// The id comes from looking up the head's name in the port map, and the signals add nothing to it.
// For p.s.t the map gives id-p for p, while s and t are kept as name parts.
TEST_F(ConditionElementsTest, ElementTakesTheNamePartsAndTheHeadsBackendId) {
  ConditionElement characterHead = parsed(u"p", {u"s"});
  // Both part types are moved away from what parsed() sets: the head is no longer a Port and the
  // first signal becomes one. A lookup that chose its part by type would then miss id-p.
  characterHead.head.type = ConditionElementPartType::Character;
  characterHead.hierarchy[0].type = ConditionElementPartType::Port;
  std::vector<ElementRow> const rows = {
      {"head and two signals", parsed(u"p", {u"s", u"t"}), "p.s.t@id-p"},
      {"port alone", parsed(u"b"), "b@id-b"},
      {"head not in the map: empty id", parsed(u"q", {u"s"}), "q.s@"},
      {"only the head's name is looked up", parsed(u"q", {u"a"}), "q.a@"},
      {"part types are not looked at", characterHead, "p.s@id-p"},
  };
  for (ElementRow const& row : rows) {
    Uuid const created = run([&](Operations& ops) { return ops.createConditionElement(row.element, data); });
    // This has to be an ASSERT: describeElement and the two checks after it dereference the result
    // of the same cast.
    ASSERT_TRUE(element<syntax::ConditionElement>(created)) << row.what;
    EXPECT_EQ(describeElement(created), row.expected) << row.what;
    // The count is one for unmapped heads too, so a missing map entry shows as an empty id and not
    // as a missing backend element.
    EXPECT_EQ(element<syntax::ConditionElement>(created)->getBackendElements().size(), 1u) << row.what;
    EXPECT_EQ(element<syntax::ConditionElement>(created)->getName(), u"") << row.what;
  }
}

// The parts z, a, m, a are neither sorted nor free of repeats, so storage that sorts names or
// drops duplicates would fail here.
TEST_F(ConditionElementsTest, ElementFromAHeadWithManyPartsKeepsTheirOrder) {
  Uuid const created = run([&](Operations& ops) {
    return ops.createConditionElement(parsed(u"p", {u"z", u"a", u"m", u"a"}), data);
  });
  EXPECT_EQ(getter().get<Getter::ConditionElementFQN>(created), (Names{u"p", u"z", u"a", u"m", u"a"}));
  // The id is asked of the condition element's own uuid, whereas describeElement goes through the
  // backend elements. Both routes have to give the id of the head.
  EXPECT_EQ(getter().get<Getter::NamedElementBackendID>(created), u"id-p");
}

// ---- triggers ----------------------------------------------------------------------------

struct TriggerRow {
  char const* what;
  ConditionTriggerType type;
  ConditionTriggerSign sign;
  double value;
  // Written in the form of describeTrigger. In "Signal 3 2 2.5 p.s@id-p" the 3 is the stored type,
  // the 2 is the stored sign and 2.5 is the value, followed by the element.
  std::string expected;
};

// The type alone picks the kind: None gives a message trigger, which drops sign and value, and the
// others give a signal trigger. Rising, Falling and Crossing are stored as 1, 2 and 3, Plus and
// Minus as 1 and 2. Whatever falls outside becomes 1, so type 7 with Minus is stored as type 1,
// sign 2.
TEST_F(ConditionElementsTest, TriggerKindTypeSignAndValueFollowTheTuple) {
  // The casts let the table hold 7, -1 and 9, which have to be made from plain integers to reach
  // the fallback to 1.
  auto const type = [](int v) { return static_cast<ConditionTriggerType>(v); };
  auto const sign = [](int v) { return static_cast<ConditionTriggerSign>(v); };
  std::vector<TriggerRow> const rows = {
      {"type None: message trigger whatever sign and value", ConditionTriggerType::None, ConditionTriggerSign::Minus,
       3.0, "Message p.s@id-p"},
      {"type and sign None", ConditionTriggerType::None, ConditionTriggerSign::None, 0.0, "Message p.s@id-p"},
      {"crossing, minus, 2.5", ConditionTriggerType::Crossing, ConditionTriggerSign::Minus, 2.5,
       "Signal 3 2 2.5 p.s@id-p"},
      {"rising without sign gives sign 1", ConditionTriggerType::Rising, ConditionTriggerSign::None, 0.0,
       "Signal 1 1 0 p.s@id-p"},
      {"falling, plus", ConditionTriggerType::Falling, ConditionTriggerSign::Plus, 1.5, "Signal 2 1 1.5 p.s@id-p"},
      {"value kept as it is, negative too", ConditionTriggerType::Falling, ConditionTriggerSign::Minus, -0.25,
       "Signal 2 2 -0.25 p.s@id-p"},
      {"type out of range gives 1", type(7), ConditionTriggerSign::Minus, 1.0, "Signal 1 2 1 p.s@id-p"},
      {"negative type gives 1", type(-1), ConditionTriggerSign::Plus, 1.0, "Signal 1 1 1 p.s@id-p"},
      {"sign out of range gives 1", ConditionTriggerType::Rising, sign(9), 4.0, "Signal 1 1 4 p.s@id-p"},
  };
  for (TriggerRow const& row : rows) {
    // The element is p.s in each row, so differences between the expected texts come from type,
    // sign and value alone.
    ConditionTriggerTuple const tuple{row.type, parsed(u"p", {u"s"}), row.sign, row.value};
    Uuid const created = run([&](Operations& ops) { return ops.createConditionTrigger(tuple, data); });
    // The cast goes to the common base, which fits both kinds of trigger. Which kind was made is
    // checked by the first word of the description.
    ASSERT_TRUE(element<syntax::ConditionTrigger>(created)) << row.what;
    EXPECT_EQ(describeTrigger(created), row.expected) << row.what;
  }
}

TEST_F(ConditionElementsTest, EveryTriggerGetsItsOwnConditionAndBackendElement) {
  ConditionTriggerTuple const tuple{ConditionTriggerType::Rising, parsed(u"p", {u"s"}), ConditionTriggerSign::Plus, 0};
  Uuid first = nil;
  Uuid second = nil;
  // Both triggers are made from one tuple in one edit, so a creation that reused an earlier
  // element for an equal path would be caught.
  edit([&](Operations& ops) {
    first = ops.createConditionTrigger(tuple, data);
    second = ops.createConditionTrigger(tuple, data);
  });
  ASSERT_NE(first, second);
  Uuid const firstElement = getter().get<Getter::ConditionTriggerElement>(first);
  Uuid const secondElement = getter().get<Getter::ConditionTriggerElement>(second);
  EXPECT_NE(firstElement, secondElement);
  // Index 0 relies on p being in the port map and on each element having its one backend element.
  EXPECT_NE(element<syntax::ConditionElement>(firstElement)->getBackendElements()[0],
            element<syntax::ConditionElement>(secondElement)->getBackendElements()[0]);
  // Equal descriptions show that the two triggers differ in identity and not in content.
  EXPECT_EQ(describeTrigger(first), describeTrigger(second));
}

TEST_F(ConditionElementsTest, OrphanedTriggerIsAMessageTriggerOnAnEmptyElement) {
  // No condition data is passed, so there is nothing from which an id could be looked up.
  Uuid const created = run([](Operations& ops) { return ops.createOrphanedTrigger(); });
  ASSERT_TRUE(element<syntax::MessageTrigger>(created));
  Uuid const conditionElement = getter().get<Getter::ConditionTriggerElement>(created);
  ASSERT_TRUE(element<syntax::ConditionElement>(conditionElement));
  // The name property must be unset, not just an empty list. The description alone could not tell
  // these apart, since it prints "<empty>" for both.
  EXPECT_FALSE(getter().has<Getter::ConditionElementFQN>(conditionElement));
  EXPECT_TRUE(element<syntax::ConditionElement>(conditionElement)->getBackendElements().empty());
  EXPECT_EQ(describeTrigger(created), "Message <empty>");
}

// ---- constraints -------------------------------------------------------------------------

struct ConstraintRow {
  char const* what;
  std::u16string expression;
  std::vector<ConditionParseItem> items;
  // Written in the form of describeConstraint: the text as given, the text with found paths
  // replaced by "//", then the elements in item order.
  std::string expected;
};

// Items are taken in order. Each element is added to the collection, and the first match of its
// dotted path in the text as it now stands becomes "//". For "a.x.y + a.x" with a.x before a.x.y,
// the first step leaves "//.y + a.x". The path a.x.y then no longer occurs, so the text stays, but
// the element is still collected.
TEST_F(ConditionElementsTest, ConstraintMarksEachElementsFirstRemainingOccurrence) {
  ConditionParseItem const ax = parsed(u"a", {u"x"});
  ConditionParseItem const by = parsed(u"b", {u"y"});
  ConditionParseItem const b = parsed(u"b");
  std::vector<ConstraintRow> const rows = {
      {"two elements in text order", u"a.x > b.y", {ax, by, true}, "«a.x > b.y» «// > //» [a.x@id-a, b.y@id-b]"},
      {"element order decides the collection, each search starts at the front",
       u"b.y > a.x",
       {ax, by, true},
       "«b.y > a.x» «// > //» [a.x@id-a, b.y@id-b]"},
      {"no word boundaries: the first b is inside ab", u"ab + b", {b, b, true}, "«ab + b» «a// + //» [b@id-b, b@id-b]"},
      {"one path twice takes both occurrences in turn",
       u"a.x > 1 && a.x < 3",
       {ax, ax, true},
       "«a.x > 1 && a.x < 3» «// > 1 && // < 3» [a.x@id-a, a.x@id-a]"},
      {"a shorter path first eats the start of a longer one",
       u"a.x.y + a.x",
       {ax, ConditionParseItem(parsed(u"a", {u"x", u"y"})), true},
       "«a.x.y + a.x» «//.y + a.x» [a.x@id-a, a.x.y@id-a]"},
      {"a path that does not occur leaves the text",
       u"p > 1",
       {ConditionParseItem(parsed(u"q")), true},
       "«p > 1» «p > 1» [q@]"},
      {"items of other kinds are skipped",
       u"x + 1",
       {true, 2.5, ConditionTriggerSign::Plus, ConditionTriggerType::Rising, false},
       "«x + 1» «x + 1» []"},
      {"elements among other items keep their order",
       u"b < a.x",
       {ConditionTriggerType::Falling, b, 1.0, ax, false},
       "«b < a.x» «// < //» [b@id-b, a.x@id-a]"},
      {"no items at all", u"", {}, "«» «» []"},
      {"a marker already in the text is left",
       u"// + p",
       {ConditionParseItem(parsed(u"p")), true},
       "«// + p» «// + //» [p@id-p]"},
  };
  for (ConstraintRow const& row : rows) {
    // Text and items are passed separately and need not agree, which lets a row use another item
    // order or a path that the text lacks.
    Uuid const created =
        run([&](Operations& ops) { return ops.createConditionConstraint(row.expression, row.items, data); });
    ASSERT_TRUE(element<syntax::ConditionConstraint>(created)) << row.what;
    EXPECT_EQ(describeConstraint(created), row.expected) << row.what;
  }
}

// The text "a.x > 1" names a known port and is still left unmarked, because this creation takes no
// condition data. Even an empty text gets the one empty element.
TEST_F(ConditionElementsTest, OrphanedConstraintKeepsTheTextAndOneEmptyElement) {
  for (std::u16string const& text : {std::u16string(u"p1.s ≤ 3"), std::u16string(u"a.x > 1"), std::u16string()}) {
    Uuid const created = run([&](Operations& ops) { return ops.createOrphanedConditionConstraint(text); });
    ASSERT_TRUE(element<syntax::ConditionConstraint>(created));
    // The text is expected twice because expression and parsed expression are both set to it
    // unchanged.
    EXPECT_EQ(describeConstraint(created), quoted(text) + " " + quoted(text) + " [<empty>]");
  }
}

TEST_F(ConditionElementsTest, CreatedElementsStayOutsideTheDiagramUntilLinked) {
  // The creations are building blocks: they link what they make to each other, and leave
  // the new trigger or constraint at the top level for their caller to place.
  std::size_t const before = topLevelCount();
  edit([&](Operations& ops) {
    ops.createConditionTrigger({ConditionTriggerType::Rising, parsed(u"p", {u"s"}), ConditionTriggerSign::Plus, 0},
                               data);
    // This constraint has two condition elements, each with a backend element, yet it may add just
    // one top-level element.
    ops.createConditionConstraint(u"a + b", {ConditionParseItem(parsed(u"a")), ConditionParseItem(parsed(u"b"))}, data);
    ops.createOrphanedTrigger();
    ops.createOrphanedConditionConstraint(u"x");
  });
  // Four creations give four new top-level elements. A higher count would mean that a condition
  // element was left unlinked from its trigger or constraint.
  EXPECT_EQ(topLevelCount(), before + 4);
}

} // namespace
} // namespace sd::conditions_test
