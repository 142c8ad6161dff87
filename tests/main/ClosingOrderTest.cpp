// Stylers, command transactions and edits closed in every order a host may close them: each
// scenario runs on one diagram, the changes it must keep are made plainly on a second
// diagram loaded from the same saved form, and both diagrams' models are compared through
// their saved XML. Also: a styler that outlives its diagram, and an edit whose
// transactions a command roll-back took away.
#include "support/DiagramFixture.hpp"

#include <sd/core/CommandModel.hpp>
#include <sd/core/CommandTransaction.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>

#include <qf/zero/io/Serialization.hpp>
#include <vksv/Diagnostics.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace sd::test {
namespace {

using sd::core::CommandTransaction;
using sd::core::CommandTransactionDone;
using sd::core::SequenceDiagram;
using sd::core::SequenceDiagramStyler;

/// A model's saved XML without its change levels (every styler and edit moves them, and a
/// styler that wrote while a rolled-back command was open counted from that command's).
std::string savedWithoutChangeLevels(qf::zero::Model const& model) {
  std::u16string text;
  qf::zero::io::XmlSerializer().serialize(model, qf::zero::io::SerializationOutput::forUTF16String(text));
  std::string narrow;
  for (char16_t c : text)
    narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return std::regex_replace(narrow, std::regex(R"(changeLevel="[0-9]+")"), "");
}

/// The diagram under test, with the stylers and the command a scenario holds open.
class Session {
public:
  Session(SequenceDiagram& d, std::map<char, boost::uuids::uuid> const& ids) : diagram(d), lifelines(ids) {}

