// The Qi grammars of the condition language, their skippers and the keyword tables.
//
// The only translation unit that compiles Qi. The grammars are class templates over the
// iterator, one member rule per grammar symbol with the rule bodies in the constructor, and are
// explicitly instantiated below for the one iterator the parser uses.
#include "ConditionGrammar.hpp"

#include "ConditionSymbols.hpp"

#include <boost/fusion/include/adapt_struct.hpp>
#include <boost/phoenix/object/construct.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/phoenix/stl/container.hpp>
#include <boost/spirit/home/qi/char/char_parser.hpp>
#include <boost/spirit/include/qi_action.hpp>
#include <boost/spirit/include/qi_directive.hpp>
#include <boost/spirit/include/qi_eoi.hpp>
#include <boost/spirit/include/qi_nonterminal.hpp>
#include <boost/spirit/include/qi_operator.hpp>
#include <boost/spirit/include/qi_parse.hpp>
#include <boost/spirit/include/qi_real.hpp>

#include <cctype>
#include <cwctype>

BOOST_FUSION_ADAPT_STRUCT(sd::core::ConditionTexts, trigger, constraint)

namespace sd::core {

namespace {

namespace qi = boost::spirit::qi;
namespace phx = boost::phoenix;

using Iterator = std::u16string::const_iterator;

// One code unit that satisfies Predicate, with Attribute as its attribute (char16_t to collect
// it, unused_type to drop it).
//
// Spirit's standard character classes are not used on purpose: they narrow a char16_t to a
// signed char before classifying it, so the code units 0x80 to 0xFF reach std::isspace as
// negative values and trip the range assertion of Boost 1.74 in builds with assertions on. The
// predicates below classify the code unit itself and give the same answer in every build.
template <typename Predicate, typename Attribute>
struct CodeUnitParser
    : qi::char_parser<CodeUnitParser<Predicate, Attribute>, char16_t, Attribute> {
  template <typename CharParam, typename Context> bool test(CharParam ch, Context&) const {
    return Predicate::test(static_cast<char16_t>(ch));
  }
  template <typename Context> boost::spirit::info what(Context&) const {
    return boost::spirit::info(Predicate::name());
  }
};

// Parser objects become Qi operands as proto terminals.
template <typename Predicate, typename Attribute = char16_t>
using CodeUnit = typename boost::proto::terminal<CodeUnitParser<Predicate, Attribute>>::type;

// A code unit that is matched but not collected.
template <typename Predicate>
using BareCodeUnit = CodeUnit<Predicate, boost::spirit::unused_type>;

// A letter by the wide classification of the current locale, applied to the code unit.
struct Letter {
  static bool test(char16_t c) { return std::iswalpha(static_cast<std::wint_t>(c)) != 0; }
  static char const* name() { return "letter"; }
};

// What may follow the first letter of a signal name.
struct SignalTail {
  static bool test(char16_t c) {
    return c == u'_' || std::iswalnum(static_cast<std::wint_t>(c)) != 0;
  }
  static char const* name() { return "letter, digit or _"; }
};

// Every code unit that the narrow character set can hold.
struct NarrowUnit {
  static bool test(char16_t c) { return c < 256; }
  static char const* name() { return "code unit below 256"; }
};

// Space, tab, and what the narrow classification calls white space.
struct WhiteSpace {
  static bool test(char16_t c) {
    return c < 256 &&
           (c == u' ' || c == u'\t' || std::isspace(static_cast<unsigned char>(c)) != 0);
  }
  static char const* name() { return "white space"; }
};

template <char16_t C> struct Is {
  static bool test(char16_t c) { return c == C; }
  static char const* name() { return "code unit"; }
};

template <char16_t C> struct IsNot {
  static bool test(char16_t c) { return c != C; }
  static char const* name() { return "other code unit"; }
};

template <char16_t C> using Punct = BareCodeUnit<Is<C>>;

using Skipper = qi::rule<Iterator>;

template <typename Signature> using Rule = qi::rule<Iterator, Signature, Skipper>;

// Passes over one code unit below 256 where no key of the table matches; stops at a key and at
// any code unit of 256 or more.
Skipper makeConstraintSkipper(elementPartSymbols& table) {
  return Skipper(BareCodeUnit<NarrowUnit>{{}} - table, "skipper");
}

// Passes over white space only.
Skipper makeWhiteSpaceSkipper() { return Skipper(BareCodeUnit<WhiteSpace>{{}}, "skipper"); }

// The four rules by which both the constraint and the trigger grammar read a port reference:
// a key of the table, optionally followed by "." and a dotted path of signal names.
template <typename Grammar> void definePortRules(Grammar& g, elementPartSymbols& table) {
  using qi::_1;
  using qi::_val;
  CodeUnit<Letter> const letter = {{}};
  CodeUnit<SignalTail> const signalTail = {{}};
  Punct<u'.'> const dot = {{}};

  g.signal = qi::lexeme[letter >> *signalTail];
  g.signalElem =
      g.signal[_val = phx::construct<ConditionElementPart>(_1, ConditionElementPartType::Signal)];
  g.signalHierarchy = g.signalElem % dot;
  g.port = table >> -(dot >> g.signalHierarchy);

  g.signal.name("signal");
  g.signalElem.name("signalElem");
  g.signalHierarchy.name("signalHierarchy");
  g.port.name("port");
}

// Scans a constraint for known ports with their signal paths. Fillers (ASCII letters, digits,
// "." and "_") are keys of the table too, as Character parts, so that an identifier which is
// not a known name is consumed as a whole scanning artefact instead of being skipped over.
template <typename It>
struct ConditionConstraintGrammar
    : qi::grammar<It, std::vector<ConditionParseItem>(), qi::rule<It>> {
  explicit ConditionConstraintGrammar(elementPartSymbols& table);

  Rule<std::u16string()> signal;
  Rule<ConditionElementPart()> signalElem;
  Rule<std::vector<ConditionElementPart>()> signalHierarchy;
  Rule<ConditionElement()> port;
  Rule<std::vector<ConditionParseItem>()> constraint;
};

template <typename It>
ConditionConstraintGrammar<It>::ConditionConstraintGrammar(elementPartSymbols& table)
    : ConditionConstraintGrammar::base_type(constraint, "constraint") {
  using qi::_1;
  using qi::_val;
  definePortRules(*this, table);
  constraint = *port[phx::push_back(_val, _1)] >> qi::eoi;
  constraint.name("constraint");
}

// «type(port[.signals] [sign number])» or a bare «port[.signals]». Semantic actions append the
// items as they are recognised, and backtracking never takes them back.
template <typename It>
struct ConditionTriggerGrammar : qi::grammar<It, std::vector<ConditionParseItem>(), qi::rule<It>> {
  explicit ConditionTriggerGrammar(elementPartSymbols& table);

