// The symbol tables of the condition language: longest-prefix tables over UTF-16 code units.
//
// Matching compares code units exactly (no case folding) and knows no word boundaries: at the
// current position a table yields the value of the longest key that the text begins with.
#pragma once

#include <sd/core/ConditionElementPart.hpp>
#include <sd/core/ConditionTriggerSign.hpp>
#include <sd/core/ConditionTriggerType.hpp>

#include <boost/spirit/home/qi/string/tst_map.hpp>
#include <boost/spirit/include/qi_symbols.hpp>

#include <string>

namespace sd::core {

// One fresh table per parse call, filled with the known names (and, for constraints, the
// filler characters). Every key maps to a part whose name is the key itself.
//
// The lookup is Spirit's hashed first level over ternary search trees rather than one ternary
// tree: the 64 one-character fillers, inserted in order, would make the tree a list that every
// insertion and every lookup walks; and its nodes live in pools, so destroying a table holding a
// very long name does not recurse once per code unit.
using elementPartSymbols =
    boost::spirit::qi::symbols<char16_t, ConditionElementPart,
                               boost::spirit::qi::tst_map<char16_t, ConditionElementPart>>;

// Built at load, first the trigger types then the trigger signs; only read afterwards.
extern boost::spirit::qi::symbols<char16_t, ConditionTriggerType> triggerTypeSymbols;
extern boost::spirit::qi::symbols<char16_t, ConditionTriggerSign> triggerSignSymbols;

// Inserts the key name with the value {name, type}. An empty name is not inserted, and a key
// already in the table keeps its value: the first insertion wins.
void addElementPartSymbol(elementPartSymbols& table, std::u16string const& name,
                          ConditionElementPartType type);

} // namespace sd::core
