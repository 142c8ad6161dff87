// The XML form: round trips of whole models, determinism, the written form itself, format
// versions, and loading into a model that already has content.
#include "IoFixtures.hpp"
#include "StackLimit.hpp"

#include <qf/zero/Errors.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace iotest {
namespace {

using namespace qf::zero;

// Compares twice on purpose: describe() checks the content of the copy, and the second writing
// checks that reading kept whatever order the writer follows.
TEST(XmlRoundTrip, every_sample_model_comes_back_with_every_element_property_and_uuid) {
  Sample s = buildSample();
  for (Model const& original : {s.syntax, s.view, s.records}) {
    std::u16string text = toXml(original);
    Model copy = Model::create();
    loadXml(copy, text);
    EXPECT_EQ(describe(copy), describe(original));
    EXPECT_EQ(toXml(copy), text) << "a parsed model writes the text it was read from";
    EXPECT_EQ(toXml(original), text) << "the same model gives the same text";
  }
}

TEST(XmlRoundTrip, the_sample_holds_every_concrete_metaclass) {
  Sample s = buildSample();
  std::vector<std::string> expected;
  // Kept by hand: a class added to the sample's syntax model has to be added here too, or the
  // comparison fails. Since whole vectors are compared, a class missing from the sample fails it
  // as well.
  for (char const* name :
       {"ActualGate", "AltCompositeFragment", "AltOperandInfo", "AssertCompositeFragment", "AssertOperandInfo",
        "BackendElement", "BreakCompositeFragment", "BreakOperandInfo", "ConditionConstraint", "ConditionElement",
        "ConditionTrigger", "ConsiderCompositeFragment", "ConsiderOperandInfo", "CriticalCompositeFragment",
        "CriticalOperandInfo", "FormalGate", "IgnoreCompositeFragment", "IgnoreOperandInfo", "Interaction",
        "InteractionReference", "Lifeline", "LoopCompositeFragment", "LoopOperandInfo", "Message",
        "MessageDefinition", "MessageEvent", "MessageTrigger", "NegCompositeFragment", "NegOperandInfo", "Operand",
        "OperandHeadFragment", "OperandTailFragment", "OptCompositeFragment", "OptOperandInfo",
        "ParCompositeFragment", "ParOperandInfo", "RootCompositeFragment", "RootOperandInfo",
        "SeqCompositeFragment", "SeqOperandInfo", "SignalTrigger", "StrictCompositeFragment", "StrictOperandInfo",
        "TimingConstraint"})
    expected.push_back(std::string("sequencediagram.lang.syntax.") + name);
  // The comparison depends on order, so the expected names are sorted to match what classesOf
  // returns.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(classesOf(s.syntax), expected);
  EXPECT_EQ(classesOf(s.view), (std::vector<std::string>{"sequencediagram.lang.view.Diagram",
                                                         "sequencediagram.lang.view.Lifeline",
                                                         "sequencediagram.lang.view.ViewElement"}));
}

TEST(XmlRoundTrip, an_empty_model_round_trips) {
  registerMetamodel();
  Model empty = Model::create();
  std::u16string text = toXml(empty);
  Model copy = Model::create();
  // The result lists the top-level elements read, so for an empty model it is an empty vector and
  // not an error.
  EXPECT_TRUE(loadXml(copy, text).empty());
  EXPECT_EQ(copy->size(), 0u);
  EXPECT_EQ(toXml(copy), text);
}

// The written form, byte for byte: one element per line, values in their fixed forms, a
// text XML cannot carry as code-unit hex.
TEST(XmlRoundTrip, writes_the_documented_form) {
  registerMetamodel();
  Model m = Model::create();
  Transaction t = m->beginTransaction(false);
  ModelElementImpl* a = m->createElement(recordClass(), uuidOf(1));
  ModelElementImpl* b = m->createElement(recordClass(), uuidOf(2));
  m->setValue(*a, recordProperty("flag"), Value(true));
  m->setValue(*a, recordProperty("real"), Value(0.1));
  // Covers the escapes: "<", "&", the quote and the newline become references, while U+00E9 is
  // written as it is. A raw newline in an attribute would be read back as a space by XML's
  // normalisation.
  m->setValue(*a, recordProperty("text"), Value(std::u16string(u"a<&\"\n\u00e9")));
  // U+0001 cannot occur in XML 1.0 even as a reference, so this item is written as v.utf16="0001",
  // four hex digits per code unit, next to the plain v="x".
  m->setValue(*a, recordProperty("list"), Value(StringList{u"x", std::u16string(1, char16_t(1))}));
  // The negative zero has to keep its sign, so the pair is written "-0 1e+300".
  m->setValue(*a, recordProperty("maybePair"), Value(DoublePair{-0.0, 1e300}));
  // The link is written as the uuid of b only. The insertion below makes b a child of a, so b
  // itself appears once, nested in a, and no longer as a top-level element.
  m->setValue(*a, recordProperty("link"), Value(b));
  m->insert(*a, recordProperty("items"), *b);
  ASSERT_EQ(t.commit(), 0);
  // The nil uuid, written for a tag that was never set. As the value of a property it is allowed;
  // as the id of an element the parser refuses it.
  std::u16string const z = u"00000000-0000-0000-0000-000000000000";
  // Properties left at their defaults are still written, such as i32="0" and text="" in b, but
  // maybePair and link are missing there because they have no value. Inside an element the list
  // items come before the contained elements.
  std::u16string expected = std::u16string(u"<?xml version=\"1.0\"?>\n<qfzero version=\"1\">\n") +
                            u"<element class=\"iotest.Record\" id=\"00000000-0000-0000-0000-000000000001\" "
                            u"flag=\"true\" i32=\"0\" u32=\"0\" u64=\"0\" real=\"0.1\" "
                            u"text=\"a&lt;&amp;&quot;&#10;\u00e9\" tag=\"" +
                            z + u"\" pair=\"0 0\" maybePair=\"-0 1e+300\" "
                                u"link=\"00000000-0000-0000-0000-000000000002\">\n"
                                u"<list v=\"x\" />\n<list v.utf16=\"0001\" />\n"
                                u"<items class=\"iotest.Record\" id=\"00000000-0000-0000-0000-000000000002\" "
                                u"flag=\"false\" i32=\"0\" u32=\"0\" u64=\"0\" real=\"0\" text=\"\" tag=\"" +
                            z + u"\" pair=\"0 0\" />\n</element>\n</qfzero>\n";
  EXPECT_EQ(toXml(m), expected);
}

TEST(XmlRoundTrip, parse_returns_the_top_level_elements_in_text_order_after_those_already_there) {
  Sample s = buildSample();
  std::u16string text = toXml(s.records);
  std::vector<ModelElement> top = s.records->getTopLevelElements();

  registerMetamodel();
  Model target = Model::create();
  Transaction t = target->beginTransaction(false);
  // Committed before the load, so this element must stay first in the target, ahead of what is
  // read.
  ModelElementImpl* first = target->createElement(recordClass(), uuidOf(99));
  ASSERT_EQ(t.commit(), 0);
  std::vector<ModelElement> read = loadXml(target, text);
  ASSERT_EQ(read.size(), top.size());
  for (std::size_t i = 0; i < top.size(); ++i)
    EXPECT_EQ(read[i].getUuid(), top[i].getUuid());
  std::vector<ModelElement> after = target->getTopLevelElements();
  // Asserted before the access by index below, which needs at least one element.
  ASSERT_EQ(after.size(), top.size() + 1);
  // Compares addresses: the load must leave the same object in place, not an equal one.
  EXPECT_EQ(after[0].get(), first);
}

TEST(XmlRoundTrip, format_versions) {
  registerMetamodel();
  struct Row {
    std::u16string version;
    bool evolve;
    // Version 1 loads with or without evolving. The other rows allow evolving and are refused all
    // the same, so the flag does not widen the range of versions.
    bool loads;
  } rows[] = {{u"1", false, true}, {u"1", true, true}, {u"2", true, false}, {u"0", true, false}, {u"-1", true, false}};
  for (Row const& row : rows) {
    std::u16string text = u"<qfzero version=\"" + row.version + u"\"/>";
    Model m = Model::create();
    auto error = raised([&] { loadXml(m, text, row.evolve); });
    if (row.loads) {
      // what() is evaluated only if the expectation fails, that is, only when there is an error to
      // dereference.
      EXPECT_FALSE(error) << error->what();
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->key(), "UnknownFormatVersion");
    }
  }
}

