// Delete then restore: what goes with each kind of element, and that the restore gives both
// models back as they were, with the same uuids, chains and collections.
#include "DeleteRestoreFixture.hpp"

#include "main/LoadChecks.hpp"

#include <sd/core/Finder.hpp>
#include <sd/core/FinderFactory.hpp>
#include <sd/core/Getter.hpp>
#include <sd/core/SequenceDiagram.hpp>

#include <boost/uuid/random_generator.hpp>

#include <map>

namespace sd::deleterestore_test {
namespace {

using Pick = std::function<UuidSet(Scene const &, DeleteRestoreTest const &)>;

// The lists in gone and stays are samples that show the rule; the test compares the full sets by
// itself. Each element listed in either must have a view twin, because the twin is looked up too.
struct RoundTripCase {
  char const *name;
  Pick syntax; ///< the syntax uuids named
  Pick view;   ///< the view uuids named (none when empty)
  Pick gone;   ///< syntax elements that the deletion must take, view twins with them
  Pick stays;  ///< syntax elements that it must leave
};

// Calling an empty std::function throws, so a pick left as {} is turned into an empty set here.
UuidSet pick(Pick const &p, Scene const &s, DeleteRestoreTest const &f) { return p ? p(s, f) : UuidSet(); }

class RoundTripTest : public SceneTest, public ::testing::WithParamInterface<RoundTripCase> {
protected:
  /// A readable account of the chains and collections: the first thing to differ when a
  /// restore puts something in the wrong place.
  std::string summary() const {
    // The map is sorted by uuid, so the operands come in no meaningful order. It is the same order
    // before and after, as the uuids are restored too. Every element named here must exist, so the
    // summary can be taken only while the scene is whole.
    std::map<Uuid, std::string> const operandNames = {{rootOperand().getUuid(), "root"},
                                                      {s.op1, "op1"},
                                                      {s.op2, "op2"},
                                                      {s.op3, "op3"},
                                                      {s.lop, "lop"},
                                                      {s.oop, "oop"}};
    std::ostringstream out;
    auto const list = [&out](std::vector<std::u16string> const &names) {
      for (std::u16string const &name : names)
        out << ' ' << fl::i18n::to_utf8(name);
      out << '\n';
    };
    for (auto const &[uuid, name] : operandNames) {
      out << name << " chain:";
      list(fragmentsOf(uuid));
      std::vector<std::u16string> messages;
      for (syntax::Message const &m : syntaxElement<syntax::Operand>(uuid)->getMessages())
        messages.push_back(m->getName());
      // The messages of an operand are an unordered collection, so their names are sorted to keep
      // a mere change of order from counting. The chains are listed as they stand, because there
      // the order is what is tested.
      std::sort(messages.begin(), messages.end());
      out << name << " messages:";
      list(messages);
    }
    out << "alt operands:";
    // An operand that isn't one of the scene's prints as a question mark, where at() alone would
    // throw and hide the rest of the account.
    for (Uuid const &operand : operandsOf(s.alt))
      out << ' ' << (operandNames.count(operand) ? operandNames.at(operand) : "?");
    out << "\nlifelines:";
    // One lifeline is enough to list its whole row, since chainOf gives the full chain from any
    // member of it.
    list(chainOf(s.a));
    out << "children of A:";
    list(chainOf(s.a1));
    out << "children of A1:";
    list(chainOf(s.a1x));
    return out.str();
  }

