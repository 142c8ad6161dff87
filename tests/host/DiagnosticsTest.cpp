// Diagnostics: make, throw, report, discard, from a catch clause; the warning sink.
#include <vksv/Diagnostics.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using foundation::core::except::IException;
using resource_core::BaseMsgID;

/// Every test starts and ends with the recording sink and no recorded warnings.
class DiagnosticsTest : public ::testing::Test {
protected:
  // Runs before the body as well as after it, so a test does not depend on the sink that code
  // outside this fixture left behind.
  void SetUp() override { reset(); }
  // Several tests install lambdas that capture their locals by reference. Resetting here drops
  // such a sink after the body returns, before a later warning could call it with dangling
  // references.
  void TearDown() override { reset(); }

  // An empty sink selects the built-in recorder, as EmptySinkRestoresRecording checks. The
  // previous sink that setWarningSink returns is dropped here.
  static void reset() {
    vksv::setWarningSink({});
    vksv::clearRecordedWarnings();
  }

  // Keeps the recorded order, so a single vector comparison checks ids, order and count together.
  // Texts are left out.
  static std::vector<BaseMsgID> recordedIds() {
    std::vector<BaseMsgID> ids;
    for (vksvDiagnosticImpl const& w : vksv::recordedWarnings()) {
      ids.push_back(w.id);
    }
    return ids;
  }
};

// An id without arguments, shared by the tests that throw with neither text nor arguments.
BaseMsgID const invalidElement("sequencediagram:Command", "InvalidModelElement");

// The extra text is appended as it is: "made" and " thrown" give "made thrown", so the space has
// to come from the caller.
TEST_F(DiagnosticsTest, ThrowCarriesTheIdAndAppendsExtraText) {
  vksvDiagnostic d = vksvCreateDiagnostic(BaseMsgID("c", "k", {u"a"}), u"made");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->id, BaseMsgID("c", "k", {u"a"}));
  EXPECT_EQ(d->text, u"made");
  try {
    // The diagnostic is moved into the call, so d has to be inspected before this line.
    vksvThrowIExceptionFromDiagnostic(std::move(d), u" thrown");
    // Reached when the call returns normally; FAIL() then leaves the test body.
    FAIL() << "no exception";
  } catch (IException const& e) {
    EXPECT_EQ(e.msgId(), BaseMsgID("c", "k", {u"a"}));
    EXPECT_EQ(e.text(), u"made thrown");
  }
}

TEST_F(DiagnosticsTest, ThrowWithoutTextsAsTheEditOperationsDo) {
  try {
    vksvThrowIExceptionFromDiagnostic(vksvCreateDiagnostic(invalidElement));
    FAIL() << "no exception";
  } catch (IException const& e) {
    EXPECT_EQ(e.msgId(), invalidElement);
    EXPECT_TRUE(e.arguments().empty());
    EXPECT_TRUE(e.text().empty());
  }
}

// Null is accepted: a substitute id takes the place of the absent one, and the extra text becomes
// the whole text.
TEST_F(DiagnosticsTest, ThrowingANullDiagnosticStillThrowsAnId) {
  try {
    vksvThrowIExceptionFromDiagnostic(nullptr, u"x");
    FAIL() << "no exception";
  } catch (IException const& e) {
    EXPECT_EQ(e.msgId(), BaseMsgID("host:diagnostics", "NoDiagnostic"));
    EXPECT_EQ(e.text(), u"x");
  }
}

