// Texts that the XML parser refuses: each gets its message id and leaves the target model,
// and the caller's transaction, exactly as they were.
#include "IoFixtures.hpp"
#include "StackLimit.hpp"

#include <qf/zero/Errors.hpp>

#include <gtest/gtest.h>

namespace iotest {
namespace {

using namespace qf::zero;

// el() puts this prefix before class names that contain no dot; kView contains dots, so callers
// pass it as part of the class name and el() leaves it alone.
std::u16string const kSyn = u"sequencediagram.lang.syntax.";
std::u16string const kView = u"sequencediagram.lang.view.";

std::u16string id(unsigned n) { return uuidText16(uuidOf(n)); }
// Wraps body in a version 1 root with no XML declaration. The body goes in raw, so a case can
// place malformed markup or text between the root tags.
std::u16string doc(std::u16string const& body) { return u"<qfzero version=\"1\">" + body + u"</qfzero>"; }
/// An element: `tag`, class `cls` (qualified, or short for a syntax class), uuid number `n`.
std::u16string el(std::u16string const& tag, std::u16string const& cls, unsigned n,
                  std::u16string const& attrs = u"", std::u16string const& children = u"") {
  // A dot marks a name as already qualified: "Lifeline" becomes
  // "sequencediagram.lang.syntax.Lifeline", while "iotest.Record" and "no.such.Class" stay as they
  // are.
  std::u16string qualified = cls.find(u'.') == std::u16string::npos ? kSyn + cls : cls;
  // attrs is pasted in without escaping or checking. The cases rely on this to write repeated
  // attributes, stray "<" signs and broken references exactly as given.
  std::u16string head = u"<" + tag + u" class=\"" + qualified + u"\" id=\"" + id(n) + u"\"" +
                        (attrs.empty() ? u"" : u" " + attrs);
  // An element without children is self-closed. The deep nesting test depends on that ending: it
  // cuts the last two characters, "/>", to turn the element into an open start tag.
  return children.empty() ? head + u"/>" : head + u">" + children + u"</" + tag + u">";
}
std::u16string top(std::u16string const& cls, unsigned n, std::u16string const& attrs = u"",
                   std::u16string const& children = u"") {
  return el(u"element", cls, n, attrs, children);
}
// Builds text from raw code unit values. A lone surrogate such as 0xD800 cannot be written as a
// universal character name in a literal, and a NUL inside a plain literal would end its conversion
// to a string early.
std::u16string units(std::initializer_list<char16_t> us) { return std::u16string(us); }

/// A target with content (the parameter is true) or without any (a load into it is built
/// unrecorded), and an open transaction; after a refused parse the model must describe as
/// before and the caller's commit must report nothing.
class XmlRefusal : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    sample_ = buildSample();
    resetTarget();
  }
  // Replaces the model rather than emptying it. It must be called again after a text has been
  // accepted, because refusalOf compares target_ with the description taken here.
  void resetTarget() {
    target_ = Model::create();
    if (GetParam())
      loadXml(target_, toXml(sample_.syntax));
    // Taken last, so that with the parameter true the description includes the loaded sample.
    before_ = describe(target_);
  }

  /// Parses `text` and returns the id it was refused with ("" when it was not).
  std::string refusalOf(std::u16string const& text, std::u16string* item = nullptr) {
    // The counter is attached before the transaction opens, so a report caused by the commit below
    // would be counted.
    ReportCounter counter(target_);
    Transaction outer = target_->beginTransaction(false);
    io::ParseCustomizer customizer;
    // Evolving is switched on for all texts that come through here, so the refusals of versions 0
    // and 2 are shown to hold even when evolving is allowed.
    customizer.setEvolveIfNeeded(true);
    auto error = raised([&] { io::XmlParser(customizer, target_).parse(text); });
    // Holds for accepted and refused texts alike: the parse may neither close the caller's
    // transaction nor leave it in a state that cannot be committed with result 0.
    EXPECT_TRUE(outer.isOpen());
    EXPECT_EQ(outer.commit(), 0);
    // An accepted text has just been committed into target_, so the checks for an unchanged model
    // below do not apply. A caller that goes on using the fixture has to reset it first.
    if (!error)
      return "";
    EXPECT_EQ(counter.reports, 0) << "a refused text leaves nothing in the caller's transaction";
    EXPECT_EQ(describe(target_), before_);
    // With an empty target the extent of each class in the syntax sample must be empty too. This
    // looks at the per-class lookup directly, so an element that was rolled back but still listed
    // under its class would show up here.
    if (!GetParam()) {
      for (std::string const& cls : classesOf(sample_.syntax))
        EXPECT_TRUE(target_->extent(*meta::Class::find(cls)).empty()) << cls;
    }
    EXPECT_EQ(error->catalog(), "qf0:messages");
    // Argument 0 is the position and argument 1 the offending item. With any other number of
    // arguments, *item keeps its former value, so a caller should start from an empty string.
    if (item && error->arguments().size() == 2)
      *item = error->arguments()[1];
    return error->key();
  }