  void expectSoundModels(char const *when) const {
    // The checker returns null for sound models and otherwise a text that says what is broken, so
    // the text may be converted only when there is one.
    char16_t const *violation = core::LoadChecks::findViolation(syntaxModel(), viewModel());
    EXPECT_EQ(violation, nullptr) << when << ": " << (violation ? fl::i18n::to_utf8(violation) : "");
  }
};

// Follows one request through deletion and restore. Samples from the case show which elements
// should go or stay, and uuid sets taken around the deletion then tell exactly what the restore
// has to report.
TEST_P(RoundTripTest, DeleteTakesWhatDependsOnTheNamedElementsAndRestoreGivesBothModelsBack) {
  RoundTripCase const &c = GetParam();
  // All picks are resolved while the scene is whole. Some of them read through an element that the
  // deletion takes, such as the start of a message.
  UuidSet const namedSyntax = pick(c.syntax, s, *this);
  UuidSet const namedView = pick(c.view, s, *this);
  UuidSet const gone = pick(c.gone, s, *this);
  UuidSet const stays = pick(c.stays, s, *this);
  // The view uuids have to be noted now, because after the deletion a syntax uuid no longer leads
  // to its twin. They reveal a twin that was left behind.
  std::map<Uuid, Uuid> twins;
  for (Uuid const &uuid : gone)
    twins[uuid] = viewOf(uuid);

  std::string const before = xml();
  std::string const summaryBefore = summary();
  // Full sets of both models, so that an element missing from the case's lists still counts.
  UuidSet const syntaxBefore = uuidsOf(syntaxModel());
  UuidSet const viewBefore = uuidsOf(viewModel());

  RestoreDeletedElementsInfo const info = remove(namedSyntax, namedView);
  for (Uuid const &uuid : gone) {
    // The message is built only when the check fails, so nameOf runs only while the element still
    // exists.
    EXPECT_FALSE(syntaxElement(uuid)) << "still there: " << fl::i18n::to_utf8(nameOf(uuid));
    EXPECT_FALSE(twinOf(uuid));
    EXPECT_FALSE(viewElement(twins[uuid])) << "a view twin stayed";
  }
  for (Uuid const &uuid : stays) {
    EXPECT_TRUE(syntaxElement(uuid)) << "taken: " << uuid;
    EXPECT_TRUE(twinOf(uuid)) << "twin taken: " << uuid;
  }
  for (Uuid const &uuid : namedView)
    EXPECT_FALSE(viewElement(uuid));
  // The state between the two edits must be valid as well, with chains closed over the gaps and no
  // reference to something deleted.
  expectSoundModels("after the deletion");
  // Whatever was there before and isn't now is what the deletion took, including ends, heads,
  // tails and infos that the case doesn't list.
  UuidSet const removedSyntax = without(syntaxBefore, uuidsOf(syntaxModel()));
  UuidSet const removedView = without(viewBefore, uuidsOf(viewModel()));

  RestoredElementsInfo const restored = restore(info);
  // Exact equality works both ways: the restore may neither leave out an element it brought back
  // nor report one that had never gone. Backend elements are on neither side.
  EXPECT_EQ(restored.getSyntaxElements(), removedSyntax);
  EXPECT_EQ(restored.getViewElements(), removedView);
  expectSoundModels("after the restore");
  // Compared before the XML so that a wrong place shows up as a short readable difference first.
  EXPECT_EQ(summary(), summaryBefore);
  EXPECT_EQ(xml(), before);
}

// Together these are all the operands of alt, which makes the request equal to deleting the
// fragment itself.
UuidSet operandsOfAlt(Scene const &s) { return {s.op1, s.op2, s.op3}; }

// Each case gives the request, then what must go and what must stay. In the first, A takes its
// descendants A1, A1x and A2, and with them each message that touches one of the four: m1 at A, m2
// at A1, m3 at A1x and m4 at A2. m5 and m6 run between B, C and a gate, so they stay.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RoundTripTest,
    ::testing::Values(
        RoundTripCase{
            "top_lifeline_with_children",
            [](Scene const &s, auto &) { return UuidSet{s.a}; },
            {},
            [](Scene const &s, auto &) { return UuidSet{s.a, s.a1, s.a1x, s.a2, s.m1, s.m2, s.m3, s.m4}; },
            [](Scene const &s, auto &) { return UuidSet{s.b, s.c, s.m5, s.m6, s.alt, s.loop}; }},
        RoundTripCase{"child_lifeline",
                      [](Scene const &s, auto &) { return UuidSet{s.a1}; },
                      {},
                      [](Scene const &s, auto &) {
                        // A1x goes as the child of A1. m2 starts at A1 and m3 at A1x, so both lose
                        // an end and go too; the sibling A2 keeps m4.
                        return UuidSet{s.a1, s.a1x, s.m2, s.m3};
                      },
                      [](Scene const &s, auto &) { return UuidSet{s.a, s.a2, s.b, s.c, s.m1, s.m4}; }},
        RoundTripCase{"lifeline_in_the_middle_of_the_chain",
                      [](Scene const &s, auto &) { return UuidSet{s.b}; },
                      {},
                      [](Scene const &s, auto &) {
                        // B is the target of m1 and m3 and the source of m5. One missing end is
                        // enough to take a message.
                        return UuidSet{s.b, s.m1, s.m3, s.m5};
                      },
                      [](Scene const &s, auto &) {
                        // m3 was the only content of lop, but an operand that becomes empty is
                        // kept.
                        return UuidSet{s.a, s.c, s.a1x, s.m2, s.lop};
                      }},
        RoundTripCase{"message",
                      [](Scene const &s, auto &) { return UuidSet{s.m1}; },
                      {},
                      [](Scene const &s, auto &f) {
                        // The two ends are fragments with view twins of their own, so both are
                        // checked along with the message.
                        return UuidSet{s.m1, f.startOf(s.m1), f.endOf(s.m1)};
                      },
                      [](Scene const &s, auto &) {
                        // alt followed the end of m1 in the root chain and now has to be linked to
                        // what came before the message.
                        return UuidSet{s.a, s.b, s.alt};
                      }},
        RoundTripCase{"message_by_its_start_end",
                      [](Scene const &s, auto &f) { return UuidSet{f.startOf(s.m1)}; },
                      {},
                      [](Scene const &s, auto &f) {
                        // One end can't go alone: it takes the message, and the message takes the
                        // other end.
                        return UuidSet{s.m1, f.endOf(s.m1)};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.a, s.b};
                      }},
        RoundTripCase{"message_by_its_definition",
                      [](Scene const &s, auto &f) { return UuidSet{f.definitionOf(s.m5)}; },
                      {},
                      [](Scene const &s, auto &f) {
                        // The definition stands for its message, so naming it has the same effect
                        // as naming m5.
                        return UuidSet{s.m5, f.startOf(s.m5), f.endOf(s.m5)};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.b, s.c, s.opt};
                      }},
        RoundTripCase{"message_from_a_gate",
                      [](Scene const &s, auto &) { return UuidSet{s.m4}; },
                      {},
                      [](Scene const &s, auto &f) {
                        // The start of m4 is a gate and not on a lifeline, yet it belongs to the
                        // message and goes with it.
                        return UuidSet{s.m4, f.startOf(s.m4)};
                      },
                      [](Scene const &s, auto &) {
                        // Neither the target lifeline nor the operand depends on the message, even
                        // though op2 is now empty.
                        return UuidSet{s.a2, s.op2};
                      }},
        RoundTripCase{"message_in_a_nested_loop",
                      [](Scene const &s, auto &) { return UuidSet{s.m3}; },
                      {},
                      [](Scene const &s, auto &) { return UuidSet{s.m3}; },
                      [](Scene const &s, auto &) {
                        // The nesting above the message stays in full, with lop empty inside the
                        // loop.
                        return UuidSet{s.lop, s.loop, s.a1x, s.b};
                      }},
        RoundTripCase{
            "composite_fragment_with_nested_content",
            [](Scene const &s, auto &) { return UuidSet{s.alt}; },
            {},
            [](Scene const &s, auto &) {
              // The deletion goes down through every level: op1 takes m2 and the loop, the loop
              // takes lop and m3, and op2 takes m4. The lifelines that those messages touched
              // stay.
              return UuidSet{s.alt, s.op1, s.op2, s.op3, s.loop, s.lop, s.m2, s.m3, s.m4};
            },
            [](Scene const &s, auto &) { return UuidSet{s.a1, s.a1x, s.a2, s.c, s.m1, s.m5, s.opt}; }},
        RoundTripCase{"nested_composite_fragment",
                      [](Scene const &s, auto &) { return UuidSet{s.loop}; },
                      {},
                      [](Scene const &s, auto &) {
                        // Same rule one level further down, from the loop through lop to m3.
                        return UuidSet{s.loop, s.lop, s.m3};
                      },
                      [](Scene const &s, auto &) {
                        // m2 precedes the loop in op1's chain and must be unaffected.
                        return UuidSet{s.op1, s.m2, s.alt};
                      }},
        RoundTripCase{"first_operand",
                      [](Scene const &s, auto &) { return UuidSet{s.op1}; },
                      {},
                      [](Scene const &s, auto &) {
                        // The operand takes its whole chain, including the nested loop with
                        // everything inside it.
                        return UuidSet{s.op1, s.m2, s.loop, s.lop, s.m3};
                      },
                      [](Scene const &s, auto &) {
                        // alt still has two operands, so the fragment stays and op2 becomes the
                        // first.
                        return UuidSet{s.alt, s.op2, s.op3};
                      }},
        RoundTripCase{"middle_operand",
                      [](Scene const &s, auto &) { return UuidSet{s.op2}; },
                      {},
                      [](Scene const &s, auto &) {
                        // op2 has a neighbour on both sides, so the restore must put it back
                        // between op1 and op3.
                        return UuidSet{s.op2, s.m4};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.alt, s.op1, s.op3, s.a2};
                      }},
        RoundTripCase{"last_operand",
                      [](Scene const &s, auto &) { return UuidSet{s.op3}; },
                      {},
                      [](Scene const &s, auto &) { return UuidSet{s.op3}; },
                      [](Scene const &s, auto &) {
                        // With nothing after op3, the restore has to put it back at the end.
                        return UuidSet{s.alt, s.op1, s.op2};
                      }},
        RoundTripCase{"second_and_third_operands",
                      [](Scene const &s, auto &) {
                        // Two neighbours are removed together, so each one's old place is next to
                        // another deleted operand. The restore must bring back both in order, op2
                        // before op3.
                        return UuidSet{s.op2, s.op3};
                      },
                      {},
                      [](Scene const &s, auto &) {
                        return UuidSet{s.op2, s.op3, s.m4};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.alt, s.op1};
                      }},
        RoundTripCase{"first_and_second_operands",
                      [](Scene const &s, auto &) {
                        // The same at the front of the list, where only op3 remains to show the
                        // place.
                        return UuidSet{s.op1, s.op2};
                      },
                      {},
                      [](Scene const &s, auto &) {
                        // The loop is reached through op1 and m4 through op2, so the contents of
                        // both operands are saved in one info.
                        return UuidSet{s.op1, s.op2, s.m2, s.m4, s.loop};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.alt, s.op3};
                      }},
        RoundTripCase{"every_operand_takes_the_fragment",
                      [](Scene const &s, auto &) { return operandsOfAlt(s); },
                      {},
                      [](Scene const &s, auto &) { return UuidSet{s.alt, s.op1, s.op2, s.op3, s.m2, s.m4}; },
                      [](Scene const &s, auto &) {
                        // A fragment can't remain without operands, so alt goes too. Its
                        // neighbours in the root chain, m1 and m5, must close up around the gap.
                        return UuidSet{s.m1, s.m5, s.opt};
                      }},
        RoundTripCase{"only_operand_of_an_opt",
                      [](Scene const &s, auto &) { return UuidSet{s.oop}; },
                      {},
                      [](Scene const &s, auto &) {
                        // opt has a single operand, so deleting oop is at once the case where
                        // every operand is named.
                        return UuidSet{s.oop, s.opt, s.m6};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.m5, s.c};
                      }},
        RoundTripCase{"operand_info",
                      [](Scene const &s, auto &f) { return UuidSet{f.infoOf(s.op2)}; },
                      {},
                      [](Scene const &s, auto &) {
                        // The info is a part of its operand and can't go alone. Naming it deletes
                        // op2 with its content.
                        return UuidSet{s.op2, s.m4};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.alt, s.op1, s.op3};
                      }},
        RoundTripCase{"head_fragment",
                      [](Scene const &s, auto &f) { return UuidSet{f.headOf(s.lop)}; },
                      {},
                      [](Scene const &s, auto &) {
                        // Two rules apply in turn: the head takes its operand lop, and lop is the
                        // loop's only operand, so the loop goes as well.
                        return UuidSet{s.lop, s.loop, s.m3};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.op1, s.m2};
                      }},
        RoundTripCase{"tail_fragment",
                      [](Scene const &s, auto &f) { return UuidSet{f.tailOf(s.op3)}; },
                      {},
                      [](Scene const &s, auto &) { return UuidSet{s.op3}; },
                      [](Scene const &s, auto &) {
                        // The tail takes op3, but here alt still has op1 and op2, so the rule
                        // stops at the operand.
                        return UuidSet{s.alt, s.op2};
                      }},
        RoundTripCase{"view_lifeline",
                      {},
                      [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.c)}; },
                      [](Scene const &s, auto &) {
                        // The view twin leads to C itself, and C then takes the messages that
                        // touch it: m2 and m5 end there, and m6 starts there.
                        return UuidSet{s.c, s.m2, s.m5, s.m6};
                      },
                      [](Scene const &s, auto &) {
                        // oop loses m6, its only message, and still stays.
                        return UuidSet{s.a, s.b, s.oop};
                      }},
        RoundTripCase{"view_twin_of_a_message_end",
                      {},
                      [](Scene const &s, auto &f) { return UuidSet{f.viewOf(f.endOf(s.m6))}; },
                      [](Scene const &s, auto &) { return UuidSet{s.m6}; },
                      [](Scene const &s, auto &) {
                        // Starting from a view element, the steps are twin, message end, message.
                        // The lifeline at that end isn't affected.
                        return UuidSet{s.c, s.oop};
                      }},
        RoundTripCase{"view_twin_of_a_composite_fragment",
                      {},
                      [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.loop)}; },
                      [](Scene const &s, auto &) {
                        // The same content goes as when the loop is named by its syntax uuid.
                        return UuidSet{s.loop, s.lop, s.m3};
                      },
                      [](Scene const &s, auto &) { return UuidSet{s.op1}; }},
        RoundTripCase{"syntax_and_view_elements_together",
                      [](Scene const &s, auto &) {
                        // The three named elements are independent of each other: A2 takes m4, opt
                        // takes oop and m6, and m1 is named through its twin in the view set.
                        return UuidSet{s.a2, s.opt};
                      },
                      [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.m1)}; },
                      [](Scene const &s, auto &) { return UuidSet{s.a2, s.m4, s.opt, s.oop, s.m6, s.m1}; },
                      [](Scene const &s, auto &) { return UuidSet{s.a, s.a1, s.b, s.c, s.m5, s.op2}; }},
        RoundTripCase{"requests_that_overlap",
                      [](Scene const &s, auto &f) {
                        // B already implies m1 and m5, and it is named once more by its view twin,
                        // while m1 is also named by its start.
                        return UuidSet{s.b, s.m1, f.startOf(s.m1), s.m5};
                      },
                      [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.b)}; },
                      [](Scene const &s, auto &) {
                        // Exactly what B alone would take. An element reached by several ways must
                        // be saved once, or the restore would bring in a uuid twice.
                        return UuidSet{s.b, s.m1, s.m3, s.m5};
                      },
                      [](Scene const &s, auto &) {
                        return UuidSet{s.a, s.c, s.lop};
                      }}),
    [](auto const &p) { return std::string(p.param.name); });

