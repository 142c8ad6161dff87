// The candidate-element records: what their constructors take over and their JSON trees.
#include <sd/core/PotentialBase.hpp>
#include <sd/core/PotentialConditionData.hpp>
#include <sd/core/PotentialLifeline.hpp>
#include <sd/core/PotentialMessage.hpp>
#include <sd/core/PotentialMessages.hpp>

#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace sd::core {
namespace {

// These checks fail at compile time. A PotentialBase may be deleted through a pointer to it even
// when the object is of a derived type; the lifeline and message records have no virtual
// functions, so they offer no such use.
static_assert(std::has_virtual_destructor_v<PotentialBase>);
static_assert(std::is_copy_constructible_v<PotentialBase>);
static_assert(!std::is_polymorphic_v<PotentialLifeline>);
static_assert(!std::is_base_of_v<PotentialBase, PotentialLifeline>);
static_assert(!std::is_polymorphic_v<PotentialMessage>);

using Strings = std::map<std::u16string, std::u16string>;

// Collecting the keys in a set makes comparisons independent of the order in which the object
// stores them.
std::set<std::u16string> keysOf(JSONObject const& object) {
  std::set<std::u16string> keys;
  for (auto const& entry : object)
    keys.insert(entry.first);
  return keys;
}

// The result refers into the given object, so the caller must keep the JSON tree in a named
// variable while using it. A value of another type makes boost::get throw, which fails the running
// test.
JSONObject const& objectAt(JSONObject const& object, std::u16string const& key) {
  return boost::get<JSONObject>(object.at(key));
}

// As with objectAt, the reference is valid only as long as the object it came from.
JSONArray const& arrayAt(JSONObject const& object, std::u16string const& key) {
  return boost::get<JSONArray>(object.at(key));
}

// The object has exactly the keys of expected, each holding the expected string.
void expectStrings(JSONObject const& object, Strings const& expected) {
  std::set<std::u16string> expectedKeys;
  for (auto const& entry : expected)
    expectedKeys.insert(entry.first);
  // Comparing the full key sets also catches surplus keys, which the loop below would miss.
  // ASSERT_EQ leaves this helper on a mismatch, so at(key) is reached only for keys that exist;
  // the calling test itself goes on.
  ASSERT_EQ(keysOf(object), expectedKeys);
  for (auto const& [key, value] : expected) {
    // Given a pointer, boost::get returns null for another type instead of throwing, so a wrong
    // type becomes an ordinary test failure.
    std::u16string const* actual = boost::get<std::u16string>(&object.at(key));
    ASSERT_NE(actual, nullptr) << "not a string under a key";
    EXPECT_EQ(*actual, value);
  }
}

void expectStrings(JSONValue const& value, Strings const& expected) {
  expectStrings(boost::get<JSONObject>(value), expected);
}

// Null, bool, number, string, array and object have the indexes 0 to 5. The string is built as
// std::u16string because a bare literal decays to a pointer, and a pointer can convert to bool.
TEST(JSONValue, alternativesKeepTheirIndexes) {
  EXPECT_EQ(JSONValue(nullptr).which(), 0);
  EXPECT_EQ(JSONValue(true).which(), 1);
  EXPECT_EQ(JSONValue(2.5).which(), 2);
  EXPECT_EQ(JSONValue(std::u16string(u"s")).which(), 3);
  EXPECT_EQ(JSONValue(JSONArray{JSONValue(1.0)}).which(), 4);
  EXPECT_EQ(JSONValue(JSONObject{{u"k", JSONValue(nullptr)}}).which(), 5);
}

TEST(PotentialRecords, namedElementsRenderUriAndName) {
  // The constructor takes the name first and the id second. Both are plain strings, so a swapped
  // call would compile; the different values here reveal it.
  PotentialBase const base(u"port", u"id-port");
  EXPECT_EQ(base.getName(), u"port");
  EXPECT_EQ(base.getID(), u"id-port");
  expectStrings(base.toJSON(), {{u"uri", u"id-port"}, {u"name", u"port"}});

  PotentialLifeline const lifeline(u"block", u"id-block");
  EXPECT_EQ(lifeline.getLifelineName(), u"block");
  EXPECT_EQ(lifeline.getLifelineID(), u"id-block");
  expectStrings(lifeline.toJSON(), {{u"uri", u"id-block"}, {u"name", u"block"}});

  // Empty strings are still written, so both keys are present even for an unnamed element.
  expectStrings(PotentialBase(u"", u"").toJSON(), {{u"uri", u""}, {u"name", u""}});
}

TEST(PotentialRecords, aMessageTakesNamesBeforeIdsAndRendersItsThreeParts) {
  // The six arguments are three pairs of name and id: for the message, its start and its end. All
  // have the same type, so each gets its own value to expose a mix-up.
  PotentialMessage const message(u"MN", u"MI", u"SN", u"SI", u"EN", u"EI");
  EXPECT_EQ(message.getMessageID(), u"MI");
  EXPECT_EQ(message.getMessageName(), u"MN");
  EXPECT_EQ(message.getMessageStartID(), u"SI");
  EXPECT_EQ(message.getMessageStartName(), u"SN");
  EXPECT_EQ(message.getMessageEndID(), u"EI");
  EXPECT_EQ(message.getMessageEndName(), u"EN");
  EXPECT_EQ(message.getMessageType(), u"message");
  EXPECT_EQ(message.getMessageStartType(), u"messageStart");
  EXPECT_EQ(message.getMessageEndType(), u"messageEnd");

  // The first argument becomes the parent of src and the second that of dst. The message part has
  // no parent key.
  JSONObject const json = message.toJSON(u"PS", u"PD");
  EXPECT_EQ(keysOf(json), (std::set<std::u16string>{u"message", u"src", u"dst"}));
  expectStrings(objectAt(json, u"message"),
                {{u"type", u"message"}, {u"uri", u"MI"}, {u"name", u"MN"}});
  expectStrings(objectAt(json, u"src"),
                {{u"type", u"messageStart"}, {u"uri", u"SI"}, {u"name", u"SN"}, {u"parent", u"PS"}});
  expectStrings(objectAt(json, u"dst"),
                {{u"type", u"messageEnd"}, {u"uri", u"EI"}, {u"name", u"EN"}, {u"parent", u"PD"}});
}

TEST(PotentialRecords, messagesTakeOverTheirVectorsAndGiveEveryConnectionTheSameParents) {
  // The two equal sources check that the record keeps duplicates, and the empty destinations that
  // an empty list still renders as an array.
  std::vector<PotentialBase> sources{{u"a", u"id-a"}, {u"a", u"id-a"}};
  std::vector<PotentialBase> destinations;
  std::vector<PotentialMessage> connections{{u"m1", u"i1", u"s1", u"si1", u"e1", u"ei1"},
                                            {u"m2", u"i2", u"s2", u"si2", u"e2", u"ei2"}};
  PotentialMessages const messages(std::move(sources), std::move(destinations),
                                   std::move(connections));
  // Move construction leaves a std::vector empty, so this shows that the contents were taken over
  // and not copied. destinations was empty from the start and would show nothing.
  EXPECT_TRUE(sources.empty());
  EXPECT_TRUE(connections.empty());
  ASSERT_EQ(messages.getSources().size(), 2U);
  EXPECT_TRUE(messages.getDestinations().empty());
  ASSERT_EQ(messages.getConnections().size(), 2U);
  EXPECT_EQ(messages.getConnections()[1].getMessageName(), u"m2");

  JSONObject const json = messages.toJSON(u"PS", u"PD");
  EXPECT_EQ(keysOf(json), (std::set<std::u16string>{u"sources", u"destinations", u"connections"}));
  // This reference points into json, which has to stay alive for the checks that follow.
  JSONArray const& sourceArray = arrayAt(json, u"sources");
  ASSERT_EQ(sourceArray.size(), 2U); // duplicates stay
  expectStrings(sourceArray[0], {{u"uri", u"id-a"}, {u"name", u"a"}});
  expectStrings(sourceArray[1], {{u"uri", u"id-a"}, {u"name", u"a"}});
  EXPECT_TRUE(arrayAt(json, u"destinations").empty());

  JSONArray const& connectionArray = arrayAt(json, u"connections");
  ASSERT_EQ(connectionArray.size(), 2U);
  for (std::size_t i = 0; i < connectionArray.size(); ++i) {
    JSONObject const& connection = boost::get<JSONObject>(connectionArray[i]);
    // Builds the suffix of the expected texts: index 0 gives "1" and thus si1, index 1 gives "2"
    // and si2. This works for single digits, so for at most nine connections.
    std::u16string const n = std::u16string(1, static_cast<char16_t>(u'1' + i));
    expectStrings(objectAt(connection, u"message"),
                  {{u"type", u"message"}, {u"uri", u"i" + n}, {u"name", u"m" + n}});
    expectStrings(objectAt(connection, u"src"), {{u"type", u"messageStart"},
                                                 {u"uri", u"si" + n},
                                                 {u"name", u"s" + n},
                                                 {u"parent", u"PS"}});
    expectStrings(objectAt(connection, u"dst"), {{u"type", u"messageEnd"},
                                                 {u"uri", u"ei" + n},
                                                 {u"name", u"e" + n},
                                                 {u"parent", u"PD"}});
  }
}

TEST(PotentialRecords, emptyConditionDataRendersADefaultValueAndNoItems) {
  std::vector<PotentialBase> none;
  // The map is kept by the record but does not show in its JSON, so both passes expect the same
  // tree. Reusing none is fine because it is empty before and after each construction.
  for (Strings const& map : {Strings{}, Strings{{u"p", u"id-p"}}}) {
    PotentialConditionData const data(none, u"", map);
    JSONObject const json = data.toJSON();
    EXPECT_EQ(keysOf(json), (std::set<std::u16string>{u"defaultValue", u"items"}));
    EXPECT_EQ(boost::get<std::u16string>(json.at(u"defaultValue")), u"");
    EXPECT_TRUE(arrayAt(json, u"items").empty());
    EXPECT_EQ(data.getConditionDataMap(), map);
  }
}

TEST(PotentialRecords, conditionDataTakesOverItsItemsAndRendersThemInOrder) {
  std::vector<PotentialBase> items{{u"p.a", u"id-1"}, {u"p.b", u"id-2"}, {u"p.a", u"id-1"}};
  // The constructor empties the vector it is given, so the second record needs its own copy, made
  // before the first is built.
  std::vector<PotentialBase> sameItems = items;
  // The vector is passed without std::move and is still emptied, so a caller must not count on its
  // contents afterwards. Leaving out the third argument gives an empty map.
  PotentialConditionData const withoutMap(items, u"0");
  PotentialConditionData const withMap(sameItems, u"0", {{u"p", u"id-p"}});
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(sameItems.empty());
  EXPECT_TRUE(withoutMap.getConditionDataMap().empty());
  EXPECT_EQ(withMap.getConditionDataMap(), (Strings{{u"p", u"id-p"}}));
  EXPECT_EQ(withMap.getDefaultValue(), u"0");

  // One record has a map and the other has none, yet both must render alike. The first and third
  // items are equal, so the size of 3 also shows that duplicates are kept.
  for (PotentialConditionData const* data : {&withoutMap, &withMap}) {
    JSONObject const json = data->toJSON();
    EXPECT_EQ(keysOf(json), (std::set<std::u16string>{u"defaultValue", u"items"}));
    EXPECT_EQ(boost::get<std::u16string>(json.at(u"defaultValue")), u"0");
    JSONArray const& array = arrayAt(json, u"items");
    ASSERT_EQ(array.size(), 3U);
    expectStrings(array[0], {{u"uri", u"id-1"}, {u"name", u"p.a"}});
    expectStrings(array[1], {{u"uri", u"id-2"}, {u"name", u"p.b"}});
    expectStrings(array[2], {{u"uri", u"id-1"}, {u"name", u"p.a"}});
  }

  // a copy is independent of the original
  PotentialConditionData copy = withMap;
  // The copy has its own three items in the same order, so index 1 is p.b with id-2.
  EXPECT_EQ(copy.getConditionData().size(), 3U);
  EXPECT_EQ(copy.getConditionData()[1].getID(), u"id-2");
}

} // namespace
} // namespace sd::core