  // Rebuilt by SetUp for each test. Its models are separate from target_: an element such as car
  // has a counterpart in the target with the same uuid, but not the same object.
  Sample sample_;
  Model target_;
  // Description of target_ as resetTarget left it; out of date once a parse into target_ succeeds.
  std::vector<std::string> before_;
};

// One row of the table: name goes into the failure trace, and key is the message id that refusalOf
// must return for text.
struct Case {
  char const* name;
  std::u16string text;
  char const* key;
};

// All rows run against one target without a reset in between, which works only because a refusal
// changes nothing. If a row were accepted by mistake, its elements would stay, and the rows after
// it would fail the comparison with before_ as well.
TEST_P(XmlRefusal, each_bad_text_gets_its_message_id_and_changes_nothing) {
  std::u16string const lifeline = top(u"Lifeline", 1, u"name=\"x\"");
  std::u16string const interaction = id(100);
  // The uuid of an element that the target holds only when the sample was loaded into it. The loop
  // below looks for this text to recognise the row that needs a filled target.
  std::u16string const existing = uuidText16(sample_.car.getUuid());
  // lol2 stands for ten lol and lol3 for ten lol2, so name would expand to 100 times "lol", 300
  // characters. The expected id is the one for the document type declaration, so the refusal comes
  // from the DOCTYPE and not from the size of the expansion.
  std::u16string const billionLaughs =
      u"<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      u"<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      u"<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>" +
      doc(top(u"Lifeline", 1, u"name=\"&lol3;\""));
  // Number rows sit just past a limit: 18446744073709551616 is 2^64, 4294967296 is 2^32 and
  // 2147483648 is 2^31, each one more than its type holds. 56320 is 0xDC00 in decimal, a low
  // surrogate. The row with a raw NUL has a complete document before it and a "<" after it, so a
  // parser that stopped at the NUL would accept it. The malformed id has the right length, but its
  // first dash stands one place early.
  Case const cases[] = {
      // not XML at all
      {"empty_text", u"", "XmlNotWellFormed"},
      {"white_space_only", u"  \n ", "XmlNotWellFormed"},
      {"unclosed_start_tag", u"<qfzero version=\"1\"><element class=", "XmlNotWellFormed"},
      {"unclosed_element", u"<qfzero version=\"1\">" + lifeline, "XmlNotWellFormed"},
      {"mismatched_end_tag", u"<qfzero version=\"1\"></element>", "XmlNotWellFormed"},
      {"unquoted_attribute", u"<qfzero version=1/>", "XmlNotWellFormed"},
      {"two_root_elements", doc(u"") + doc(u""), "XmlNotWellFormed"},
      {"text_after_the_root", doc(u"") + u"junk", "XmlNotWellFormed"},
      {"raw_control_character", doc(top(u"Lifeline", 1, u"name=\"a\x01\"")), "XmlNotWellFormed"},
      {"raw_nul_ends_nothing_early", doc(lifeline) + units({0}) + u"<", "XmlNotWellFormed"},
      {"raw_non_character", doc(top(u"Lifeline", 1, u"name=\"\uFFFF\"")), "XmlNotWellFormed"},
      {"reference_to_a_control", doc(top(u"Lifeline", 1, u"name=\"&#1;\"")), "XmlNotWellFormed"},
      {"reference_to_nul", doc(top(u"Lifeline", 1, u"name=\"a&#0;b\"")), "XmlNotWellFormed"},
      {"reference_beyond_unicode", doc(top(u"Lifeline", 1, u"name=\"&#x110000;\"")), "XmlNotWellFormed"},
      {"malformed_reference", doc(top(u"Lifeline", 1, u"name=\"&#;\"")), "XmlNotWellFormed"},
      {"unknown_entity", doc(top(u"Lifeline", 1, u"name=\"&lol;\"")), "XmlNotWellFormed"},
      {"less_than_in_a_value", doc(top(u"Lifeline", 1, u"name=\"<\"")), "XmlNotWellFormed"},
      // not UTF-16
      {"unpaired_high_surrogate", doc(top(u"Lifeline", 1, u"name=\"" + units({0xD800}) + u"\"")),
       "InvalidUTF16"},
      {"unpaired_low_surrogate", doc(top(u"Lifeline", 1, u"name=\"" + units({0xDC00, 0xD800}) + u"\"")),
       "InvalidUTF16"},
      {"high_surrogate_at_the_end", doc(lifeline) + units({0xD83D}), "InvalidUTF16"},
      {"reference_to_a_surrogate", doc(top(u"Lifeline", 1, u"name=\"&#xD800;\"")), "InvalidUTF16"},
      {"decimal_reference_to_a_surrogate", doc(top(u"Lifeline", 1, u"name=\"&#56320;\"")), "InvalidUTF16"},
      // no document type declarations, so no entity is expanded and nothing is fetched
      {"billion_laughs", billionLaughs, "DoctypeNotAllowed"},
      {"external_entity",
       u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           doc(top(u"Lifeline", 1, u"name=\"&x;\"")),
       "DoctypeNotAllowed"},
      {"doctype_inside_an_element", doc(top(u"Lifeline", 1, u"", u"<!DOCTYPE x>")), "XmlNotWellFormed"},
      // not this format, or not this version
      {"other_root", u"<model version=\"1\"/>", "UnknownFormatVersion"},
      {"no_version", u"<qfzero/>", "UnknownFormatVersion"},
      {"newer_version", u"<qfzero version=\"2\"/>", "UnknownFormatVersion"},
      {"version_zero", u"<qfzero version=\"0\"/>", "UnknownFormatVersion"},
      {"version_not_a_number", u"<qfzero version=\"1.0\"/>", "UnknownFormatVersion"},
      {"version_twice", u"<qfzero version=\"1\" version=\"1\"/>", "DuplicateAttribute"},
      {"other_root_attribute", u"<qfzero version=\"1\" encoding=\"x\"/>", "UnknownProperty"},
      // classes
      {"unknown_class", doc(top(u"no.such.Class", 1)), "UnknownClass"},
      {"no_class", doc(u"<element id=\"" + id(1) + u"\"/>"), "UnknownClass"},
      {"abstract_class", doc(top(u"NamedElement", 1)), "CannotInstantiateAbstractClass"},
      {"child_of_a_class_the_containment_does_not_take",
       doc(top(u"Interaction", 1, u"", el(u"ownedLifelines", u"Message", 2))), "CannotCastIncompatibleTypes"},
      // properties
      {"unknown_attribute", doc(top(u"Lifeline", 1, u"colour=\"red\"")), "UnknownProperty"},
      {"unknown_tag", doc(top(u"Lifeline", 1, u"", u"<colour v=\"red\"/>")), "UnknownProperty"},
      {"other_top_level_tag", doc(el(u"lifeline", u"Lifeline", 1)), "UnknownProperty"},
      {"container_end_as_a_tag", doc(top(u"Lifeline", 1, u"", el(u"parent", u"Lifeline", 2))),
       "UnknownProperty"},
      {"scalar_as_a_tag", doc(top(u"Lifeline", 1, u"", u"<name v=\"x\"/>")), "UnknownProperty"},
      {"containment_as_an_attribute", doc(top(u"Lifeline", 1, u"children=\"" + id(2) + u"\"")),
       "UnknownProperty"},
      {"text_list_as_an_attribute", doc(top(u"ConditionElement", 1, u"elementFQN=\"a\"")), "UnknownProperty"},
      {"hex_form_of_a_number", doc(top(u"LoopCompositeFragment", 1, u"min.utf16=\"0031\"")),
       "UnknownProperty"},
      {"list_item_without_value", doc(top(u"ConditionElement", 1, u"", u"<elementFQN/>")), "UnknownProperty"},
      {"list_item_with_two_values", doc(top(u"ConditionElement", 1, u"", u"<elementFQN v=\"a\" w=\"b\"/>")),
       "UnknownProperty"},
      {"list_item_with_content", doc(top(u"ConditionElement", 1, u"", u"<elementFQN v=\"a\">x</elementFQN>")),
       "UnexpectedContent"},
      {"text_in_an_element", doc(top(u"Lifeline", 1, u"", u"hello")), "UnexpectedContent"},
      {"cdata_in_an_element", doc(top(u"Lifeline", 1, u"", u"<![CDATA[x]]>")), "UnexpectedContent"},
      // given twice
      {"attribute_twice", doc(top(u"Lifeline", 1, u"name=\"a\" name=\"b\"")), "DuplicateAttribute"},
      {"text_and_hex_form", doc(top(u"Lifeline", 1, u"name=\"a\" name.utf16=\"0062\"")),
       "DuplicateAttribute"},
      {"class_twice",
       doc(u"<element class=\"" + kSyn + u"Lifeline\" class=\"" + kSyn + u"Lifeline\" id=\"" + id(1) +
           u"\"/>"),
       "DuplicateAttribute"},
      {"id_twice",
       doc(u"<element class=\"" + kSyn + u"Lifeline\" id=\"" + id(1) + u"\" id=\"" + id(2) + u"\"/>"),
       "DuplicateAttribute"},
      {"single_containment_twice",
       doc(top(u"Interaction", 1, u"",
               el(u"rootFragment", u"RootCompositeFragment", 2) +
                   el(u"rootFragment", u"RootCompositeFragment", 3))),
       "DuplicateAttribute"},
      // values
      {"negative_unsigned", doc(top(u"Interaction", 1, u"changeLevel=\"-1\"")), "InvalidValue"},
      {"uint64_overflow", doc(top(u"Interaction", 1, u"changeLevel=\"18446744073709551616\"")),
       "InvalidValue"},
      {"uint32_overflow", doc(top(u"LoopCompositeFragment", 1, u"max=\"4294967296\"")), "InvalidValue"},
      {"int32_overflow", doc(top(u"SignalTrigger", 1, u"type=\"2147483648\"")), "InvalidValue"},
      {"number_with_space", doc(top(u"SignalTrigger", 1, u"type=\" 1\"")), "InvalidValue"},
      {"number_with_plus", doc(top(u"SignalTrigger", 1, u"type=\"+1\"")), "InvalidValue"},
      {"fraction_for_an_integer", doc(top(u"SignalTrigger", 1, u"type=\"1.5\"")), "InvalidValue"},
      {"double_not_a_number", doc(top(u"SignalTrigger", 1, u"positiveReal=\"abc\"")), "InvalidValue"},
      {"double_with_trailing_text", doc(top(u"SignalTrigger", 1, u"positiveReal=\"1.5x\"")), "InvalidValue"},
      {"empty_double", doc(top(u"SignalTrigger", 1, u"positiveReal=\"\"")), "InvalidValue"},
      {"double_overflow", doc(top(u"SignalTrigger", 1, u"positiveReal=\"1e999\"")), "InvalidValue"},
      {"uuid_value_malformed", doc(top(kView + u"ViewElement", 1, u"syntaxElement=\"xyz\"")), "InvalidValue"},
      {"pair_with_one_number", doc(top(kView + u"ViewElement", 1, u"position=\"1\"")), "InvalidValue"},
      {"pair_with_three_numbers", doc(top(kView + u"ViewElement", 1, u"position=\"1 2 3\"")), "InvalidValue"},
      {"bool_not_true_or_false", doc(top(u"iotest.Record", 1, u"flag=\"yes\"")), "InvalidValue"},
      {"hex_of_odd_length", doc(top(u"Lifeline", 1, u"name.utf16=\"004\"")), "InvalidValue"},
      {"hex_with_other_digits", doc(top(u"Lifeline", 1, u"name.utf16=\"00g1\"")), "InvalidValue"},
      {"no_id", doc(u"<element class=\"" + kSyn + u"Lifeline\"/>"), "InvalidValue"},
      {"nil_id",
       doc(u"<element class=\"" + kSyn + u"Lifeline\" id=\"00000000-0000-0000-0000-000000000000\"/>"),
       "InvalidValue"},
      {"malformed_id",
       doc(u"<element class=\"" + kSyn + u"Lifeline\" id=\"0000000-0000-0000-0000-0000000000001\"/>"),
       "InvalidValue"},
      {"reference_not_a_uuid", doc(top(u"MessageEvent", 1, u"coveredLifeline=\"car\"")), "InvalidValue"},
      {"map_element_without_its_key",
       doc(top(kView + u"Diagram", 1, u"", el(u"viewElements", kView + u"ViewElement", 2))), "InvalidValue"},
      {"map_key_twice",
       doc(top(kView + u"Diagram", 1, u"",
               el(u"viewElements", kView + u"ViewElement", 2, u"syntaxElement=\"" + id(9) + u"\"") +
                   el(u"viewElements", kView + u"ViewElement", 3, u"syntaxElement=\"" + id(9) + u"\""))),
       "UniquenessConstraint"},
      // uuids and references
      {"uuid_twice_in_the_text", doc(top(u"Lifeline", 1) + top(u"Lifeline", 1)), "DuplicateUuid"},
      {"uuid_twice_in_one_tree", doc(top(u"Lifeline", 1, u"", el(u"children", u"Lifeline", 1))),
       "DuplicateUuid"},
      {"uuid_held_by_the_target", doc(u"<element class=\"" + kSyn + u"Lifeline\" id=\"" + existing + u"\"/>"),
       "DuplicateUuid"},
      {"reference_to_nothing", doc(top(u"MessageEvent", 1, u"coveredLifeline=\"" + id(77) + u"\"")),
       "UnresolvedReference"},
      {"reference_to_the_wrong_class",
       doc(top(u"Interaction", 100) + top(u"MessageEvent", 1, u"coveredLifeline=\"" + interaction + u"\"")),
       "CannotCastIncompatibleTypes"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // In an empty target nobody holds this uuid, so the text would be valid and the expected
    // DuplicateUuid would not come.
    if (!GetParam() && c.text.find(existing) != std::u16string::npos)
      continue; // needs the target's content
    EXPECT_EQ(refusalOf(c.text), c.key);
  }
}

TEST_P(XmlRefusal, a_forward_reference_and_a_reference_into_the_target_are_resolved) {
  // Element 3 refers to the sample's car, which an empty target does not contain; there the
  // reference would be unresolved.
  if (!GetParam())
    GTEST_SKIP() << "needs the target's content";
  std::u16string const car = uuidText16(sample_.car.getUuid());
  // Element 1 names Lifeline 2 before that element appears, so references can be resolved only
  // once the later elements have been read. Element 3 names a lifeline that the text does not
  // contain at all.
  std::u16string text =
      doc(top(u"MessageEvent", 1, u"coveredLifeline=\"" + id(2) + u"\"") + top(u"Lifeline", 2) +
          top(u"MessageEvent", 3, u"coveredLifeline=\"" + car + u"\""));
  // An empty result means accepted, and refusalOf has then already committed, so the new elements
  // can be looked up in target_ afterwards.
  EXPECT_EQ(refusalOf(text), "");
  auto first = qf::zero::element_cast<syn::MessageEvent>(target_->findElement(uuidOf(1)));
  auto third = qf::zero::element_cast<syn::MessageEvent>(target_->findElement(uuidOf(3)));
  ASSERT_TRUE(first && third);
  EXPECT_EQ(first->getCoveredLifeline().getUuid(), uuidOf(2));
  // Compares object addresses: the reference must lead to the target's own car. sample_.car
  // belongs to another model, so its uuid is used to find the counterpart.
  EXPECT_EQ(third->getCoveredLifeline().get(), target_->findImpl(sample_.car.getUuid()));
}

// Parses the same text twice, since refusalOf hands out the item but not the position. The second
// parse reaches the same error only because the first left no Lifeline 1 behind; otherwise it
// would stop at DuplicateUuid.
TEST_P(XmlRefusal, the_refusal_names_the_place_and_the_item) {
  std::u16string item;
  std::u16string text = doc(top(u"Lifeline", 1) + top(u"no.such.Class", 2));
  EXPECT_EQ(refusalOf(text, &item), "UnknownClass");
  EXPECT_EQ(item, u"no.such.Class");
  auto error = raised([&] {
    // Never committed: the exception leaves the lambda and the transaction goes out of scope with
    // it.
    Transaction t = target_->beginTransaction(false);
    io::XmlParser(io::ParseCustomizer(), target_).parse(text);
  });
  ASSERT_TRUE(error);
  ASSERT_EQ(error->arguments().size(), 2u);
  // Both elements are self-closed, so the last "<element" opens the one with the unknown class.
  // Adding 1 steps over "<" to the tag name; the offset counts UTF-16 code units from 0.
  EXPECT_EQ(error->arguments()[0], u16(std::to_string(text.rfind(u"<element") + 1)))
      << "the offset of the tag name";
}

// The text is checked in runs of code units: a character that XML does not carry is found
// at whatever place it stands, and one outside ASCII is read back wherever it stands.
TEST_P(XmlRefusal, every_place_of_an_odd_character_is_found) {
  // Forty plain ASCII units, so the odd character is tried at forty successive offsets, with
  // ordinary characters around it except at the two ends.
  std::u16string const name(40, u'n');
  std::u16string const text = doc(top(u"Lifeline", 1, u"name=\"" + name + u"\""));
  // The search finds the value and not the attribute name, since no other place in the text has
  // forty "n" in a row.
  std::size_t const start = text.find(name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    SCOPED_TRACE(i);
    std::u16string bad = text;
    // One unit replaces one unit, so the length stays the same and the expected position is simply
    // start + i.
    bad[start + i] = u'\x01';
    std::u16string item;
    EXPECT_EQ(refusalOf(bad, &item), "XmlNotWellFormed");
    auto error = raised([&] {
      Transaction t = target_->beginTransaction(false);
      io::XmlParser(io::ParseCustomizer(), target_).parse(bad);
    });
    ASSERT_TRUE(error && error->arguments().size() == 2);
    // Here the position is that of the character itself, with no step past an opening "<" as for a
    // tag.
    EXPECT_EQ(error->arguments()[0], u16(std::to_string(start + i)));

    std::u16string wide = text;
    // One unit gives way to three: U+00E9 takes one and U+1F600 takes a surrogate pair. The value
    // grows from 40 to 42 units, hence the "+ 2" in the comparison below.
    wide.replace(start + i, 1, u"\u00e9\U0001F600");
    // A fresh model for each round, because the element has uuid 1 each time and a second load
    // into the same model would be a duplicate. It also keeps target_ equal to before_.
    Model m = Model::create();
    std::vector<ModelElement> read = loadXml(m, wide);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(qf::zero::element_cast<syn::Lifeline>(read[0])->getName(), wide.substr(start, name.size() + 2));
  }
}

// Every proper prefix of a text is refused (or, when only white space is cut off, read
// in full), and leaves the model as it was.
TEST_P(XmlRefusal, every_prefix_of_a_valid_text_is_refused) {
  std::u16string const full = toXml(sample_.records);
  // One past the last character that is not a newline, so the prefix of this length already holds
  // the complete root element.
  std::size_t end = full.find_last_not_of(u"\n") + 1;
  // Starts at 0, the empty text, and stops before the full length, so the whole text itself is not
  // tried.
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::string key = refusalOf(full.substr(0, n));
    // Only the closing newline is missing, so the text is accepted and its elements are committed.
    // Without the reset, the next call would compare a filled target with the old description.
    if (n >= end) {
      EXPECT_EQ(key, "") << n;
      resetTarget();
      continue;
    }
    // InvalidUTF16 is allowed besides XmlNotWellFormed because a cut can fall between the two
    // halves of a surrogate pair.
    ASSERT_TRUE(key == "XmlNotWellFormed" || key == "InvalidUTF16") << "prefix of " << n << ": " << key;
  }
}