// Makes three deletions in separate edits and undoes them in reverse order. The order matters: B
// brings back m3, which needs lop, and m5 needs B, so the operands come first, then the lifeline,
// then the message.
TEST_F(SceneTest, RestoredElementsStandInTheirOldPlacesInChainsAndCollections) {
  RestoreDeletedElementsInfo const message = remove({s.m5});
  EXPECT_EQ(fragmentsOf(rootOperand().getUuid()),
            (std::vector<std::u16string>{u"m1s", u"m1e", u"alt", u"opt"}));
  // m5 is already gone, so this info holds B with m1 and m3 only.
  RestoreDeletedElementsInfo const lifeline = remove({s.b});
  EXPECT_EQ(chainOf(s.a), (std::vector<std::u16string>{u"A", u"C"}));
  RestoreDeletedElementsInfo const operands = remove({s.op1, s.op2});
  EXPECT_EQ(operandsOf(s.alt), (std::vector<Uuid>{s.op3}));

  restore(operands);
  EXPECT_EQ(operandsOf(s.alt), (std::vector<Uuid>{s.op1, s.op2, s.op3}));
  // m3 isn't listed because it is in the loop's own chain, and it comes back only with B.
  EXPECT_EQ(fragmentsOf(s.op1), (std::vector<std::u16string>{u"m2s", u"m2e", u"loop"}));
  restore(lifeline);
  EXPECT_EQ(chainOf(s.c), (std::vector<std::u16string>{u"A", u"B", u"C"}));
  // The chain and the owning collection are separate structures. A lifeline could be linked into
  // the row and still be missing from the interaction.
  EXPECT_TRUE(interaction()->getOwnedLifelines().contains(syntaxElement(s.b)));
  restore(message);
  EXPECT_EQ(fragmentsOf(rootOperand().getUuid()),
            (std::vector<std::u16string>{u"m1s", u"m1e", u"alt", u"m5s", u"m5e", u"opt"}));
  EXPECT_TRUE(rootOperand()->getMessages().contains(syntaxElement(s.m5)));
  // The restored end must also know its operand, which neither the chain's names nor the message
  // collection would show.
  EXPECT_EQ(syntaxElement<syntax::Message>(s.m5)->getStart()->getParent(), rootOperand());
}

