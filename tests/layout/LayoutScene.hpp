// One diagram built through the edit operations, with the helpers the layout tests share:
// named elements, reading a view twin's figures, and the layout values changed through
// the class-object system for the length of a test.
#pragma once

#include <ostream> // before the recording backend, which prints with it

#include "support/RecordingBackend.hpp"

#include <sd/core/ModuleEntryPoints.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <qf/zero/Meta.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>
#include <zorb/Host.hpp>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sd::test {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using boost::uuids::uuid;

inline constexpr char const* kLayoutConfigClass = "sequencediagram.internal.core.kernel.LayoutConfig";

/// The ends and the message that `LayoutScene::message` made.
struct MessageIds {
  uuid message;
  uuid start;
  uuid end;
};

class LayoutScene {
public:
  LayoutScene() : diagram(u"layout", u"backend://root", &backend) {}

  sd::core::SequenceDiagram& document() { return diagram; }
  qf::zero::Model viewModel() const { return sd::core::TestSequenceDiagramModelGetter::getViewModel(diagram); }
  qf::zero::Model syntaxModel() const { return sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(diagram); }
  view::Diagram rootDiagram() const {
    return qf::zero::element_cast<view::Diagram>(viewModel()->getTopLevelElements().at(0));
  }
  syntax::RootCompositeFragment rootFragment() const { return diagram.getInteraction()->getRootFragment(); }
  uuid rootOperand() const { return rootFragment()->getOperands()[0].getUuid(); }

  void edit(std::function<void(sd::core::Operations&)> const& fn) {
    diagram.modify([&fn](sd::core::Operations* operations) { fn(*operations); });
  }
  void layOut() {
    edit([](sd::core::Operations& operations) { operations.forceFullLayout(); });
  }

  /// The uuid registered under `name`.
  uuid const& operator[](std::string const& name) const { return names.at(name); }
  void name(std::string const& label, uuid const& id) { names[label] = id; }

  /// The view twin's uuid of a syntax element (nil for nil).
  uuid viewOf(uuid const& syntaxElement) const {
    return rootDiagram()->getViewElements().find(syntaxElement).getUuid();
  }

  // ---- building through the edit operations ---------------------------------------------
  /// A lifeline under `parent` (a syntax lifeline, nil: top level), after `after` (nil: first).
  uuid lifeline(sd::core::Operations& operations, std::string const& label, uuid const& parent = {},
                uuid const& after = {}) {
    std::u16string const text(label.begin(), label.end());
    uuid const id = operations.addLifeline(text, u"backend:" + text, viewOf(parent), viewOf(after));
    name(label, id);
    return id;
  }

  /// A message from `from` to `to` (syntax lifelines, nil: a gate) right after `anchor`
  /// (nil: the operand's head) in `operand`; names it `label`, its ends `label.s`, `label.e`.
  MessageIds message(sd::core::Operations& operations, std::string const& label, uuid const& from, uuid const& to,
                     uuid const& anchor, uuid const& operand) {
    std::u16string const text(label.begin(), label.end());
    MessageIds ids;
    ids.message = operations.createMessage(text, u"m:" + text, text + u".s", u"s:" + text, from, text + u".e",
                                           u"e:" + text, to, anchor, operand);
    syntax::Message const message =
        qf::zero::element_cast<syntax::Message>(syntaxModel()->findElement(ids.message, 1));
    ids.start = message->getStart().getUuid();
    ids.end = message->getEnd().getUuid();
    name(label, ids.message);
    name(label + ".s", ids.start);
    name(label + ".e", ids.end);
    return ids;
  }

  /// A composite fragment of `kind` right after `anchor` in `operand`, with `operands`
  /// operands named `label.0`, `label.1`, ...
  uuid fragment(sd::core::Operations& operations, std::string const& label, qf::zero::meta::Class const& kind,
                uuid const& anchor, uuid const& operand, int operands = 1) {
    std::u16string const text(label.begin(), label.end());
    uuid const id = operations.createCompositeFragment(text, kind, anchor, operand);
    name(label, id);
    uuid preceding{};
    for (int i = 0; i < operands; ++i) {
      preceding = operations.createOperand(preceding, id);
      name(label + "." + std::to_string(i), preceding);
    }
    return id;
  }

