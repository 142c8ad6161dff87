// Deletions that are refused, and refused before anything changes: the kinds that may never
// go, elements that could not be put back, and uuids that name nothing of their model.
#include "DeleteRestoreFixture.hpp"

#include <sd/core/Getter.hpp>
#include <sd/core/SequenceDiagram.hpp>

#include <boost/uuid/random_generator.hpp>

namespace sd::deleterestore_test {
namespace {

/// The scene, plus elements that no edit operation makes: a timing constraint in op3's
/// chain and a message in op3 whose start is an actual gate.
class RefusalTest : public SceneTest {
public:
  // The readers are public because the picks are free lambdas that get the fixture by reference
  // and can't reach its protected members.
  Uuid timing() const { return timingConstraint; }
  Uuid gate() const { return actualGate; }
  Uuid gateMessage() const { return actualGateMessage; }
  Uuid backendElement() const { return lifelineBackendElement; }
  Uuid viewDiagram() const { return rootDiagram().getUuid(); }

protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Works on the syntax model directly, as the builders can't make these elements. The fragments
    // are linked in op3 as head, timing, gate, end.
    edit([this](Operations *ops) {
      qf::zero::Model const model = ops->getSyntaxModel();
      // op3 is the operand that the scene leaves empty, so no existing message is disturbed, and
      // the scene's other operands remain deletable.
      auto const operand = syntaxElement<syntax::Operand>(s.op3);
      auto const timing = syntax::TimingConstraint::create(model);
      timing->setName(u"timing");
      operand->getHeadFragment()->setNext(timing);
      timingConstraint = timing.getUuid();

      auto const gate = syntax::ActualGate::create(model);
      auto const end = syntax::FormalGate::create(model);
      auto const message = syntax::Message::create(model);
      message->setName(u"actual");
      message->setStart(gate);
      message->setEnd(end);
      timing->setNext(gate);
      gate->setNext(end);
      // Linking the two ends into the chain doesn't make the operand hold the message; that takes
      // this separate insertion.
      operand->getMessagesMutable().insert(message);
      actualGate = gate.getUuid();
      actualGateMessage = message.getUuid();

      // Relies on addLifeline having given B at least one backend element.
      auto const backendElement = syntaxElement<syntax::Lifeline>(s.b)->getBackendElements()[0];
      lifelineBackendElement = backendElement.getUuid();
    });
  }