// A child lifeline belongs to its parent's children and not to the interaction's own lifelines, so
// this checks the other place a lifeline can return to.
TEST_F(SceneTest, AChildLifelineComesBackAmongItsParentsChildren) {
  RestoreDeletedElementsInfo const info = remove({s.a2});
  EXPECT_EQ(chainOf(s.a1), (std::vector<std::u16string>{u"A1"}));
  restore(info);
  auto const a = syntaxElement<syntax::Lifeline>(s.a);
  EXPECT_TRUE(a->getChildren().contains(syntaxElement(s.a2)));
  EXPECT_EQ(chainOf(s.a2), (std::vector<std::u16string>{u"A1", u"A2"}));
  EXPECT_EQ(diagram->syntaxGetter().get<core::Getter::LifelineParent>(s.a2), s.a);
}

// Queries through the public readers must give the same answers after a restore, including full
// result lists from both models.
TEST_F(SceneTest, GettersAndFindersSeeRestoredElementsUnderTheirOldUuids) {
  core::FinderResults const lifelinesBefore =
      diagram->syntaxFinderFactory().createFinder<syntax::Lifeline>().findAll();
  core::FinderResults const viewBefore =
      diagram->viewFinderFactory().createFinder<view::ViewElement>().findAll();
  // Noted before the deletion. The last check uses this uuid, so it passes only if the view twin
  // returns under the same uuid.
  Uuid const twin = viewOf(s.a1);
  restore(remove({s.a}));

  EXPECT_EQ(diagram->syntaxFinderFactory().createFinder<syntax::Lifeline>().findAll(), lifelinesBefore);
  EXPECT_EQ(diagram->viewFinderFactory().createFinder<view::ViewElement>().findAll(), viewBefore);
  EXPECT_EQ(diagram->syntaxGetter().get<core::Getter::NamedElementName>(s.a1), u"A1");
  // The derived name joins the names of all ancestors, so it shows that two levels of parent links
  // are back.
  EXPECT_EQ(diagram->syntaxGetter().get<core::Getter::LifelineDerivedName>(s.a1x), u"A/A1/A1x");
  EXPECT_EQ(diagram->syntaxGetter().get<core::Getter::NamedElementBackendID>(s.m2), u"m2");
  EXPECT_EQ(diagram->viewGetter().get<core::Getter::ViewElementSyntaxElement>(twin), s.a1);
}