TEST(XmlRoundTrip, a_parse_writes_into_the_callers_transaction_and_reports_once) {
  Sample s = buildSample();
  std::u16string text = toXml(s.records);
  Model target = Model::create();
  // Attached before the transaction opens, so that a report made too early, during the parse,
  // would be counted.
  ReportCounter counter(target);
  Transaction outer = target->beginTransaction(false);
  io::XmlParser(io::ParseCustomizer(), target).parse(text);
  EXPECT_EQ(counter.reports, 0) << "nothing is reported before the caller commits";
  ASSERT_EQ(outer.commit(), 0);
  EXPECT_EQ(counter.reports, 1);
  // The single report covers nested elements too: the number created equals the size of the whole
  // model, not of its top level.
  EXPECT_EQ(counter.created, s.records->size());
}

TEST(XmlRoundTrip, a_parse_that_the_caller_rolls_back_leaves_nothing) {
  Sample s = buildSample();
  Model target = Model::create();
  Transaction outer = target->beginTransaction(false);
  io::XmlParser(io::ParseCustomizer(), target).parse(toXml(s.syntax));
  // The elements are already in the model before any commit, so the size of 0 after the roll-back
  // shows that they were removed.
  EXPECT_EQ(target->size(), s.syntax->size());
  // rollBack answers 1, where a successful commit answers 0.
  ASSERT_EQ(outer.rollBack(), 1);
  EXPECT_EQ(target->size(), 0u);
}

