// A diagram to edit through `modify`, with readers for what the edit operations build:
// chains of view lifelines and fragments, view twins, and the text of both models for
// before-and-after comparisons.
#pragma once

#include "support/DiagramFixture.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>

#include <foundation/core/except/IException.hpp>
#include <qf/zero/Listener.hpp>
#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sd::edit_test {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using Uuid = boost::uuids::uuid;
using core::Operations;

inline Uuid const nil = boost::uuids::nil_uuid();

/// Counts the change reports of the models it is registered on.
class CountingListener : public qf::zero::Listener {
public:
  void modelChanged(qf::zero::ReportData const&) override { ++reports; }
  int reports = 0;
};

class EditTest : public test::DiagramFixture {
public:
  // ---- readers -----------------------------------------------------------------------------
  using DiagramFixture::rootDiagram;
  using DiagramFixture::rootOperand;
  using DiagramFixture::syntaxModel;
  using DiagramFixture::viewModel;

  /// Both models as text: equal texts mean equal models.
  std::string texts() const { return dumpBoth(); }

  template <class T = qf::zero::ModelElement> T syntaxElement(Uuid const& uuid) const {
    return qf::zero::element_cast<T>(syntaxModel()->findElement(uuid, 1));
  }
  template <class T = qf::zero::ModelElement> T viewElement(Uuid const& uuid) const {
    return qf::zero::element_cast<T>(viewModel()->findElement(uuid, 1));
  }
  /// The view twin registered for a syntax element, or a null handle.
  view::ViewElement twinOf(Uuid const& syntaxUuid) const { return rootDiagram()->getViewElements().find(syntaxUuid); }
  /// The uuid of a syntax lifeline's view lifeline (the uuid the lifeline edits take).
  Uuid viewOf(Uuid const& syntaxUuid) const { return twinOf(syntaxUuid).getUuid(); }

protected:
  /// Runs `fn` in its own `modify` and hands back what it returns.
  template <class F> auto edit(F&& fn) {
    using R = decltype(fn(static_cast<Operations*>(nullptr)));
    if constexpr (std::is_void_v<R>) {
      diagram->modify([&](Operations* ops) { fn(ops); });
    } else {
      R result{};
      diagram->modify([&](Operations* ops) { result = fn(ops); });
      return result;
    }
  }

  /// Runs `fn` in `modify`, expects the message id and that both models are as they were,
  /// in their saved texts too.
  void expectError(std::function<void(Operations*)> const& fn, std::string const& catalog, std::string const& key,
                   std::vector<std::u16string> const& arguments) {
    std::string const before = texts();
    core::SerializedSequenceDiagram const saved = diagram->serialize();
    try {
      diagram->modify(fn);
      ADD_FAILURE() << "expected " << key;
    } catch (foundation::core::except::IException const& e) {
      EXPECT_EQ(e.catalog(), catalog);
      EXPECT_EQ(e.key(), key);
      EXPECT_EQ(e.arguments(), arguments);
    }
    EXPECT_EQ(texts(), before) << "a failing edit left changes behind";
    core::SerializedSequenceDiagram const after = diagram->serialize();
    EXPECT_EQ(after.getSyntax(), saved.getSyntax()) << "a failing edit changed the saved syntax text";
    EXPECT_EQ(after.getViews(), saved.getViews()) << "a failing edit changed the saved view text";
  }
  void expectCommandError(std::function<void(Operations*)> const& fn, std::string const& key,
                          std::vector<std::u16string> const& arguments = {}) {
    expectError(fn, "sequencediagram:Command", key, arguments);
  }
  void expectFrameworkError(std::function<void(Operations*)> const& fn, std::string const& key) {
    expectError(fn, "qf0:messages", key, {});
  }

  // ---- lifelines -------------------------------------------------------------------------
  /// Adds a lifeline whose backend id is its name; `parent` and `after` are syntax uuids
  /// (nil: top level, first in the chain). Returns the syntax uuid.
  Uuid addLifeline(std::u16string const& name, Uuid const& parent = nil, Uuid const& after = nil) {
    return edit([&](Operations* ops) {
      return ops->addLifeline(name, name, parent.is_nil() ? nil : viewOf(parent), after.is_nil() ? nil : viewOf(after));
    });
  }
  std::u16string nameOf(Uuid const& syntaxUuid) const {
    auto const named = syntaxElement<syntax::NamedElement>(syntaxUuid);
    return named ? named->getName() : u"?";
  }
  /// Names of the syntax lifelines along the chain that holds `syntaxUuid`'s view
  /// lifeline, from its head.
  std::vector<std::u16string> chainOf(Uuid const& syntaxUuid) const {
    view::Lifeline l = qf::zero::element_cast<view::Lifeline>(twinOf(syntaxUuid));
    std::size_t guard = viewModel()->size();
    while (l->hasPrevious() && guard-- > 0)
      l = l->getPrevious();
    std::vector<std::u16string> names;
    for (guard = viewModel()->size(); l && guard-- > 0; l = l->getNext())
      names.push_back(l->getSyntaxElement() ? nameOf(*l->getSyntaxElement()) : u"<none>");
    return names;
  }

  // ---- fragments ---------------------------------------------------------------------------
  /// Names of the fragments between an operand's head and tail, in chain order.
  std::vector<std::u16string> fragmentsOf(syntax::Operand const& operand) const {
    std::vector<std::u16string> names;
    std::size_t guard = syntaxModel()->size();
    for (syntax::Fragment f = operand->getHeadFragment()->getNext(); f && guard-- > 0; f = f->getNext())
      if (!f->isKindOf(syntax::OperandTailFragment::metaClass()))
        names.push_back(f->getName());
    return names;
  }
  std::vector<std::u16string> fragmentsOf(Uuid const& operand) const {
    return fragmentsOf(syntaxElement<syntax::Operand>(operand));
  }
  /// A message with ends named name + "s" and name + "e", between two lifelines (nil:
  /// gates), behind `anchor` (nil: first) in `operand` (nil: the root operand).
  Uuid addMessage(std::u16string const& name, Uuid const& from, Uuid const& to, Uuid const& anchor = nil,
                  Uuid const& operand = nil) {
    Uuid const target = operand.is_nil() ? rootOperand().getUuid() : operand;
    return edit([&](Operations* ops) {
      return ops->createMessage(name, name, name + u"s", name + u"s", from, name + u"e", name + u"e", to, anchor,
                                target);
    });
  }
  Uuid addFragment(std::u16string const& name, qf::zero::meta::Class const& kind, Uuid const& operand = nil,
                   Uuid const& anchor = nil) {
    Uuid const target = operand.is_nil() ? rootOperand().getUuid() : operand;
    return edit([&](Operations* ops) { return ops->createCompositeFragment(name, kind, anchor, target); });
  }
  Uuid addOperand(Uuid const& fragment, Uuid const& preceding = nil) {
    return edit([&](Operations* ops) { return ops->createOperand(preceding, fragment); });
  }
};

} // namespace sd::edit_test