// The restore here works on an info whose deletion isn't committed yet, so both must cope with
// changes made earlier in the same edit.
TEST_F(SceneTest, DeleteAndRestoreInOneEditChangeNothing) {
  std::string const before = xml();
  RestoredElementsInfo restored;
  edit([&](Operations *ops) {
    RestoreDeletedElementsInfo const info = ops->deleteElements({s.alt, s.b}, {viewOf(s.a1)});
    restored = ops->restoreDeletedElements(info);
  });
  // Neither of these was named: lop went with the loop inside alt, and A1x went with its parent
  // A1. Both must be reported all the same.
  EXPECT_TRUE(restored.getSyntaxElements().count(s.lop));
  EXPECT_TRUE(restored.getViewElements().count(viewOf(s.a1x)));
  EXPECT_EQ(xml(), before);
}

TEST_F(SceneTest, WithTheViewInSyncTheLayoutPutsRestoredElementsWhereTheyWere) {
  // From here on each edit also lays out the view, so the text used for comparison has to be taken
  // after this one.
  edit([](Operations *ops) { ops->keepViewInSync(true); });
  std::string const before = xml();
  // This handle is used across both edits. That works because C depends on neither B nor alt and
  // is never deleted.
  view::ViewElement const c = twinOf(s.c);
  ASSERT_TRUE(c->getPosition());
  double const x = c->getPosition()->x;

  RestoreDeletedElementsInfo const info = remove({s.b, s.alt});
  EXPECT_LT(c->getPosition()->x, x) << "the lifelines right of B moved left";
  restore(info);
  // Exact equality of the coordinate is intended: with the same elements in the same order, the
  // layout has to arrive at the same value.
  EXPECT_EQ(c->getPosition()->x, x);
  EXPECT_EQ(xml(), before);
}

