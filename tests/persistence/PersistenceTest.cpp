// Saving and loading diagrams: the saved record, a round trip of a diagram that holds every
// kind of element, the view-text set, and the records that loading refuses.
#include "PersistenceTestSupport.hpp"
#include "support/DiagramFixture.hpp"

#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>

#include <qf/zero/Query.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using sd::test::xmlOf;

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using boost::uuids::uuid;
using qf::zero::Model;
using sd::core::Operations;
using sd::core::SequenceDiagram;
using sd::core::SerializedSequenceDiagram;
using sd::test::RecordingBackend;

/// A bare model holding `text`, parsed the way the load constructor parses.
Model parseIntoBareModel(std::u16string const& text) {
  // Parsing writes to the model, so it runs between beginTransaction and commit. The transaction
  // is closed before the model is returned, which lets `damaged` open its own on the same model.
  Model model = Model::create();
  qf::zero::Transaction transaction = model->beginTransaction(false);
  qf::zero::io::ParseCustomizer customizer;
  customizer.setEvolveIfNeeded(true);
  qf::zero::io::XmlParser(customizer, model).parse(text);
  transaction.commit();
  return model;
}

/// `text` parsed into a bare model, changed by `change` and written again: a damaged text
/// in the framework's own form.
std::u16string damaged(std::u16string const& text, std::function<void(Model const&)> const& change) {
  // The change is committed before the text is written. Because the result comes from the
  // serializer, it is well-formed XML, and a test that uses it gets past the parser to the check
  // it aims at.
  Model model = parseIntoBareModel(text);
  qf::zero::Transaction transaction = model->beginTransaction(false);
  change(model);
  transaction.commit();
  return xmlOf(model);
}

// The class is held by reference and identified by its address: `buildEveryKind` finds the loop
// row by comparing `&kind.cls` with the address of the loop's meta class.
struct FragmentKind {
  qf::zero::meta::Class const& cls;
  bool several; ///< takes more than one operand
};

// Drives both `buildEveryKind` and the check after loading, so a kind without a row here is
// neither built nor looked for. The order sets the fragment names: the first row becomes `fa`, the
// loop in seventh place `fg`, the last `fm`.
FragmentKind const kFragmentKinds[] = {{syntax::SeqCompositeFragment::metaClass(), false},
                                       {syntax::AltCompositeFragment::metaClass(), true},
                                       {syntax::OptCompositeFragment::metaClass(), false},
                                       {syntax::BreakCompositeFragment::metaClass(), false},
                                       {syntax::ParCompositeFragment::metaClass(), true},
                                       {syntax::StrictCompositeFragment::metaClass(), false},
                                       {syntax::LoopCompositeFragment::metaClass(), false},
                                       {syntax::CriticalCompositeFragment::metaClass(), true},
                                       {syntax::NegCompositeFragment::metaClass(), false},
                                       {syntax::AssertCompositeFragment::metaClass(), false},
                                       {syntax::IgnoreCompositeFragment::metaClass(), true},
                                       {syntax::ConsiderCompositeFragment::metaClass(), true},
                                       {syntax::InteractionReference::metaClass(), false}};

// Needed because `addLifeline` returns the uuid of the syntax element but takes view uuids for its
// parent and its neighbour. The result of the lookup is used unchecked, so the element must
// already have its view element.
uuid viewTwinOf(Operations const& operations, uuid const& syntaxElement) {
  return operations.getRootDiagram()->getViewElements().find(syntaxElement).getUuid();
}

