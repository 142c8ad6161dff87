// The assertion facility and its switch.
#include <foundation/core/diag/terminate.hpp>

#include <gtest/gtest.h>

#include <csignal>

namespace {

namespace diag = foundation::core::diag;

// The fixture clears the list of failures but leaves the on/off switch alone. A test that turns
// assertions off has to turn them on again, as EnabledByDefault and the death tests expect them
// on.
class AssertionSwitchTest : public ::testing::Test {
protected:
  void SetUp() override { diag::clearRecordedFailures(); }
  void TearDown() override { diag::clearRecordedFailures(); }
};

TEST_F(AssertionSwitchTest, EnabledByDefault) { EXPECT_TRUE(diag::assertionsEnabled()); }

// While assertions are off, a failed check yields false and execution goes on. count() returns 1,
// 1 > 5 is false, and evaluations stays at 1, which shows that the condition runs once.
TEST_F(AssertionSwitchTest, OffRecordsTheFailureAndReturnsFalse) {
  diag::ScopedAssertionsDisabled const off;
  int evaluations = 0;
  auto const count = [&evaluations] { return ++evaluations; };

  bool const passed = FL_DIAG_CHECK(count() > 5, "main/Operations", 84);

  EXPECT_FALSE(passed);
  EXPECT_EQ(evaluations, 1);
  std::vector<diag::AssertionFailure> const failures = diag::recordedFailures();
  ASSERT_EQ(failures.size(), 1u);
  // The condition is recorded as its source text, not as its value.
  EXPECT_EQ(failures[0].expression, "count() > 5");
  EXPECT_EQ(failures[0].file, "main/Operations");
  EXPECT_EQ(failures[0].line, 84);
  // How a function name is spelled depends on the compiler, so the test looks just for TestBody,
  // the method that the googletest macro defines.
  EXPECT_NE(failures[0].function.find("TestBody"), std::string::npos) << failures[0].function;
}

TEST_F(AssertionSwitchTest, PassingCheckRecordsNothing) {
  diag::ScopedAssertionsDisabled const off;
  EXPECT_TRUE(FL_DIAG_CHECK(1 + 1 == 2, "main/Operations", 91));
  EXPECT_TRUE(diag::recordedFailures().empty());
}

// Both entry points add to the same list in call order. Null texts are stored as empty strings,
// while the line number 7 is kept.
TEST_F(AssertionSwitchTest, CFormAndNullTextsAreRecordedInOrder) {
  diag::ScopedAssertionsDisabled const off;
  fl_diag_terminate("model", "main/Operations", 84, "T f()");
  diag::terminate(nullptr, nullptr, 7, nullptr);

  std::vector<diag::AssertionFailure> const failures = diag::recordedFailures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].expression, "model");
  EXPECT_EQ(failures[0].function, "T f()");
  EXPECT_EQ(failures[1].expression, "");
  EXPECT_EQ(failures[1].file, "");
  EXPECT_EQ(failures[1].line, 7);
}

// setAssertionsEnabled returns the previous setting. The first guard finds the switch off and
// leaves it off; the second finds it on and turns it on again. A guard that simply enabled
// assertions at its end would fail the first half.
TEST_F(AssertionSwitchTest, GuardRestoresThePreviousSetting) {
  EXPECT_TRUE(diag::setAssertionsEnabled(false));
  {
    diag::ScopedAssertionsDisabled const off;
    EXPECT_FALSE(diag::assertionsEnabled());
  }
  EXPECT_FALSE(diag::assertionsEnabled()); // was already off
  EXPECT_FALSE(diag::setAssertionsEnabled(true));
  {
    diag::ScopedAssertionsDisabled const off;
    EXPECT_FALSE(diag::assertionsEnabled());
  }
  EXPECT_TRUE(diag::assertionsEnabled());
}

using AssertionSwitchDeathTest = AssertionSwitchTest;

// EXPECT_EXIT runs the call in a child process, so the abort does not end the test run. The
// expected message is a regular expression, hence the escaped dots, parentheses and braces.
TEST_F(AssertionSwitchDeathTest, OnPrintsTheFailureAndAborts) {
  // With assertions off the call would record and return, and the child would not die of SIGABRT.
  ASSERT_TRUE(diag::assertionsEnabled());
  EXPECT_EXIT(fl_diag_terminate("itr != topLevelElements.end()", "main/Operations", 95,
                                "T {anonymous}::getSingleTopLevelElement()"),
              ::testing::KilledBySignal(SIGABRT),
              "Assertion failed: itr != topLevelElements\\.end\\(\\) "
              "\\(main/Operations:95, T \\{anonymous\\}::getSingleTopLevelElement\\(\\)\\)");
}

TEST_F(AssertionSwitchDeathTest, OnFailedCheckAborts) {
  ASSERT_TRUE(diag::assertionsEnabled());
  int const* model = nullptr;
  // The macro also aborts by way of the condition. The ".*" skips the compiler's own spelling in
  // front of TestBody.
  EXPECT_EXIT((void)FL_DIAG_CHECK(model != nullptr, "main/Operations", 84),
              ::testing::KilledBySignal(SIGABRT),
              "Assertion failed: model != nullptr \\(main/Operations:84, .*TestBody");
}

} // namespace