// The scene's operands aren't used here because this case needs one without an info, which an
// interaction reference provides. Code that follows operand, info, head and tail must accept the
// missing part.
TEST_F(DeleteRestoreTest, AnOperandWithoutAnInfoGoesWithItsChainAndComesBack) {
  Uuid const reference = addFragment(u"ref", syntax::InteractionReference::metaClass());
  // A second operand is needed so that something stays behind; if the only operand went, the
  // reference would go with it.
  Uuid const first = addOperand(reference);
  Uuid const second = addOperand(reference, first);
  Uuid const a = addLifeline(u"A");
  // Both ends are on the same lifeline, which stays when the operand takes the message.
  Uuid const message = addMessage(u"m", a, a, nil, second);
  // Guards the premise: if such operands ever had an info, the test would no longer cover this
  // case.
  ASSERT_FALSE(syntaxElement<syntax::Operand>(second)->getOperandInfo());
  std::string const before = xml();

  RestoreDeletedElementsInfo const info = remove({second});
  EXPECT_FALSE(syntaxElement(message));
  EXPECT_EQ(operandsOf(reference), (std::vector<Uuid>{first}));
  RestoredElementsInfo const restored = restore(info);
  EXPECT_TRUE(restored.getSyntaxElements().count(message));
  EXPECT_EQ(xml(), before);
}

// An empty request is valid and not an error. Its info must also be accepted by the restore, which
// then reports two empty sets.
TEST_F(DeleteRestoreTest, TwoEmptySetsRemoveNothingAndRestoreNothing) {
  Uuid const a = addLifeline(u"A");
  std::string const before = xml();
  RestoreDeletedElementsInfo const info = remove({}, {});
  EXPECT_EQ(xml(), before);
  RestoredElementsInfo const restored = restore(info);
  EXPECT_TRUE(restored.getSyntaxElements().empty());
  EXPECT_TRUE(restored.getViewElements().empty());
  EXPECT_TRUE(syntaxElement(a));
  EXPECT_EQ(xml(), before);
}

} // namespace
} // namespace sd::deleterestore_test