class Persistence : public sd::test::DiagramFixture {
protected:
  /// Builds, through the edit operations, lifelines at two levels, messages between
  /// lifelines and gates, a composite fragment of every kind with its operands (two where
  /// the kind takes several), messages inside operands, a nested fragment, loop bounds and a
  /// style.
  void buildEveryKind() {
    // Everything up to the style is one edit. Uuids returned by earlier calls feed the later ones,
    // and view elements of new lifelines are looked up before the edit ends.
    edit([](Operations& ops) {
      // The root fragment already has an operand at index 0. The messages and fragments of the top
      // level all go into it.
      uuid const rootOperand = ops.getInteraction()->getRootFragment()->getOperands()[0].getUuid();
      // The last two arguments are the view parent and the view neighbour, nil for none. The
      // result is two rows: A and B at the top level, C and D below A. The cyclic lifeline record
      // needs a row of at least two.
      uuid const a = ops.addLifeline(u"A", u"be:A", uuid(), uuid());
      uuid const b = ops.addLifeline(u"B", u"be:B", uuid(), viewTwinOf(ops, a));
      uuid const c = ops.addLifeline(u"C", u"be:C", viewTwinOf(ops, a), uuid());
      ops.addLifeline(u"D", u"be:D", viewTwinOf(ops, a), viewTwinOf(ops, c));
      // A nil uuid in place of a lifeline makes that end a gate: `ab` runs from lifeline to
      // lifeline, `in` starts at a gate and ends on C, `out` starts on B and ends at a gate.
      ops.createMessage(u"ab", u"be:ab", u"ab.s", u"be:ab.s", a, u"ab.e", u"be:ab.e", b, uuid(), rootOperand);
      ops.createMessage(u"in", u"be:in", u"in.s", u"be:in.s", uuid(), u"in.e", u"be:in.e", c, uuid(),
                        rootOperand);
      ops.createMessage(u"out", u"be:out", u"out.s", u"be:out.s", b, u"out.e", u"be:out.e", uuid(), uuid(),
                        rootOperand);
      int n = 0;
      for (FragmentKind const& kind : kFragmentKinds) {
        // The letter keeps names and backend ids distinct across the fragments. For the loop, n is
        // 6, which gives fragment `fg`, message `fg.m` and the backend ids `be:fg`, `be:sfg` and
        // `be:efg`.
        std::u16string const name = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
        uuid const fragment = ops.createCompositeFragment(name, kind.cls, uuid(), rootOperand);
        // The nil uuid means that there is no operand to follow. The message created next gives
        // this operand content, which `operandWithContent` later depends on.
        uuid const first = ops.createOperand(uuid(), fragment);
        ops.createMessage(name + u".m", u"be:" + name, u"s", u"be:s" + name, a, u"e", u"be:e" + name, b,
                          uuid(), first);
        // The second operand is placed by naming the first and gets no message, so the saved
        // diagram also holds empty operands.
        if (kind.several)
          ops.createOperand(first, fragment);
        // Only the loop takes bounds. Its operand also receives the nested fragment, after the
        // message, so one operand holds two elements in its chain.
        if (&kind.cls == &syntax::LoopCompositeFragment::metaClass()) {
          ops.setLoopBounds(fragment, 2, 5);
          uuid const nested = ops.createCompositeFragment(
              u"nested", syntax::OptCompositeFragment::metaClass(), uuid(), first);
          ops.createOperand(uuid(), nested);
        }
      }
    });
    // Styling happens after the edit, through a styler of its own. The target is named by its
    // syntax uuid, although the style is kept on the view side.
    std::unique_ptr<sd::core::SequenceDiagramStyler> styler = diagram->createStyler();
    styler->addSyntaxStyle(interaction()->getOwnedLifelines()[0].getUuid(), u"hitMessage");
  }
};

TEST_F(Persistence, SavingANewDiagramGivesItsNameASyntaxTextAndOneViewText) {
  // The diagram is untouched since the fixture made it. Comparing the record with `xmlOf` shows
  // that saving adds nothing to the framework's text of the two models.
  SerializedSequenceDiagram const saved = diagram->serialize();
  EXPECT_EQ(saved.getName(), u"diagram");
  EXPECT_FALSE(saved.getSyntax().empty());
  EXPECT_EQ(saved.getViews().size(), 1u);
  EXPECT_EQ(saved.getSyntax(), xmlOf(syntaxModel()));
  EXPECT_EQ(*saved.getViews().begin(), xmlOf(viewModel()));
}