  void make(int i) { stylers[i] = diagram.createStyler(); }
  void style(int i, char lifeline, std::u16string const& name) {
    stylers[i]->addSyntaxStyle(lifelines.at(lifeline), name);
  }
  void drop(int i) { stylers[i].reset(); }
  void begin() { command = diagram.getCommandModel()->beginTransaction(); }
  void commit() { EXPECT_EQ(command->commit(), CommandTransactionDone); }
  void rollBack() { EXPECT_EQ(command->rollBack(), CommandTransactionDone); }
  void endCommand() { command.reset(); }
  void rename(char lifeline, std::u16string const& name) {
    modify([&] { renameInside(lifeline, name); });
  }
  void modify(std::function<void()> const& inside) {
    diagram.modify([&](sd::core::Operations* ops) {
      operations = ops;
      inside();
    });
  }
  /// A rename from inside `modify`.
  void renameInside(char lifeline, std::u16string const& name) {
    operations->renameLifeline(lifelines.at(lifeline), name);
  }

private:
  SequenceDiagram& diagram;
  std::map<char, boost::uuids::uuid> const& lifelines;
  std::unique_ptr<SequenceDiagramStyler> stylers[3];
  std::unique_ptr<CommandTransaction> command;
  sd::core::Operations* operations = nullptr;
};

/// What a scenario must keep, made plainly: one styler or one edit per change.
class Kept {
public:
  Kept(SequenceDiagram& d, std::map<char, boost::uuids::uuid> const& ids) : diagram(d), lifelines(ids) {}
  void style(char lifeline, std::u16string const& name) {
    diagram.createStyler()->addSyntaxStyle(lifelines.at(lifeline), name);
  }
  void rename(char lifeline, std::u16string const& name) {
    diagram.modify([&](sd::core::Operations* ops) { ops->renameLifeline(lifelines.at(lifeline), name); });
  }

private:
  SequenceDiagram& diagram;
  std::map<char, boost::uuids::uuid> const& lifelines;
};

struct Scenario {
  char const* what;
  std::function<void(Session&)> run;
  std::function<void(Kept&)> kept;
};

Scenario const scenarios[] = {
    {"two stylers destroyed in creation order",
     [](Session& s) {
       s.make(0), s.make(1), s.style(0, 'A', u"s0"), s.style(1, 'B', u"s1"), s.drop(0), s.drop(1);
     },
     [](Kept& k) { k.style('A', u"s0"), k.style('B', u"s1"); }},
    {"two stylers destroyed in reverse order",
     [](Session& s) {
       s.make(0), s.make(1), s.style(0, 'A', u"s0"), s.style(1, 'B', u"s1"), s.drop(1), s.drop(0);
     },
     [](Kept& k) { k.style('A', u"s0"), k.style('B', u"s1"); }},
    {"three stylers, the middle one destroyed first, writing in turns",
     [](Session& s) {
       s.make(0), s.make(1), s.make(2), s.style(2, 'A', u"s2"), s.style(0, 'A', u"s0"),
           s.style(1, 'C', u"s1");
       s.drop(1), s.drop(0), s.drop(2);
     },
     [](Kept& k) { k.style('A', u"s0"), k.style('A', u"s2"), k.style('C', u"s1"); }},
    {"a styler destroyed while a command with a rename is open, the command committed after",
     [](Session& s) {
       s.make(0), s.begin(), s.rename('A', u"A2"), s.style(0, 'B', u"s0"), s.drop(0), s.commit(),
           s.endCommand();
     },
     [](Kept& k) { k.rename('A', u"A2"), k.style('B', u"s0"); }},
    {"a styler's style survives a command begun after it and rolled back",
     [](Session& s) {
       s.make(0), s.begin(), s.rename('A', u"lost"), s.style(0, 'B', u"s0"), s.style(0, 'A', u"s0");
       s.rollBack(), s.endCommand(), s.drop(0);
     },
     [](Kept& k) { k.style('B', u"s0"), k.style('A', u"s0"); }},
    {"a styler destroyed first, then the command begun after it rolled back",
     [](Session& s) {
       s.make(0), s.begin(), s.style(0, 'B', u"s0"), s.rename('B', u"lost"), s.drop(0), s.rollBack(),
           s.endCommand();
     },
     [](Kept& k) { k.style('B', u"s0"); }},
    {"a styler made inside a command commits into it: kept with the command",
     [](Session& s) {
       s.begin(), s.make(0), s.style(0, 'A', u"s0"), s.drop(0), s.rename('B', u"B2"), s.commit(),
           s.endCommand();
     },
     [](Kept& k) { k.style('A', u"s0"), k.rename('B', u"B2"); }},
    {"a styler made inside a command commits into it: dropped with the command",
     [](Session& s) {
       s.begin(), s.make(0), s.style(0, 'A', u"lost"), s.drop(0), s.rollBack(), s.endCommand();
     },
     [](Kept&) {}},
    {"an edit that destroys a styler made before it",
     [](Session& s) {
       s.make(0), s.style(0, 'A', u"s0");
       s.modify([&] { s.drop(0), s.renameInside('B', u"B2"); });
     },
     [](Kept& k) { k.style('A', u"s0"), k.rename('B', u"B2"); }},
    {"an edit that leaves a styler it made open",
     [](Session& s) {
       s.modify([&] { s.make(1), s.style(1, 'A', u"s1"), s.renameInside('B', u"B2"); });
       s.rename('C', u"C2"), s.drop(1);
     },
     [](Kept& k) { k.style('A', u"s1"), k.rename('B', u"B2"), k.rename('C', u"C2"); }},
    {"an edit that begins a command committed after it",
     [](Session& s) {
       s.modify([&] { s.renameInside('A', u"A2"), s.begin(); });
       s.rename('B', u"B2"), s.commit(), s.endCommand();
     },
     [](Kept& k) { k.rename('A', u"A2"), k.rename('B', u"B2"); }},
    {"an edit that begins a command rolled back after it",
     [](Session& s) {
       s.modify([&] { s.renameInside('A', u"A2"), s.begin(); });
       s.rename('B', u"lost"), s.rollBack(), s.endCommand();
     },
     [](Kept& k) { k.rename('A', u"A2"); }},
    {"two stylers and a command interleaved",
     [](Session& s) {
       s.make(0), s.begin(), s.make(1), s.style(1, 'A', u"s1"), s.style(0, 'B', u"s0"), s.drop(0);
       s.rename('C', u"C2"), s.commit(), s.endCommand(), s.drop(1);
     },
     [](Kept& k) { k.style('A', u"s1"), k.style('B', u"s0"), k.rename('C', u"C2"); }},
};

class ClosingOrderTest : public DiagramFixture {
protected:
  void SetUp() override {
    vksv::clearRecordedWarnings();
    edit([this](sd::core::Operations& operations) {
      for (char name : {'A', 'B', 'C'})
        lifelines[name] = makeLifeline(operations, std::u16string(1, static_cast<char16_t>(name))).getUuid();
    });
  }
  void TearDown() override { vksv::clearRecordedWarnings(); }
  std::unique_ptr<SequenceDiagram> loadCopy() const {
    return std::make_unique<SequenceDiagram>(diagram->serialize(), kBackendRootUri, &backend);
  }
  static std::string saved(SequenceDiagram const& d) {
    return savedWithoutChangeLevels(sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(d)) +
           savedWithoutChangeLevels(sd::core::TestSequenceDiagramModelGetter::getViewModel(d));
  }
  std::map<char, boost::uuids::uuid> lifelines;
};

TEST_F(ClosingOrderTest, EveryOrderKeepsWhatEachStylerCommandAndEditCommitted) {
  for (Scenario const& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    std::unique_ptr<SequenceDiagram> actual = loadCopy();
    std::unique_ptr<SequenceDiagram> expected = loadCopy();
    {
      Session session(*actual, lifelines);
      scenario.run(session);
    }
    Kept kept(*expected, lifelines);
    scenario.kept(kept);
    EXPECT_EQ(saved(*actual), saved(*expected));
    EXPECT_FALSE(sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*actual)->hasOpenTransaction());
    EXPECT_FALSE(sd::core::TestSequenceDiagramModelGetter::getViewModel(*actual)->hasOpenTransaction());
    EXPECT_TRUE(vksv::recordedWarnings().empty()) << "no commit was refused";
    vksv::clearRecordedWarnings();
  }
}