TEST_P(XmlRefusal, a_64_MiB_attribute_is_read_or_refused_within_bounded_memory) {
  // 32 << 20 is 33,554,432 code units of two bytes each. The digit 7 makes the value a well-formed
  // number that is far too large for 64 bits.
  std::u16string big(std::size_t{32} << 20, u'7'); // 64 MiB of UTF-16
  std::u16string item;
  EXPECT_EQ(refusalOf(doc(top(u"Interaction", 1, u"changeLevel=\"" + big + u"\"")), &item), "InvalidValue");
  // The message carries only the first 64 units and three dots, 67 in all, so an error does not
  // drag the huge value along.
  EXPECT_EQ(item, big.substr(0, 64) + u"...");
  // The same value under an attribute that Lifeline does not have: here the name decides, not the
  // value.
  EXPECT_EQ(refusalOf(doc(top(u"Lifeline", 1, u"colour=\"" + big + u"\""))), "UnknownProperty");

  Model m = Model::create();
  // As a text property the long value is valid and must come back whole, without the shortening
  // used for messages.
  std::vector<ModelElement> read = loadXml(m, doc(top(u"Lifeline", 1, u"name=\"" + big + u"\"")));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(qf::zero::element_cast<syn::Lifeline>(read[0])->getName(), big);
}

