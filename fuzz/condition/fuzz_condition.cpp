// libFuzzer target: the three condition parse operations on any text and any known names.
//
// Input: UTF-16LE code units (a trailing odd byte is dropped). When the input holds a U+0000,
// the code units before the first one are the known names, separated by U+0001 (empty names
// included), and the code units after it are the text. Without a U+0000 the whole input is the
// text and the known names are p1, p2 and risingEdge.
//
// Besides crashes, sanitizer reports and assertions, the target traps on results that break
// what callers rely on: every item vector ends with the bool flag, a constraint hands out only
// elements of known ports and signals, a failed split of a condition gives [false], [false] and
// the whole text twice, and each half of a split equals its own parse.
#include <sd/core/ConditionParser.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace {

using sd::core::ConditionElement;
using sd::core::ConditionElementPartType;
using sd::core::ConditionParser;
using sd::core::ConditionParseItem;

void require(bool condition) {
  if (!condition)
    __builtin_trap();
}

struct Input {
  std::vector<std::u16string> names;
  std::u16string text;
};

Input decode(std::uint8_t const* data, std::size_t size) {
  std::u16string units;
  units.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  Input input;
  std::size_t const end = units.find(u'\0');
  if (end == std::u16string::npos) {
    input.names = {u"p1", u"p2", u"risingEdge"};
    input.text = units;
    return input;
  }
  std::size_t start = 0;
  for (std::size_t separator; (separator = units.find(u'\x01', start)) < end;
       start = separator + 1)
    input.names.push_back(units.substr(start, separator - start));
  input.names.push_back(units.substr(start, end - start));
  input.text = units.substr(end + 1);
  return input;
}

bool flagOf(std::vector<ConditionParseItem> const& items) {
  require(!items.empty() && items.back().which() == 0);
  return boost::get<bool>(items.back());
}

bool isSignalName(std::u16string const& name) {
  return !name.empty() && std::iswalpha(static_cast<std::wint_t>(name.front())) != 0;
}

// A kept element: a known port, then signals.
void checkElement(ConditionElement const& element, std::set<std::u16string> const& known) {
  require(element.head.type == ConditionElementPartType::Port);
  require(known.count(element.head.name) == 1);
  for (auto const& part : element.hierarchy)
    require(part.type == ConditionElementPartType::Signal && isSignalName(part.name));
}

void checkConstraint(std::vector<ConditionParseItem> const& items,
                     std::set<std::u16string> const& known) {
  flagOf(items);
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    require(items[i].which() == 4);
    checkElement(boost::get<ConditionElement>(items[i]), known);
  }
}

void checkTrigger(std::vector<ConditionParseItem> const& items,
                  std::set<std::u16string> const& known) {
  bool const parsed = flagOf(items);
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    int const kind = items[i].which();
    require(kind >= 1 && kind <= 4);
    if (kind == 3)
      require(i == 0); // only the first alternative starts with a trigger type
    if (kind == 4)
      checkElement(boost::get<ConditionElement>(items[i]), known);
  }
  if (parsed) {
    int const last = items.size() >= 2 ? items[items.size() - 2].which() : -1;
    require(last == 4 || last == 1);
  }
}

std::set<std::u16string> knownNames(std::vector<std::u16string> const& names) {
  std::set<std::u16string> known(names.begin(), names.end());
  known.erase(std::u16string());
  return known;
}

bool sameItems(std::vector<ConditionParseItem> const& a,
               std::vector<ConditionParseItem> const& b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].which() != b[i].which())
      return false;
    if (auto const* element = boost::get<ConditionElement>(&a[i])) {
      auto const& other = boost::get<ConditionElement>(b[i]);
      if (element->head.name != other.head.name ||
          element->hierarchy.size() != other.hierarchy.size())
        return false;
    }
  }
  return true;
}

void checkCondition(Input const& input, std::set<std::u16string> const& known) {
  auto const result = ConditionParser::parseCondition(input.text, input.names);
  auto const& triggerItems = result.get<0>();
  auto const& constraintItems = result.get<1>();
  std::u16string const& triggerText = result.get<2>();
  std::u16string const& constraintText = result.get<3>();
  checkTrigger(triggerItems, known);
  checkConstraint(constraintItems, known);

  bool const split = triggerText.find(u'[') == std::u16string::npos;
  if (!split) {
    // only the failed split hands back the whole text, which then holds a "["
    require(triggerText == input.text && constraintText == input.text);
    require(triggerItems.size() == 1 && constraintItems.size() == 1);
    require(!flagOf(triggerItems) && !flagOf(constraintItems));
    return;
  }
  require(constraintText.find(u']') == std::u16string::npos);
  require(sameItems(triggerItems, ConditionParser::parseConditionTrigger(triggerText, input.names)));
  require(sameItems(constraintItems,
                    ConditionParser::parseConditionConstraint(constraintText, input.names)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Input const input = decode(data, size);
  std::set<std::u16string> const known = knownNames(input.names);
  checkConstraint(ConditionParser::parseConditionConstraint(input.text, input.names), known);
  checkTrigger(ConditionParser::parseConditionTrigger(input.text, input.names), known);
  checkCondition(input, known);
  return 0;
}