// The parser does not open a transaction itself; the caller has to, as the two tests above do.
TEST(XmlRoundTrip, without_an_open_transaction_nothing_is_read) {
  Sample s = buildSample();
  Model target = Model::create();
  auto error = raised([&] { io::XmlParser(io::ParseCustomizer(), target).parse(toXml(s.records)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->key(), "NoActiveTransaction");
  EXPECT_EQ(target->size(), 0u);
}

// A chain of lifelines a million levels deep: written, read, compared and freed on a
// thread with a small stack, which any recursion over the depth would overflow.
TEST(XmlRoundTrip, a_million_levels_of_nesting_round_trip_without_recursion) {
  registerMetamodel();
  constexpr std::size_t kDepth = 1000000;
  Model m = Model::create();
  {
    Transaction t = m->beginTransaction(false);
    // The handles live only inside this block, so they are gone before the model is released
    // further down.
    std::vector<syn::Lifeline> chain;
    chain.reserve(kDepth);
    for (std::size_t i = 0; i < kDepth; ++i)
      chain.push_back(syn::Lifeline::create(m));
    // Bottom up, so that each insertion's cycle check looks at a top-level owner only.
    for (std::size_t i = kDepth - 1; i-- > 0;)
      chain[i]->getChildrenMutable().insert(chain[i + 1]);
    ASSERT_EQ(t.commit(), 0);
  }
  runWithSmallStack([&] {
    std::u16string text = toXml(m);
    Model copy = Model::create();
    loadXml(copy, text);
    // Counts elements at all depths, so a level lost on the way would show here.
    EXPECT_EQ(copy->size(), kDepth);
    EXPECT_EQ(toXml(copy), text);
    // Both models are let go inside the lambda, so freeing the deep chains happens on the small
    // stack as well. Left to the end of the test, m would be freed on the ordinary one.
    copy = Model();
    m = Model();
  });
}

} // namespace
} // namespace iotest
