// The three parse operations of the condition language.
#include <sd/core/ConditionParser.hpp>

#include "ConditionGrammar.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sd::core {

namespace {

bool isCharacterPart(ConditionElementPart const& part) {
  return part.type == ConditionElementPartType::Character;
}

// An element made of known names and signals only; elements that start at, or run through, a
// filler character are scanning artefacts.
bool isKeptItem(ConditionParseItem const& item) {
  // The pointer form of get yields null for an item of another alternative instead of throwing, so
  // such items are simply dropped.
  auto const* element = boost::get<ConditionElement>(&item);
  return element != nullptr && !isCharacterPart(element->head) &&
         std::none_of(element->hierarchy.begin(), element->hierarchy.end(), isCharacterPart);
}

} // namespace

std::vector<ConditionParseItem>
ConditionParser::parseConditionConstraint(std::u16string const& text,
                                          std::vector<std::u16string> const& names) {
  // The raw scan is kept apart from the result because it also holds filler elements. With the
  // name "p1" and the text "p1 > 3", the scan finds p1 and 3, and the result is p1 followed by
  // true.
  std::vector<ConditionParseItem> found;
  bool const parsed = runConstraintGrammar(text, names, found);

  std::vector<ConditionParseItem> items;
  std::copy_if(found.begin(), found.end(), std::back_inserter(items), isKeptItem);
  // The success flag is appended after filtering, since isKeptItem would drop it; it is the last
  // item, even when nothing was found.
  items.emplace_back(parsed);
  return items;
}

std::vector<ConditionParseItem>
ConditionParser::parseConditionTrigger(std::u16string const& text,
                                       std::vector<std::u16string> const& names) {
  std::vector<ConditionParseItem> items;
  // Nothing is filtered here, so a failed parse can leave items before its flag: "rising(p" with
  // the name "p" gives Rising, p, false.
  bool const parsed = runTriggerGrammar(text, names, items);
  items.emplace_back(parsed);
  return items;
}

ConditionParseResult ConditionParser::parseCondition(std::u16string const& text,
                                                     std::vector<std::u16string> const& names) {
  ConditionTexts texts;
  // Without a valid split, as in "a[b", both halves report false and carry the whole input as
  // their text.
  if (!runConditionGrammar(text, texts))
    return ConditionParseResult({ConditionParseItem(false)}, {ConditionParseItem(false)}, text,
                                text);

  // A missing constraint is treated like empty brackets: the empty text scans successfully, giving
  // just true. An empty trigger, by contrast, gives false.
  std::u16string constraintText = texts.constraint.value_or(std::u16string());
  std::vector<ConditionParseItem> triggerItems = parseConditionTrigger(texts.trigger, names);
  std::vector<ConditionParseItem> constraintItems =
      parseConditionConstraint(constraintText, names);
  // The texts are moved only now, after both parses have read them.
  return ConditionParseResult(std::move(triggerItems), std::move(constraintItems),
                              std::move(texts.trigger), std::move(constraintText));
}

} // namespace sd::core