TEST_F(Persistence, ADiagramOfEveryKindOfElementLoadsBackAsItWasSaved) {
  buildEveryKind();
  // Taken before saving, so a change that `serialize` made to the diagram would show up as a
  // difference from the loaded models.
  std::string const before = dumpBoth();
  SerializedSequenceDiagram const saved = diagram->serialize();

  // A backend of its own keeps the calls caused by building the diagram out of the `setDirty`
  // checks below.
  RecordingBackend loadBackend;
  // The root URI differs from the fixture's to show that it comes from the constructor argument
  // and not from the record.
  SequenceDiagram loaded(saved, u"backend://other", &loadBackend);
  auto const loadedDump = [&] {
    return sd::test::dumpModel(sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(loaded)) +
           sd::test::dumpModel(sd::core::TestSequenceDiagramModelGetter::getViewModel(loaded));
  };

  // The name travels in the record, while the id belongs to the diagram object and is new. Element
  // uuids are kept, as the interaction shows.
  EXPECT_EQ(loaded.getName(), diagram->getName());
  EXPECT_NE(loaded.getId(), diagram->getId());
  EXPECT_FALSE(loaded.isViewInSync());
  EXPECT_EQ(loaded.getBackendRootUri(), u"backend://other");
  EXPECT_EQ(loaded.getInteraction().getUuid(), interaction().getUuid());
  Model const loadedSyntax = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(loaded);
  Model const loadedView = sd::core::TestSequenceDiagramModelGetter::getViewModel(loaded);
  // Equal dumps prove little about a kind that is absent from both, so each class must have at
  // least one instance. The qualified name picks the model: `Lifeline` exists in both metamodels,
  // and only the view one has `.view.` in its name.
  for (qf::zero::meta::Class const* cls :
       {&syntax::Lifeline::metaClass(), &syntax::MessageEvent::metaClass(), &syntax::FormalGate::metaClass(),
        &syntax::Message::metaClass(), &syntax::MessageDefinition::metaClass(),
        &syntax::BackendElement::metaClass(), &syntax::AltOperandInfo::metaClass(),
        &syntax::LoopOperandInfo::metaClass(), &view::Lifeline::metaClass(), &view::ViewElement::metaClass()})
    EXPECT_FALSE((cls->getQualifiedName().find(".view.") == std::string::npos ? loadedSyntax : loadedView)
                     ->extent(*cls)
                     .empty())
        << cls->getName();
  // The same guard for the fragment kinds, which all live in the syntax model.
  for (FragmentKind const& kind : kFragmentKinds)
    EXPECT_FALSE(loadedSyntax->extent(kind.cls).empty()) << kind.cls.getName();
  // Same elements, uuids and properties; the model uuids (first line of each dump) differ.
  auto const withoutModelLines = [](std::string dump) {
    std::string out;
    std::size_t pos = 0;
    while (pos < dump.size()) {
      std::size_t const end = dump.find('\n', pos);
      // Without a final newline `end` is npos. The length is then huge, and `substr` cuts it to
      // the rest of the dump, so the last line is still kept.
      std::string const line = dump.substr(pos, end - pos);
      // `rfind` with position 0 tests only the start of the line. The input "model x\nA\nB" gives
      // "A\nB\n", and a line with "model " further in stays.
      if (line.rfind("model ", 0) != 0)
        out += line + "\n";
      pos = end == std::string::npos ? dump.size() : end + 1;
    }
    return out;
  };
  EXPECT_EQ(withoutModelLines(loadedDump()), withoutModelLines(before));
  // Saving again must give the same texts character for character, which also covers the order in
  // which elements are written; a dump comparison alone might not.
  SerializedSequenceDiagram const again = loaded.serialize();
  EXPECT_EQ(again.getSyntax(), saved.getSyntax());
  EXPECT_EQ(again.getViews(), saved.getViews());

  // Loading never marks the backend dirty; the listeners are in place afterwards.
  EXPECT_TRUE(loadBackend.callsOf("setDirty").empty());
  EXPECT_EQ(loaded.getExecutionListeners().size(), diagram->getExecutionListeners().size());
  // No `setDirty` call during loading would also be the result of listeners that were never
  // attached. This edit rules that out.
  loaded.modify([](Operations* ops) { ops->addLifeline(u"E", u"be:E", uuid(), uuid()); });
  EXPECT_FALSE(loadBackend.callsOf("setDirty").empty());
}