// Deep texts are refused without recursion, in the parser and in the roll-back of the
// million elements already made.
TEST_P(XmlRefusal, a_million_levels_of_nesting_are_refused_without_recursion) {
  constexpr std::size_t kDepth = 1000000;
  // Cuts the "/>" off a self-closed Lifeline and adds ">", which leaves it open for the nested
  // levels. Both texts start this way, so the copy below has to be made before any "<a>" is added.
  std::u16string unknown =
      u"<qfzero version=\"1\">" + top(u"Lifeline", 1).substr(0, top(u"Lifeline", 1).size() - 2) + u">";
  std::u16string lifelines = unknown;
  for (std::size_t i = 0; i < kDepth; ++i)
    unknown += u"<a>";
  // All levels are closed properly, so the text is well-formed and the unknown tag is the only
  // reason to refuse it.
  for (std::size_t i = 0; i < kDepth; ++i)
    unknown += u"</a>";
  unknown += u"</element></qfzero>";

  // The fault sits at the bottom: every lifeline above it has been made when it is found.
  std::u16string const open = u"<children class=\"" + kSyn + u"Lifeline\" id=\"";
  // Gives each level its own uuid, as a repeated one would be refused as DuplicateUuid before the
  // bottom is reached. The index is spread over three bytes: the last, 999,999, is 0x0F423F and
  // gives 0x0F, 0x42, 0x3F. The 0xAB in front keeps these apart from the small ids 1 and 2 used
  // above and below.
  for (std::size_t i = 0; i < kDepth; ++i) {
    Uuid u{};
    u.data[0] = 0xAB;
    u.data[12] = static_cast<std::uint8_t>(i >> 16);
    u.data[13] = static_cast<std::uint8_t>(i >> 8);
    u.data[14] = static_cast<std::uint8_t>(i);
    lifelines += open + uuidText16(u) + u"\">";
  }
  lifelines += u"<children class=\"no.such.Class\" id=\"" + id(2) + u"\"/>";
  for (std::size_t i = 0; i < kDepth; ++i)
    lifelines += u"</children>";
  lifelines += u"</element></qfzero>";

  // The texts are built beforehand; the parse, the roll-back and the checks in refusalOf all run
  // on the small stack.
  runWithSmallStack([&] {
    EXPECT_EQ(refusalOf(unknown), "UnknownProperty");
    EXPECT_EQ(refusalOf(lifelines), "UnknownClass");
  });
}

// Bool() supplies false and true, so each TEST_P above runs twice. The lambda names the runs
// "empty" and "with_content" in place of a number.
INSTANTIATE_TEST_SUITE_P(Targets, XmlRefusal, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& target) {
                           return target.param ? "with_content" : "empty";
                         });

} // namespace
} // namespace iotest