TEST_F(ClosingOrderTest, AStylerDestroyedAfterItsDiagramCommitsIntoTheModelsItHolds) {
  qf::zero::Model const view = viewModel();
  std::unique_ptr<SequenceDiagramStyler> styler = diagram->createStyler();
  styler->addSyntaxStyle(lifelines.at('A'), u"late");
  diagram.reset();
  styler.reset();
  view::Diagram const root = qf::zero::element_cast<view::Diagram>(view->getTopLevelElements().at(0));
  EXPECT_EQ(root->getViewElements().find(lifelines.at('A'))->getStyles(), std::set<std::u16string>{u"late"});
  EXPECT_FALSE(view->hasOpenTransaction());
  EXPECT_TRUE(vksv::recordedWarnings().empty());
}

TEST_F(ClosingOrderTest, AnEditWhoseTransactionsACommandRollBackTookIsRefusedAndKeepsNothing) {
  std::string const before = dumpBoth();
  std::unique_ptr<CommandTransaction> command = diagram->getCommandModel()->beginTransaction();
  std::string catalog;
  EXPECT_EQ(thrownKey(
                [&] {
                  edit([&](sd::core::Operations& operations) {
                    operations.renameLifeline(lifelines.at('A'), u"never");
                    command->rollBack();
                  });
                },
                &catalog),
            "TransactionCommitRefused");
  EXPECT_EQ(catalog, "sequencediagram:Command");
  EXPECT_EQ(dumpBoth(), before);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
}

TEST_F(ClosingOrderTest, AStylerWhoseTransactionsWereTakenReportsAWarning) {
  std::string const before = dumpBoth();
  std::unique_ptr<CommandTransaction> command = diagram->getCommandModel()->beginTransaction();
  std::unique_ptr<SequenceDiagramStyler> styler = diagram->createStyler();
  styler->addSyntaxStyle(lifelines.at('A'), u"never");
  command->rollBack();
  styler.reset();
  std::vector<vksvDiagnosticImpl> const warnings = vksv::recordedWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id.catalog(), "sequencediagram:Command");
  EXPECT_EQ(warnings[0].id.key(), "TransactionCommitRefused");
  EXPECT_EQ(dumpBoth(), before);
}

} // namespace
} // namespace sd::test