// Four calls leave two records: the discarded diagnostic leaves no trace, and reporting null adds
// nothing.
TEST_F(DiagnosticsTest, ReportedWarningsAreRecordedOldestFirstAndDiscardedOnesNot) {
  vksvReportAsWarning(vksvCreateDiagnostic(BaseMsgID("c", "first")));
  vksvDiscardDiagnostic(vksvCreateDiagnostic(BaseMsgID("c", "discarded")));
  vksvReportAsWarning(nullptr);
  vksvReportAsWarning(vksvCreateDiagnostic(BaseMsgID("c", "second"), u"text"));

  std::vector<vksvDiagnosticImpl> const warnings = vksv::recordedWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].id, BaseMsgID("c", "first"));
  EXPECT_EQ(warnings[1].id, BaseMsgID("c", "second"));
  EXPECT_EQ(warnings[1].text, u"text");

  vksv::clearRecordedWarnings();
  EXPECT_TRUE(vksv::recordedWarnings().empty());
}

// One row of the table below. raise is called inside the try block, so the exception is being
// handled when the diagnostic is built; name labels the failure messages.
struct CatchCase {
  char const* name;
  std::function<void()> raise;
  BaseMsgID expected;
  std::u16string expectedText;
};

TEST_F(DiagnosticsTest, DiagnosticFromCatchClause) {
  // An IException passes its id and text through. Anything else gets the UnexpectedException id
  // with what() converted from UTF-8 as its one argument, and an empty text. Bytes that don't
  // decode are dropped singly: in C3 'o' 'k' the lead byte goes and "ok" stays. The thrown int has
  // no what(), which gives one empty argument, not an empty list. Literals such as "a\xFF" "b" are
  // split because the hex escape would otherwise take in the b.
  CatchCase const cases[] = {
      {"iexception_keeps_id_and_text",
       [] { throw IException(BaseMsgID("qf0:messages", "InvalidValue", {u"v"}), u"t"); },
       BaseMsgID("qf0:messages", "InvalidValue", {u"v"}), u"t"},
      {"runtime_error_becomes_unexpected",
       [] { throw std::runtime_error("invalid uuid string"); },
       BaseMsgID("host:diagnostics", "UnexpectedException", {u"invalid uuid string"}), u""},
      {"utf8_what_is_converted",
       [] { throw std::runtime_error("caf\xC3\xA9 \xF0\x9F\x98\x80"); },
       BaseMsgID("host:diagnostics", "UnexpectedException", {u"caf\u00e9 \U0001F600"}), u""},
      {"invalid_utf8_in_what_is_dropped", [] { throw std::logic_error("a\xFF" "b"); },
       BaseMsgID("host:diagnostics", "UnexpectedException", {u"ab"}), u""},
      {"broken_sequence_keeps_what_follows", [] { throw std::runtime_error("\xC3" "ok"); },
       BaseMsgID("host:diagnostics", "UnexpectedException", {u"ok"}), u""},
      {"bad_alloc", [] { throw std::bad_alloc(); },
       BaseMsgID("host:diagnostics", "UnexpectedException", {u"std::bad_alloc"}), u""},
      {"not_a_std_exception", [] { throw 42; },
       BaseMsgID("host:diagnostics", "UnexpectedException", {u""}), u""},
  };
  for (CatchCase const& c : cases) {
    // Declared outside the try block so that the result outlives the handler.
    vksvDiagnostic d;
    try {
      c.raise();
    } catch (...) {
      // Has to run inside the handler, because the exception stops being the current one when the
      // handler exits.
      d = vksvCreateDiagnosticFromCatchClause();
    }
    // Stops before the null dereferences that would follow.
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(d->id, c.expected) << c.name << ": " << d->id.toString();
    EXPECT_EQ(d->text, c.expectedText) << c.name;
  }
}

// With no exception being handled, the result equals that of the thrown int above: a non-null
// diagnostic with one empty argument.
TEST_F(DiagnosticsTest, DiagnosticOutsideACatchClauseIsUnexpectedWithEmptyArgument) {
  vksvDiagnostic const d = vksvCreateDiagnosticFromCatchClause();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->id, BaseMsgID("host:diagnostics", "UnexpectedException", {u""}));
}