  Uuid timingConstraint, actualGate, actualGateMessage, lifelineBackendElement;
};

using Pick = std::function<UuidSet(Scene const &, RefusalTest const &)>;

// One refused request and the message key it must raise. As in the other suites, a pick left as {}
// names nothing.
struct RefusalCase {
  char const *name;
  Pick syntax;
  Pick view;
  char const *key;
};

class RefusedDeletionTest : public RefusalTest, public ::testing::WithParamInterface<RefusalCase> {};

// The uuids are picked before the edit starts, so the deletion is the only thing that can raise
// the expected key inside it.
TEST_P(RefusedDeletionTest, RaisesTheKeyAndLeavesBothModelsUnchanged) {
  RefusalCase const &c = GetParam();
  UuidSet const syntaxUuids = c.syntax ? c.syntax(s, *this) : UuidSet();
  UuidSet const viewUuids = c.view ? c.view(s, *this) : UuidSet();
  expectCommandError([&](Operations *ops) { ops->deleteElements(syntaxUuids, viewUuids); }, c.key);
}

// Raised for an element that exists but can't be deleted, whether it is named itself or reached
// through something named, as with op3 and its timing constraint.
constexpr char const *kUnsupported = "DeleteUnsupportedElement";
// Raised when a uuid isn't found in the model whose set it stands in, and for a view element whose
// syntax element doesn't exist.
constexpr char const *kInvalid = "InvalidModelElement";

// The root operand can't go, and neither can its info, head or tail. For an ordinary operand,
// naming one of these parts deletes the whole operand.
Uuid rootOperandOf(DeleteRestoreTest const &f) { return f.rootOperand().getUuid(); }

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. The cases with a bad uuid expect kInvalid even when a refused kind is
// named too, which fixes the order of the checks: all uuids are resolved before the kinds are
// judged.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedDeletionTest,
    ::testing::Values(
        RefusalCase{"interaction",
                    [](Scene const &, auto &f) { return UuidSet{f.interaction().getUuid()}; },
                    {},
                    kUnsupported},
        RefusalCase{
            "root_fragment",
            [](Scene const &, auto &f) { return UuidSet{f.interaction()->getRootFragment().getUuid()}; },
            {},
            kUnsupported},
        RefusalCase{"root_operand",
                    [](Scene const &, auto &f) { return UuidSet{rootOperandOf(f)}; },
                    {},
                    kUnsupported},
        RefusalCase{"root_operand_info",
                    [](Scene const &, auto &f) { return UuidSet{f.infoOf(rootOperandOf(f))}; },
                    {},
                    kUnsupported},
        RefusalCase{"root_head_fragment",
                    [](Scene const &, auto &f) { return UuidSet{f.headOf(rootOperandOf(f))}; },
                    {},
                    kUnsupported},
        RefusalCase{"root_tail_fragment",
                    [](Scene const &, auto &f) { return UuidSet{f.tailOf(rootOperandOf(f))}; },
                    {},
                    kUnsupported},
        RefusalCase{"view_diagram",
                    {},
                    [](Scene const &, auto &f) { return UuidSet{f.viewDiagram()}; },
                    kUnsupported},
        RefusalCase{"root_operand_along_with_deletable_elements",
                    [](Scene const &s, auto &f) {
                      // B and alt could be deleted on their own, and so could C through its view
                      // twin. One root operand among them refuses the whole request, and nothing
                      // is deleted in part.
                      return UuidSet{s.b, s.alt, rootOperandOf(f)};
                    },
                    [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.c)}; }, kUnsupported},
        RefusalCase{"timing_constraint",
                    [](Scene const &, auto &f) { return UuidSet{f.timing()}; },
                    {},
                    kUnsupported},
        RefusalCase{"operand_holding_a_timing_constraint",
                    [](Scene const &s, auto &) { return UuidSet{s.op3}; },
                    {},
                    kUnsupported},
        RefusalCase{
            "actual_gate", [](Scene const &, auto &f) { return UuidSet{f.gate()}; }, {}, kUnsupported},
        RefusalCase{"message_with_an_actual_gate_end",
                    [](Scene const &, auto &f) { return UuidSet{f.gateMessage()}; },
                    {},
                    kUnsupported},
        RefusalCase{"backend_element_whose_lifeline_stays",
                    [](Scene const &, auto &f) { return UuidSet{f.backendElement()}; },
                    {},
                    kUnsupported},
        RefusalCase{"unknown_syntax_uuid",
                    [](Scene const &, auto &) { return UuidSet{boost::uuids::random_generator()()}; },
                    {},
                    kInvalid},
        RefusalCase{"unknown_view_uuid",
                    {},
                    [](Scene const &, auto &) { return UuidSet{boost::uuids::random_generator()()}; },
                    kInvalid},
        RefusalCase{"view_uuid_in_the_syntax_set",
                    [](Scene const &s, auto &f) { return UuidSet{s.a, f.viewOf(s.b)}; },
                    {},
                    kInvalid},
        RefusalCase{"syntax_uuid_in_the_view_set",
                    {},
                    [](Scene const &s, auto &f) { return UuidSet{f.viewOf(s.a), s.b}; },
                    kInvalid},
        RefusalCase{"a_refused_kind_and_a_bad_uuid_find_the_bad_uuid_first",
                    [](Scene const &, auto &f) { return UuidSet{f.interaction().getUuid()}; },
                    [](Scene const &s, auto &) { return UuidSet{s.a}; }, kInvalid}),
    [](auto const &p) { return std::string(p.param.name); });

// The view uuid does resolve here, unlike in the unknown_view_uuid case; what fails is the step
// from the view element to its syntax element.
TEST_F(RefusalTest, AViewElementWhoseSyntaxElementIsGoneIsRefused) {
  Uuid const stray = edit([](Operations *ops) {
    auto const element = view::ViewElement::create(ops->getViewModel());
    // A random uuid stands for a syntax element that is gone, since no element of the model
    // carries it.
    element->setSyntaxElement(boost::uuids::random_generator()());
    return element.getUuid();
  });
  // B is a valid request by itself and must still be there after the refusal.
  expectCommandError([&](Operations *ops) { ops->deleteElements({s.b}, {stray}); }, kInvalid);
}

// Counterpart of the case backend_element_whose_lifeline_stays: the same uuid is refused alone but
// accepted when its lifeline is deleted in the same request.
TEST_F(RefusalTest, ABackendElementGoesWithItsLifeline) {
  std::string const before = xml();
  RestoreDeletedElementsInfo const info = remove({s.b, lifelineBackendElement});
  EXPECT_FALSE(syntaxElement(lifelineBackendElement));
  restore(info);
  // Reads the id through the getter as well, so the restored lifeline must answer queries and not
  // just look right in the XML.
  EXPECT_EQ(diagram->syntaxGetter().get<core::Getter::NamedElementBackendID>(s.b), u"B");
  EXPECT_EQ(xml(), before);
}

} // namespace
} // namespace sd::deleterestore_test