  Rule<ConditionTriggerType()> triggerType;
  Rule<ConditionTriggerSign()> triggerSign;
  Rule<double()> positiveReal;
  Rule<std::u16string()> signal;
  Rule<ConditionElementPart()> signalElem;
  Rule<std::vector<ConditionElementPart>()> signalHierarchy;
  Rule<ConditionElement()> port;
  Rule<std::vector<ConditionParseItem>()> trigger;
};

template <typename It>
ConditionTriggerGrammar<It>::ConditionTriggerGrammar(elementPartSymbols& table)
    : ConditionTriggerGrammar::base_type(trigger, "trigger") {
  using qi::_1;
  using qi::_val;
  Punct<u'('> const open = {{}};
  Punct<u')'> const close = {{}};

  triggerType = triggerTypeSymbols;
  triggerSign = triggerSignSymbols;
  positiveReal = qi::lexeme[qi::double_]; // standard real policies: a sign is accepted
  definePortRules(*this, table);
  trigger = (triggerType[phx::push_back(_val, _1)] >> open >> port[phx::push_back(_val, _1)] >>
             -(triggerSign[phx::push_back(_val, _1)] >> positiveReal[phx::push_back(_val, _1)]) >>
             close >> qi::eoi) |
            (port[phx::push_back(_val, _1)] >> qi::eoi);

  triggerType.name("triggerType");
  triggerSign.name("triggerSign");
  positiveReal.name("positiveReal");
  trigger.name("trigger");
}

// «trigger[constraint]»: each text loses its leading white space and keeps its trailing white
// space; the bracket part is all or nothing, and only white space may follow.
template <typename It> struct ConditionGrammar : qi::grammar<It, ConditionTexts(), qi::rule<It>> {
  ConditionGrammar();

  Rule<std::u16string()> trigger;
  Rule<std::u16string()> constraint;
  Rule<ConditionTexts()> condition;
};

template <typename It>
ConditionGrammar<It>::ConditionGrammar() : ConditionGrammar::base_type(condition, "condition") {
  CodeUnit<IsNot<u'['>> const notOpen = {{}};
  CodeUnit<IsNot<u']'>> const notClose = {{}};
  Punct<u'['> const open = {{}};
  Punct<u']'> const close = {{}};

  trigger = qi::lexeme[*notOpen];
  constraint = qi::lexeme[*notClose];
  condition = trigger >> -(open >> constraint >> close) >> qi::eoi;

  trigger.name("trigger");
  constraint.name("constraint");
  condition.name("condition");
}

template struct ConditionConstraintGrammar<Iterator>;
template struct ConditionTriggerGrammar<Iterator>;
template struct ConditionGrammar<Iterator>;

// Inserted after the known names, so a known name that is one of them stays a Port.
constexpr char16_t fillerCharacters[] = u"abcdefghijklmnopqrstuvwxyz"
                                        u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        u"0123456789._";

void addKnownNames(elementPartSymbols& table, std::vector<std::u16string> const& names) {
  for (std::u16string const& name : names)
    addElementPartSymbol(table, name, ConditionElementPartType::Port);
}

template <typename Grammar, typename Attribute>
bool parseWhole(std::u16string const& text, Grammar const& grammar, Skipper const& skipper,
                Attribute& attribute) {
  Iterator first = text.cbegin();
  return qi::phrase_parse(first, text.cend(), grammar, skipper, attribute);
}

qi::symbols<char16_t, ConditionTriggerType> makeTriggerTypeSymbols() {
  qi::symbols<char16_t, ConditionTriggerType> table{std::string("triggerType")};
  table.add(std::u16string(u"rising"), ConditionTriggerType::Rising);
  table.add(std::u16string(u"falling"), ConditionTriggerType::Falling);
  table.add(std::u16string(u"crossing"), ConditionTriggerType::Crossing);
  return table;
}

qi::symbols<char16_t, ConditionTriggerSign> makeTriggerSignSymbols() {
  qi::symbols<char16_t, ConditionTriggerSign> table{std::string("triggerSign")};
  table.add(std::u16string(u"+"), ConditionTriggerSign::Plus);
  table.add(std::u16string(u"-"), ConditionTriggerSign::Minus);
  return table;
}

} // namespace

// Defined in this order in one translation unit, so the type table is built first.
qi::symbols<char16_t, ConditionTriggerType> triggerTypeSymbols = makeTriggerTypeSymbols();
qi::symbols<char16_t, ConditionTriggerSign> triggerSignSymbols = makeTriggerSignSymbols();

void addElementPartSymbol(elementPartSymbols& table, std::u16string const& name,
                          ConditionElementPartType type) {
  if (name.empty() || table.find(name) != nullptr)
    return;
  table.add(name, ConditionElementPart(name, type));
}

bool runConstraintGrammar(std::u16string const& text, std::vector<std::u16string> const& names,
                          std::vector<ConditionParseItem>& found) {
  elementPartSymbols table;
  addKnownNames(table, names);
  for (char16_t const* filler = fillerCharacters; *filler != u'\0'; ++filler)
    addElementPartSymbol(table, std::u16string(1, *filler), ConditionElementPartType::Character);
  Skipper const skipper = makeConstraintSkipper(table);
  ConditionConstraintGrammar<Iterator> const grammar(table);
  return parseWhole(text, grammar, skipper, found);
}

bool runTriggerGrammar(std::u16string const& text, std::vector<std::u16string> const& names,
                       std::vector<ConditionParseItem>& items) {
  elementPartSymbols table;
  addKnownNames(table, names);
  Skipper const skipper = makeWhiteSpaceSkipper();
  ConditionTriggerGrammar<Iterator> const grammar(table);
  return parseWhole(text, grammar, skipper, items);
}

bool opensTriggerTypeCall(std::u16string const& text) {
  auto const skipWhiteSpace = [&text](Iterator at) {
    while (at != text.cend() && WhiteSpace::test(*at))
      ++at;
    return at;
  };
  Iterator at = skipWhiteSpace(text.cbegin());
  if (triggerTypeSymbols.prefix_find(at, text.cend()) == nullptr)
    return false;
  at = skipWhiteSpace(at);
  return at != text.cend() && *at == u'(';
}

bool runConditionGrammar(std::u16string const& text, ConditionTexts& texts) {
  Skipper const skipper = makeWhiteSpaceSkipper();
  ConditionGrammar<Iterator> const grammar;
  return parseWhole(text, grammar, skipper, texts);
}

} // namespace sd::core
