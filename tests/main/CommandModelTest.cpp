// The command model: one command transaction over both models, with the two result folds.
#include "support/DiagramFixture.hpp"

#include "main/QFZeroCommandModel.hpp"

#include <sd/core/CommandModel.hpp>

#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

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

/// Brings one model's side of a command transaction into the state in which the framework
/// answers `result`: 0 open, 1 already closed (an enclosing transaction begun before the
/// command was rolled back), 2 refused (an open child begun after the command).
class SideState {
public:
  void before(qf::zero::Model const& model, int result) {
    if (result == 1)
      outer = model->beginTransaction(false);
  }
  void after(qf::zero::Model const& model, int result) {
    if (result == 1)
      outer->rollBack();
    if (result == 2)
      child = model->beginTransaction(false);
  }
  void release() {
    if (child)
      child->rollBack();
  }

private:
  std::optional<qf::zero::Transaction> outer;
  std::optional<qf::zero::Transaction> child;
};

class CommandModelTest : public DiagramFixture {
protected:
  /// A command transaction whose syntax and view sides answer `s` and `v`.
  template <class Run> CommandTransactionResult runWithResults(int s, int v, Run run) {
    SideState syntaxSide, viewSide;
    syntaxSide.before(syntaxModel(), s);
    viewSide.before(viewModel(), v);
    std::unique_ptr<CommandTransaction> command = diagram->getCommandModel()->beginTransaction();
    syntaxSide.after(syntaxModel(), s);
    viewSide.after(viewModel(), v);
    CommandTransactionResult const result = run(*command);
    viewSide.release();
    syntaxSide.release();
    return result;
  }
};

TEST_F(CommandModelTest, RealFrameworkResultsFoldAsTheTablesSay) {
  auto commit = [](CommandTransaction& t) { return t.commit(); };
  auto rollBack = [](CommandTransaction& t) { return t.rollBack(); };
  EXPECT_EQ(runWithResults(0, 0, commit), 0);
  EXPECT_EQ(runWithResults(1, 0, commit), 0);
  EXPECT_EQ(runWithResults(0, 2, commit), 2);
  EXPECT_EQ(runWithResults(2, 2, commit), 1);
  EXPECT_EQ(runWithResults(2, 1, commit), 2);
  // The framework's roll-back never refuses, so only 0 and 1 occur.
  EXPECT_EQ(runWithResults(0, 0, rollBack), 1);
  EXPECT_EQ(runWithResults(1, 1, rollBack), 0);
  EXPECT_EQ(runWithResults(1, 0, rollBack), 2);
  EXPECT_FALSE(syntaxModel()->hasOpenTransaction());
  EXPECT_FALSE(viewModel()->hasOpenTransaction());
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
    EXPECT_EQ(second->rollBack(), 1);
  }
  EXPECT_EQ(changeLevel(), 1u);
  EXPECT_EQ(first->commit(), 0);
  first.reset();
  EXPECT_EQ(changeLevel(), 1u);
}

} // namespace
} // namespace sd::test
