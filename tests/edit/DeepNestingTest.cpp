// Edits deep in a diagram: 100,000 nested opt fragments and 100,000 nested lifelines built
// through the edits, then edited at the bottom, on a thread with a 1 MiB stack (view sync
// off, so no layout runs). An edit that recursed once per level of nesting would overflow
// it; one that walked the nesting on every insertion would take minutes.
#include "EditFixture.hpp"

#include "io/StackLimit.hpp"

#include <sd/core/PotentialBase.hpp>
#include <sd/core/PotentialConditionData.hpp>

#include <foundation/core/except/IException.hpp>

#include <memory>
#include <string>

namespace sd::edit_test {
namespace {

constexpr int kLevels = 100000;

std::u16string numbered(char16_t const* prefix, int n) {
  std::string const digits = std::to_string(n);
  return prefix + std::u16string(digits.begin(), digits.end());
}

/// The key of the message id that `fn` raises, or "" when it raises none.
std::string keyOf(std::function<void()> const& fn) {
  try {
    fn();
  } catch (foundation::core::except::IException const& e) {
    return e.key();
  }
  return "";
}

TEST(DeepNesting, EditsAtTheBottomOfAHundredThousandLevelsRunOnASmallStack) {
  iotest::runWithSmallStack([] {
    test::RecordingBackend backend;
    auto diagram = std::make_unique<core::SequenceDiagram>(u"deep", test::kBackendRootUri, &backend);
    auto const modify = [&](std::function<void(Operations*)> const& fn) { diagram->modify(fn); };

    Uuid rootOperand, outermost, innermostFragment, holder, innermost, topLifeline, bottomLifeline, bottomParent;
    modify([&](Operations* ops) {
      rootOperand = ops->getInteraction()->getRootFragment()->getOperands()[0].getUuid();
      innermost = rootOperand;
      for (int level = 0; level < kLevels; ++level) {
        holder = innermost;
        innermostFragment =
            ops->createCompositeFragment(u"opt", syntax::OptCompositeFragment::metaClass(), nil, innermost);
        if (level == 0)
          outermost = innermostFragment;
        innermost = ops->createOperand(nil, innermostFragment);
      }
      Uuid parent = nil;
      for (int level = 0; level < kLevels; ++level) {
        bottomParent = parent;
        Uuid const parentView = parent.is_nil() ? nil : ops->getRootDiagram()->getViewElements().find(parent).getUuid();
        parent = bottomLifeline = ops->addLifeline(numbered(u"L", level), numbered(u"be/L", level), parentView, nil);
        if (level == 0)
          topLifeline = bottomLifeline;
      }
    });
    auto const viewOf = [&](Uuid const& lifeline) {
      auto const views = core::TestSequenceDiagramModelGetter::getViewModel(*diagram);
      auto const root = qf::zero::element_cast<view::Diagram>(views->getTopLevelElements().at(0));
      return root->getViewElements().find(lifeline).getUuid();
    };

    // A message between the two deepest lifelines is refused after a walk up the whole
    // nesting; one from the deepest lifeline to itself goes into the deepest operand.
    EXPECT_EQ(keyOf([&] {
                modify([&](Operations* ops) {
                  ops->createMessage(u"m", u"m", u"s", u"s", bottomParent, u"e", u"e", topLifeline, nil, innermost);
                });
              }),
              "DirectMessageBetweenAncestorAndDescendant");
    Uuid message;
    modify([&](Operations* ops) {
      message = ops->createMessage(u"m", u"m", u"s", u"s", bottomLifeline, u"e", u"e", bottomLifeline, nil, innermost);
    });
    // The duplicate check names the deepest lifeline by its derived name.
    EXPECT_EQ(keyOf([&] {
                modify([&](Operations* ops) { ops->addLifeline(u"x", numbered(u"be/L", kLevels - 1), nil, nil); });
              }),
              "DuplicateLifelineError");

    std::vector<core::PotentialBase> items;
    core::PotentialConditionData const data(items, u"");
    modify([&](Operations* ops) {
      ops->setOperandCondition(innermost, u"x > 1", data);
      ops->setMessageCondition(message, u"p", data);
      ops->renameLifeline(bottomLifeline, u"bottom");
    });

    // Moves out of and into the nesting, and the moves that would make a cycle.
    syntax::Message const m = qf::zero::element_cast<syntax::Message>(
        core::TestSequenceDiagramModelGetter::getSyntaxModel(*diagram)->findElement(message, 1));
    modify([&](Operations* ops) {
      ops->moveFragments({m->getEnd().getUuid()}, nil, rootOperand);
      ops->moveFragments({m->getEnd().getUuid()}, m->getStart().getUuid(), innermost);
      ops->moveFragments({innermostFragment}, nil, rootOperand);
      ops->moveFragments({innermostFragment}, nil, holder);
    });
    EXPECT_EQ(keyOf([&] { modify([&](Operations* ops) { ops->moveFragments({outermost}, nil, innermost); }); }),
              "ContainmentCycle");
    modify([&](Operations* ops) { ops->moveLifelines({viewOf(bottomLifeline)}, nil, nil); });
    EXPECT_EQ(keyOf([&] {
                modify([&](Operations* ops) { ops->moveLifelines({viewOf(topLifeline)}, nil, viewOf(bottomParent)); });
              }),
              "ContainmentCycle");
    modify([&](Operations* ops) { ops->moveLifelines({viewOf(bottomLifeline)}, nil, viewOf(bottomParent)); });
    diagram.reset();
  });
}

} // namespace
} // namespace sd::edit_test