  /// Gives the root fragment and its operand view twins ("root", "rootOp"), which a diagram
  /// does not make for them, so that their figures can be read.
  void showRoot(sd::core::Operations& operations) {
    for (uuid const& id : {rootFragment().getUuid(), rootOperand()}) {
      view::ViewElement const twin = view::ViewElement::create(operations.getViewModel());
      twin->setSyntaxElement(id);
      operations.getRootDiagram()->getViewElementsMutable().insert(twin);
    }
    name("root", rootFragment().getUuid());
    name("rootOp", rootOperand());
  }

  /// The root's twins and lifelines A then B: with the defaults, stems at x 110 and 240.
  void twoLifelines(sd::core::Operations& operations) {
    showRoot(operations);
    lifeline(operations, "B", {}, lifeline(operations, "A"));
  }

  // ---- reading ----------------------------------------------------------------------------
  view::ViewElement twin(std::string const& label) const {
    return rootDiagram()->getViewElements().find(names.at(label));
  }
  view::Lifeline viewLifeline(std::string const& label) const {
    return qf::zero::element_cast<view::Lifeline>(twin(label));
  }
  boost::optional<view::Position> position(std::string const& label) const { return twin(label)->getPosition(); }
  boost::optional<view::Size> size(std::string const& label) const { return twin(label)->getSize(); }
  boost::optional<double> zOrder(std::string const& label) const { return twin(label)->getZOrder(); }
  std::vector<std::u16string> styles(std::string const& label) const {
    qf::zero::StringSet const& set = twin(label)->getStyles();
    return std::vector<std::u16string>(set.begin(), set.end());
  }

private:
  RecordingBackend backend;
  sd::core::SequenceDiagram diagram;
  std::map<std::string, uuid> names;
};

/// The layout values as the host sees them, each put back as it was when the scope ends.
class LayoutConfigScope {
public:
  static std::vector<std::string> const& propertyNames() {
    static std::vector<std::string> const names = {
        "LifelineStartX",        "LifelineStartY",
        "LifelineWidth",         "LifelineParentEmptySpaceWidth",
        "LifelineHeight",        "LifelineSpacingX",
        "LifelineSpacingY",      "FragmentInitialStartY",
        "FragmentSpacingY",      "NonCrossingSelfMessageSpacingY",
        "FragmentXPosNoLifelines", "FragmentWidthNoLifelines",
        "FragmentLifelineXSpacing", "ChildFragmentXSpacing",
        "EmptyFragmentOrOperandHeight", "OperandStartSpacingY",
        "CompositeFragmentHeaderYSpacing"};
    return names;
  }

  /// Registers and sets the package up and binds the instance, as a host does.
  static void bindInstance() {
    QJInitialize_sequencediagram_core_kernel();
    zorb::host::setUpPackage("sequencediagram.internal.core.kernel");
    int outputCount = 0;
    zorb::host::callStaticMethod(kLayoutConfigClass, "getInstance", outputCount);
  }

  LayoutConfigScope() {
    bindInstance();
    for (std::string const& name : propertyNames())
      saved.emplace_back(name, get(name));
  }
  ~LayoutConfigScope() {
    for (auto const& [name, value] : saved)
      zorb::host::setProperty(kLayoutConfigClass, name, value);
  }
  LayoutConfigScope(LayoutConfigScope const&) = delete;
  LayoutConfigScope& operator=(LayoutConfigScope const&) = delete;

  static double get(std::string const& name) { return zorb::host::getProperty(kLayoutConfigClass, name); }
  void set(std::string const& name, double value) { zorb::host::setProperty(kLayoutConfigClass, name, value); }
  void setAll(double value) {
    for (std::string const& name : propertyNames())
      set(name, value);
  }

private:
  std::vector<std::pair<std::string, double>> saved;
};

} // namespace sd::test