TEST_F(Persistence, LifelineRowsMixedThroughTheMetamodelLoadAndLayOut) {
  uuid a, b, c;
  // Starts from a regular layout: A and B in the top row, C alone below A.
  edit([&](Operations& ops) {
    a = ops.addLifeline(u"A", u"be:A", uuid(), uuid());
    b = ops.addLifeline(u"B", u"be:B", uuid(), viewTwinOf(ops, a));
    c = ops.addLifeline(u"C", u"be:C", viewTwinOf(ops, a), uuid());
  });
  // The lifeline edits refuse to mix rows, so the chains are set on the metamodel.
  auto const viewLifeline = [](Operations& ops, uuid const& lifeline) {
    // The lookup gives a general model element; the cast is needed to reach `setNext` of the view
    // lifeline.
    return qf::zero::element_cast<view::Lifeline>(ops.getViewModel()->findElement(viewTwinOf(ops, lifeline), 1));
  };
  // B stays at the top level, but its view lifeline joins the row of A's children.
  edit([&](Operations& ops) { viewLifeline(ops, c)->setNext(viewLifeline(ops, b)); });
  // After the change C is followed by B in the view chain, although their lifelines have different
  // parents. Loading must accept this, unlike the cyclic chain among the refused records.
  SerializedSequenceDiagram const mixed = diagram->serialize();
  SequenceDiagram loaded(mixed, sd::test::kBackendRootUri, &backend);
  EXPECT_EQ(loaded.serialize().getSyntax(), mixed.getSyntax());
  EXPECT_EQ(loaded.serialize().getViews(), mixed.getViews());
  // There is no expectation on the positions; the test passes when the layout finishes without an
  // exception.
  loaded.modify([](Operations* ops) { ops->forceFullLayout(); });
}

TEST(SerializedSequenceDiagram, HoldsEachViewTextOnce) {
  // The view texts form a set: a repeated text leaves the size at 1, a different one raises it to
  // 2. Tests that need two views must therefore supply texts that differ.
  SerializedSequenceDiagram record(u"name", u"syntax");
  record.addView(u"view one");
  record.addView(u"view one");
  EXPECT_EQ(record.getViews().size(), 1u);
  record.addView(u"view two");
  EXPECT_EQ(record.getViews().size(), 2u);
  EXPECT_EQ(record.getName(), u"name");
  EXPECT_EQ(record.getSyntax(), u"syntax");
}

TEST_F(Persistence, ARecordWithTwoViewTextsLoadsTheFirstInTheSetsOrder) {
  buildEveryKind();
  SerializedSequenceDiagram record = diagram->serialize();
  std::u16string const firstView = *record.getViews().begin();
  // The extra style makes the second text differ from the first while it stays a loadable view of
  // the same diagram.
  record.addView(damaged(firstView, [](Model const& model) {
    for (view::ViewElement const& e : qf::zero::query::Query<view::ViewElement>(model).all())
      e->getStylesMutable().insert(u"currentMessage");
  }));
  // Had the style changed nothing, the set would have dropped the second text and the comparison
  // below would hold trivially.
  ASSERT_EQ(record.getViews().size(), 2u);
  SequenceDiagram loaded(record, sd::test::kBackendRootUri, &backend);
  // `begin()` is read again after the insertion, because the new text may sort before `firstView`.
  EXPECT_EQ(xmlOf(sd::core::TestSequenceDiagramModelGetter::getViewModel(loaded)),
            *record.getViews().begin());
}

// ---- refused records ------------------------------------------------------------------------

