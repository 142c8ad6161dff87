// The command model: one command transaction over both models, with the two result folds.
#include "support/DiagramFixture.hpp"

#include "main/QFZeroCommandModel.hpp"

#include <sd/core/CommandModel.hpp>

#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace sd::test {
namespace {

using sd::core::CommandTransaction;
using sd::core::CommandTransactionResult;

struct FoldCase {
  int s;
  int v;
  int commit;
  int rollBack;
};

// Both folds over all nine pairs of framework results (syntax s, view v).
FoldCase const foldCases[] = {
    {0, 0, 0, 1}, {0, 1, 0, 2}, {0, 2, 2, 1}, //
    {1, 0, 0, 2}, {1, 1, 0, 0}, {1, 2, 2, 2}, //
    {2, 0, 2, 1}, {2, 1, 2, 2}, {2, 2, 1, 1},
};

TEST(CommandTransactionFoldTest, CommitAndRollBackFoldBothFrameworkResults) {
  for (FoldCase const& c : foldCases) {
    EXPECT_EQ(sd::core::foldCommitResults(c.s, c.v), c.commit) << "commit s=" << c.s << " v=" << c.v;
    EXPECT_EQ(sd::core::foldRollBackResults(c.s, c.v), c.rollBack) << "rollBack s=" << c.s << " v=" << c.v;
  }
}

class CommandModelTest : public DiagramFixture {
protected:
  std::unique_ptr<CommandTransaction> begin() { return diagram->getCommandModel()->beginTransaction(); }
  /// Makes a change on both models inside whatever transaction is innermost.
  void change(std::uint64_t level) {
    interaction()->setChangeLevel(level);
    rootDiagram()->setChangeLevel(level);
  }
};

/// What a host does to a command transaction, and what the last call must report and leave.
struct CommandCase {
  char const* what;
  bool enclosed; ///< a syntax transaction is begun before the command and handed to `run`
  std::function<CommandTransactionResult(CommandModelTest&, CommandTransaction&,
                                         std::optional<qf::zero::Transaction>&)>
      run;
  CommandTransactionResult result;
  bool kept; ///< the command's change stays in the models
};

TEST_F(CommandModelTest, EveryResultSaysWhatHappenedToTheChanges) {
  using sd::core::CommandTransactionDone;
  using sd::core::CommandTransactionFailed;
  using sd::core::CommandTransactionMixed;
  // `outer`, when set, is a syntax transaction begun before the command.
  CommandCase const cases[] = {
      {"commit", false, [](auto&, CommandTransaction& c, auto&) { return c.commit(); },
       CommandTransactionDone, true},
      {"commit twice", false, [](auto&, CommandTransaction& c, auto&) { return c.commit(), c.commit(); },
       CommandTransactionDone, true},
      {"roll back an open command", false, [](auto&, CommandTransaction& c, auto&) { return c.rollBack(); },
       CommandTransactionDone, false},
      {"roll back after a commit", false,
       [](auto&, CommandTransaction& c, auto&) { return c.commit(), c.rollBack(); }, CommandTransactionFailed,
       true},
      {"roll back twice", false,
       [](auto&, CommandTransaction& c, auto&) { return c.rollBack(), c.rollBack(); },
       CommandTransactionFailed, false},
      {"commit after a roll-back", false,
       [](auto&, CommandTransaction& c, auto&) { return c.rollBack(), c.commit(); }, CommandTransactionFailed,
       false},
      {"commit after the syntax side was dropped by an enclosing roll-back", true,
       [](auto&, CommandTransaction& c, std::optional<qf::zero::Transaction>& outer) {
         outer->rollBack();
         return c.commit();
       },
       CommandTransactionMixed, false},
      {"roll back after the syntax side was dropped", true,
       [](auto&, CommandTransaction& c, std::optional<qf::zero::Transaction>& outer) {
         outer->rollBack();
         return c.rollBack();
       },
       CommandTransactionMixed, false},
  };
  for (CommandCase const& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t const before = changeLevel();
    std::optional<qf::zero::Transaction> outer;
    if (c.enclosed)
      outer = syntaxModel()->beginTransaction(false);
    {
      std::unique_ptr<CommandTransaction> command = begin();
      change(before + 10);
      EXPECT_EQ(c.run(*this, *command, outer), c.result);
    }
    if (outer)
      outer->commit();
    EXPECT_EQ(changeLevel() == before + 10, c.kept);
    EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
    EXPECT_FALSE(viewModel()->hasOpenTransaction());
  }
}

TEST_F(CommandModelTest, AChildCommandWhoseParentWasDroppedReportsAFailedCommit) {
  std::uint64_t const before = changeLevel();
  std::unique_ptr<CommandTransaction> parent = begin();
  std::unique_ptr<CommandTransaction> child = begin();
  change(before + 5);
  parent.reset();
  EXPECT_EQ(child->commit(), sd::core::CommandTransactionFailed);
  EXPECT_EQ(changeLevel(), before);
}

TEST_F(CommandModelTest, ACommandBegunInsideModifyAndCommittedAfterItKeepsBothChanges) {
  std::unique_ptr<CommandTransaction> command;
  diagram->modify([&](sd::core::Operations* ops) {
    ops->addLifeline(u"in modify", u"be:1", boost::uuids::uuid(), boost::uuids::uuid());
    command = begin();
    interaction()->getOwnedLifelines()[0]->setName(u"renamed in the command");
  });
  EXPECT_EQ(command->commit(), sd::core::CommandTransactionDone);
  command.reset();
  ASSERT_EQ(interaction()->getOwnedLifelines().size(), 1u);
  EXPECT_EQ(interaction()->getOwnedLifelines()[0]->getName(), u"renamed in the command");
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
}

TEST_F(CommandModelTest, CommittedCommandKeepsItsChangesAfterDestruction) {
  {
    std::unique_ptr<CommandTransaction> command = diagram->getCommandModel()->beginTransaction();
    interaction()->setChangeLevel(7);
    rootDiagram()->setChangeLevel(7);
    EXPECT_EQ(command->commit(), 0);
  }
  EXPECT_EQ(changeLevel(), 7u);
  EXPECT_EQ(rootDiagram()->getChangeLevel(), 7u);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
}

TEST_F(CommandModelTest, UncommittedCommandLeavesTheModelsAsTheyWere) {
  std::string const before = dumpBoth();
  {
    std::unique_ptr<CommandTransaction> command = diagram->getCommandModel()->beginTransaction();
    syntax::Lifeline::create(syntaxModel())->setName(u"dropped");
    view::ViewElement::create(viewModel());
    interaction()->setChangeLevel(9);
  }
  EXPECT_EQ(dumpBoth(), before);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
}

TEST_F(CommandModelTest, EveryBeginGivesAnIndependentCommand) {
  std::unique_ptr<CommandTransaction> first = diagram->getCommandModel()->beginTransaction();
  interaction()->setChangeLevel(1);
  {
    std::unique_ptr<CommandTransaction> second = diagram->getCommandModel()->beginTransaction();
    EXPECT_NE(first.get(), second.get());
    interaction()->setChangeLevel(2);
    EXPECT_EQ(second->rollBack(), sd::core::CommandTransactionDone);
  }
  EXPECT_EQ(changeLevel(), 1u);
  EXPECT_EQ(first->commit(), 0);
  first.reset();
  EXPECT_EQ(changeLevel(), 1u);
}

} // namespace
} // namespace sd::test
