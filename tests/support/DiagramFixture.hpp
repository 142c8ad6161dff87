// A fixture with one new diagram over a recording backend, and small helpers to read and
// build model content through the public API.
#pragma once

#include "support/ModelDump.hpp"
#include "support/RecordingBackend.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <foundation/core/except/IException.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace sd::test {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

inline constexpr char16_t const* kBackendRootUri = u"backend://root";

/// The message key of what `fn` throws, or "" when it throws no IException (other
/// exceptions fail the test).
inline std::string thrownKey(std::function<void()> const& fn, std::string* catalog = nullptr) {
  try {
    fn();
  } catch (foundation::core::except::IException const& e) {
    if (catalog)
      *catalog = e.catalog();
    return e.key();
  }
  return "";
}

class DiagramFixture : public ::testing::Test {
protected:
  RecordingBackend backend;
  std::unique_ptr<sd::core::SequenceDiagram> diagram =
      std::make_unique<sd::core::SequenceDiagram>(u"diagram", kBackendRootUri, &backend);

  qf::zero::Model syntaxModel() const { return sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*diagram); }
  qf::zero::Model viewModel() const { return sd::core::TestSequenceDiagramModelGetter::getViewModel(*diagram); }
  std::string dumpBoth() const { return dumpModel(syntaxModel()) + dumpModel(viewModel()); }

  syntax::Interaction interaction() const { return diagram->getInteraction(); }
  view::Diagram rootDiagram() const {
    return qf::zero::element_cast<view::Diagram>(viewModel()->getTopLevelElements().at(0));
  }
  syntax::Operand rootOperand() const { return interaction()->getRootFragment()->getOperands()[0]; }
  std::uint64_t changeLevel() const { return interaction()->getChangeLevel(); }

  /// Runs `fn` inside the diagram's edit bracket.
  void edit(std::function<void(sd::core::Operations&)> const& fn) {
    diagram->modify([&fn](sd::core::Operations* operations) { fn(*operations); });
  }

  /// A syntax lifeline with one backend element (when `backendId` is not empty) and its
  /// view twin, built straight on the metamodel inside the caller's bracket.
  syntax::Lifeline makeLifeline(sd::core::Operations const& operations, std::u16string const& name,
                                std::u16string const& backendId = {}) {
    syntax::Lifeline lifeline = syntax::Lifeline::create(operations.getSyntaxModel());
    lifeline->setName(name);
    if (!backendId.empty()) {
      syntax::BackendElement backendElement = syntax::BackendElement::create(operations.getSyntaxModel());
      backendElement->setElementID(backendId);
      lifeline->getBackendElementsMutable().insert(backendElement);
    }
    operations.getInteraction()->getOwnedLifelinesMutable().insert(lifeline);
    view::Lifeline twin = view::Lifeline::create(operations.getViewModel());
    twin->setSyntaxElement(lifeline.getUuid());
    operations.getRootDiagram()->getViewElementsMutable().insert(twin);
    return lifeline;
  }
};

} // namespace sd::test