// Takes an id through the full circle: diagnostic, exception, diagnostic again, recorded warning.
TEST_F(DiagnosticsTest, ExceptionCaughtAndReportedReachesTheSink) {
  try {
    vksvThrowIExceptionFromDiagnostic(vksvCreateDiagnostic(invalidElement));
  } catch (...) {
    vksvReportAsWarning(vksvCreateDiagnosticFromCatchClause());
  }
  EXPECT_EQ(recordedIds(), std::vector<BaseMsgID>{invalidElement});
}

TEST_F(DiagnosticsTest, ReplacedSinkReceivesWarningsInsteadOfTheRecorder) {
  std::vector<BaseMsgID> received;
  // setWarningSink returns the sink it replaces, so the caller can put it back later.
  vksv::WarningSink const recorder =
      vksv::setWarningSink([&received](vksvDiagnosticImpl const& w) { received.push_back(w.id); });
  // The default recorder comes back as a callable sink, not as an empty one.
  ASSERT_TRUE(recorder);

  vksvReportAsWarning(vksvCreateDiagnostic(BaseMsgID("c", "mine")));
  EXPECT_EQ(received, std::vector<BaseMsgID>{BaseMsgID("c", "mine")});
  EXPECT_TRUE(vksv::recordedWarnings().empty());

  // The sink returned by the first replacement is the recorder: putting it back records.
  vksv::WarningSink const mine = vksv::setWarningSink(recorder);
  ASSERT_TRUE(mine);
  vksvReportAsWarning(vksvCreateDiagnostic(BaseMsgID("c", "recorded")));
  EXPECT_EQ(recordedIds(), std::vector<BaseMsgID>{BaseMsgID("c", "recorded")});
  // Still one entry: the "recorded" warning went to the recorder and not to the lambda.
  EXPECT_EQ(received.size(), 1u);

  // The previous sink handed back is the replacement itself.
  mine(vksvDiagnosticImpl{BaseMsgID("c", "direct"), u""});
  EXPECT_EQ(received.size(), 2u);
}

// The counter stays at 0 because the empty sink replaced it before the report.
TEST_F(DiagnosticsTest, EmptySinkRestoresRecording) {
  int calls = 0;
  vksv::setWarningSink([&calls](vksvDiagnosticImpl const&) { ++calls; });
  vksv::setWarningSink({});
  vksvReportAsWarning(vksvCreateDiagnostic(BaseMsgID("c", "k")));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(recordedIds(), std::vector<BaseMsgID>{BaseMsgID("c", "k")});
}

// The exception from the sink is stopped inside vksvReportAsWarning, so code that reports a
// warning needs no handler for it.
TEST_F(DiagnosticsTest, ThrowingSinkDoesNotTurnAWarningIntoAnException) {
  vksv::setWarningSink([](vksvDiagnosticImpl const&) { throw std::runtime_error("sink"); });
  EXPECT_NO_THROW(vksvReportAsWarning(vksvCreateDiagnostic(BaseMsgID("c", "k"))));
}

TEST_F(DiagnosticsTest, SinkMayReportAgainWhileItIsCalled) {
  // A sink that reports a further warning to the recorder must not deadlock.
  vksv::WarningSink recorder;
  // Captured by reference because recorder is assigned only when setWarningSink returns, after the
  // lambda has been built.
  recorder = vksv::setWarningSink([&recorder](vksvDiagnosticImpl const& w) {
    // Putting the recorder back first ends the relay. Otherwise the nested report would call this
    // same lambda again without end.
    vksv::setWarningSink(recorder);
    vksvReportAsWarning(vksvCreateDiagnostic(w.id));
  });
  vksvReportAsWarning(vksvCreateDiagnostic(BaseMsgID("c", "relayed")));
  // One entry, not two: the outer report went to the lambda, and the nested one reached the
  // recorder.
  EXPECT_EQ(recordedIds(), std::vector<BaseMsgID>{BaseMsgID("c", "relayed")});
}

} // namespace