struct Refusal {
  // Becomes the last part of the test name, so it must be unique and made of letters, digits and
  // underscores.
  char const* name;
  /// Makes the record from a good one.
  std::function<SerializedSequenceDiagram(SerializedSequenceDiagram const&)> make;
  std::string catalog;
  std::string key;
  /// The arguments, for the library's own ids; the framework's carry the place at fault.
  std::optional<std::vector<std::u16string>> arguments;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// `Refusal`. Without it a failing parameter would be printed as raw bytes.
void PrintTo(Refusal const& r, std::ostream* os) { *os << r.name; }

// A record is rebuilt rather than altered: the new syntax text goes in and all view texts are
// carried over, so the syntax is the only difference.
SerializedSequenceDiagram withSyntax(SerializedSequenceDiagram const& good, std::u16string syntaxText) {
  SerializedSequenceDiagram record(good.getName(), std::move(syntaxText));
  for (std::u16string v : good.getViews())
    record.addView(std::move(v));
  return record;
}

// The good view texts are left out on purpose. Loading takes the first in the set's order, so a
// good text kept beside the bad one might be loaded instead.
SerializedSequenceDiagram withView(SerializedSequenceDiagram const& good, std::u16string viewText) {
  SerializedSequenceDiagram record(good.getName(), std::u16string(good.getSyntax()));
  record.addView(std::move(viewText));
  return record;
}

// The reference points into the record's set, so the record must outlive it, and it must hold at
// least one view.
std::u16string const& viewOf(SerializedSequenceDiagram const& record) { return *record.getViews().begin(); }

/// Every fragment chain of the syntax model; the first operand that has content.
syntax::Operand operandWithContent(Model const& model) {
  // Head and tail are the fixed ends of a chain. In an empty operand the head's next is the tail;
  // anything else means a fragment lies between them.
  for (syntax::Operand const& operand : qf::zero::query::Query<syntax::Operand>(model).all())
    if (operand->getHeadFragment()->getNext() != operand->getTailFragment())
      return operand;
  return syntax::Operand();
}

// The lambdas only describe the damage. They run inside the test, where the fixture can supply a
// good record. `std::nullopt` leaves the arguments unchecked, while an empty vector demands that
// there are none.
std::vector<Refusal> refusals() {
  return {
      {"syntax_text_not_xml", [](auto const& good) { return withSyntax(good, u"this is not XML <"); },
       "qf0:messages", "XmlNotWellFormed", std::nullopt},
      {"view_text_not_xml", [](auto const& good) { return withView(good, u"<view"); }, "qf0:messages",
       "XmlNotWellFormed", std::nullopt},
      {"unknown_format_version",
       [](auto const& good) {
         std::u16string text = good.getSyntax();
         // The closing quote belongs to the search text, so an XML declaration with version="1.0"
         // does not match.
         std::u16string const version = u"version=\"1\"";
         std::size_t const at = text.find(version);
         EXPECT_NE(at, std::u16string::npos);
         return withSyntax(good, text.replace(at, version.size(), u"version=\"999\""));
       },
       "qf0:messages", "UnknownFormatVersion", std::nullopt},
      {"no_interaction",
       [](auto const& good) {
         // Well-formed content of the right metamodel, with a lone lifeline where an interaction
         // is expected. It parses, so the refusal must come from the content check.
         Model bare = Model::create();
         qf::zero::Transaction t = bare->beginTransaction(false);
         syntax::Lifeline::create(bare);
         t.commit();
         return withSyntax(good, xmlOf(bare));
       },
       "sequencediagram:Command", "InvalidDiagramContent", std::vector<std::u16string>{u"Interaction"}},
      {"texts_swapped",
       [](auto const& good) {
         // The inner call puts the view text in the syntax place, the outer one replaces the views
         // with the syntax text. Both parse, and the error is again the missing interaction.
         return withView(withSyntax(good, std::u16string(viewOf(good))), good.getSyntax());
       },
       "sequencediagram:Command", "InvalidDiagramContent", std::vector<std::u16string>{u"Interaction"}},
      {"cyclic_fragment_chain",
       [](auto const& good) {
         return withSyntax(good, damaged(good.getSyntax(), [](Model const& model) {
                             syntax::Operand const operand = operandWithContent(model);
                             // The element before the tail is the last real one. Pointing its next
                             // at the head closes a loop that never reaches the tail: with one
                             // fragment x, head, x, head and so on.
                             syntax::Fragment const last = operand->getTailFragment()->getPrevious();
                             sd::test::setReference(last, *syntax::FragmentImpl::p_next,
                                                    operand->getHeadFragment());
                           }));
       },
       "sequencediagram:Command", "InvalidDiagramContent", std::vector<std::u16string>{u"FragmentChain"}},
      {"cyclic_lifeline_chain",
       [](auto const& good) {
         return withView(good, damaged(viewOf(good), [](Model const& model) {
                           // Looks for the end of a row with at least two lifelines, such as B
                           // after A or D after C. A lone lifeline has no previous one and is
                           // passed over.
                           for (view::Lifeline const& l : qf::zero::query::Query<view::Lifeline>(model).all())
                             if (!l->hasNext() && l->hasPrevious()) {
                               view::Lifeline head = l;
                               // Walks back to the start of the row before the link is written;
                               // the end then points at the start. One closed row is enough, hence
                               // the return.
                               while (head->hasPrevious())
                                 head = head->getPrevious();
                               sd::test::setReference(l, *view::LifelineImpl::p_next, head);
                               return;
                             }
                         }));
       },
       "sequencediagram:Command", "InvalidDiagramContent", std::vector<std::u16string>{u"LifelineChain"}},
      {"dangling_view_twin",
       [](auto const& good) {
         return withView(good, damaged(viewOf(good), [](Model const& model) {
                           view::Diagram d =
                               qf::zero::element_cast<view::Diagram>(model->getTopLevelElements()[0]);
                           view::ViewElement twin = view::ViewElement::create(model);
                           // A random uuid matches no element of the syntax model. It is set
                           // before the insertion because the diagram's view elements are searched
                           // by this uuid.
                           twin->setSyntaxElement(boost::uuids::random_generator()());
                           d->getViewElementsMutable().insert(twin);
                         }));
       },
       "sequencediagram:Command", "InvalidDiagramContent", std::vector<std::u16string>{u"ViewTwin"}},
      {"no_view_text",
       [](auto const& good) {
         return SerializedSequenceDiagram(good.getName(), std::u16string(good.getSyntax()));
       },
       "sequencediagram:Command", "MissingViewModel", std::vector<std::u16string>()},
  };
}

// Inherits `buildEveryKind`, so every refused record is derived from a full diagram with the
// chains that the damage needs.
class PersistenceRefuses : public Persistence, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PersistenceRefuses, ARecordThatFailsLeavesNoDiagram) {
  buildEveryKind();
  SerializedSequenceDiagram const record = GetParam().make(diagram->serialize());
  // Kept apart from the fixture's backend, which has already seen the edits of `buildEveryKind`.
  RecordingBackend loadBackend;
  try {
    SequenceDiagram loaded(record, sd::test::kBackendRootUri, &loadBackend);
    // `FAIL` returns from the test instead of throwing, so the handler below does not hide it. An
    // exception of another type is not caught here and fails the test as well.
    FAIL() << "the record was loaded";
  } catch (foundation::core::except::IException const& e) {
    EXPECT_EQ(e.catalog(), GetParam().catalog);
    EXPECT_EQ(e.key(), GetParam().key);
    if (GetParam().arguments) {
      EXPECT_EQ(e.arguments(), *GetParam().arguments);
    }
  }
  // Nothing of the refused diagram was committed, so no listener told the backend anything.
  EXPECT_TRUE(loadBackend.calls().empty());
}

// The name function replaces the running number, giving test names that end in, for example,
// `/no_view_text`.
INSTANTIATE_TEST_SUITE_P(Records, PersistenceRefuses, ::testing::ValuesIn(refusals()),
                         [](::testing::TestParamInfo<Refusal> const& p) {
                           return std::string(p.param.name);
                         });

} // namespace
