// A diagram to delete from and restore into, with builders that go through the edit
// operations, readers of chains and collections, and a canonical XML text of both models
// for before-and-after comparisons.
#pragma once

#include "edit/EditFixture.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/RestoreDeletedElementsInfo.hpp>
#include <sd/core/RestoredElementsInfo.hpp>

#include <fl/i18n/Utf.hpp>
#include <foundation/core/except/IException.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/io/Serialization.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace sd::deleterestore_test {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using edit_test::nil;
using edit_test::Uuid;
using UuidSet = std::set<Uuid>;
using core::Operations;
using core::RestoredElementsInfo;
using core::RestoreDeletedElementsInfo;

namespace detail {

/// Sorts, below every node, the children that an unordered containment holds (by their
/// uuid), and drops the change levels, which every edit raises.
inline void canonicalise(pugi::xml_node node) {
  node.remove_attribute("changeLevel");
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    canonicalise(child);
  qf::zero::meta::Class const *cls = qf::zero::meta::Class::find(node.attribute("class").value());
  if (!cls)
    return;
  std::set<std::string> tags;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    qf::zero::meta::Property const *property = cls->findProperty(child.name());
    if (property && property->isContainment() && property->isMany() && !property->isOrdered())
      tags.insert(child.name());
  }
  for (std::string const &tag : tags) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = node.child(tag.c_str()); child; child = child.next_sibling(tag.c_str()))
      children.push_back(child);
    std::sort(children.begin(), children.end(), [](pugi::xml_node a, pugi::xml_node b) {
      return std::string(a.attribute("id").value()) < std::string(b.attribute("id").value());
    });
    for (pugi::xml_node child : children)
      node.append_move(child);
  }
}

} // namespace detail

/// The framework's XML text of a model, with the members of unordered collections sorted
/// and the change levels left out: equal texts mean equal models.
inline std::string canonicalXml(qf::zero::Model const &model) {
  std::u16string text;
  qf::zero::io::XmlSerializer().serialize(model, qf::zero::io::SerializationOutput::forUTF16String(text));
  pugi::xml_document document;
  std::string const utf8 = fl::i18n::to_utf8(text);
  EXPECT_TRUE(document.load_buffer(utf8.data(), utf8.size()));
  detail::canonicalise(document.document_element());
  std::ostringstream out;
  document.save(out, "", pugi::format_raw);
  return out.str();
}

/// The uuids of every valid element that a model holds, backend elements left out (they come
/// back inside the element they belong to and are not reported on their own).
inline UuidSet uuidsOf(qf::zero::Model const &model) {
  UuidSet uuids;
  for (qf::zero::meta::Class const *cls : qf::zero::ModelElement::metaClass().getSubclassesAndSelf()) {
    if (cls->isKindOf(syntax::BackendElement::metaClass()))
      continue;
    for (qf::zero::ModelElementImpl *element : model->extent(*cls))
      uuids.insert(element->getUuid());
  }
  return uuids;
}

inline UuidSet without(UuidSet const &all, UuidSet const &some) {
  UuidSet rest;
  std::set_difference(all.begin(), all.end(), some.begin(), some.end(), std::inserter(rest, rest.end()));
  return rest;
}

/// The edit fixture's diagram and builders, with delete, restore and readers of what they
/// touch.
class DeleteRestoreTest : public edit_test::EditTest {
public:
  using DiagramFixture::interaction;

  /// Both models as canonical XML.
  std::string xml() const { return canonicalXml(syntaxModel()) + canonicalXml(viewModel()); }

  Uuid startOf(Uuid const &message) const {
    return syntaxElement<syntax::Message>(message)->getStart().getUuid();
  }
  Uuid endOf(Uuid const &message) const {
    return syntaxElement<syntax::Message>(message)->getEnd().getUuid();
  }
  Uuid definitionOf(Uuid const &message) const {
    return syntaxElement<syntax::Message>(message)->getDefinition().getUuid();
  }
  Uuid headOf(Uuid const &operand) const {
    return syntaxElement<syntax::Operand>(operand)->getHeadFragment().getUuid();
  }
  Uuid tailOf(Uuid const &operand) const {
    return syntaxElement<syntax::Operand>(operand)->getTailFragment().getUuid();
  }
  Uuid infoOf(Uuid const &operand) const {
    return syntaxElement<syntax::Operand>(operand)->getOperandInfo().getUuid();
  }
  std::vector<Uuid> operandsOf(Uuid const &fragmentUuid) const {
    std::vector<Uuid> uuids;
    for (syntax::Operand const &operand :
         syntaxElement<syntax::CompositeFragment>(fragmentUuid)->getOperands())
      uuids.push_back(operand.getUuid());
    return uuids;
  }

protected:
  RestoreDeletedElementsInfo remove(UuidSet const &syntaxUuids, UuidSet const &viewUuids = {}) {
    RestoreDeletedElementsInfo info;
    diagram->modify([&](Operations *ops) { info = ops->deleteElements(syntaxUuids, viewUuids); });
    return info;
  }
  RestoredElementsInfo restore(RestoreDeletedElementsInfo const &info) {
    RestoredElementsInfo restored;
    diagram->modify([&](Operations *ops) { restored = ops->restoreDeletedElements(info); });
    return restored;
  }

  /// "catalog key" of what `fn` raises inside `modify` (a bare " " when it raises nothing),
  /// after checking that the refused edit left both models as they were. The framework's
  /// refusals of a text carry arguments that name the element it stopped at; they are not
  /// compared.
  std::string refusalOf(std::function<void(Operations *)> const &fn) {
    std::string const before = texts();
    std::string catalog;
    std::string const key = test::thrownKey([&] { diagram->modify(fn); }, &catalog);
    EXPECT_EQ(texts(), before) << "a refused edit left changes behind";
    return catalog + " " + key;
  }
};

/// A diagram with something of every kind that can be deleted:
///
///   lifelines   A (children A1 (child A1x), A2), B, C      chain A B C; A1 A2
///   root        m1 A->B, alt, m5 B->C, opt
///   alt         op1: m2 A1->C, loop (lop: m3 A1x->B)
///               op2: m4 gate->A2
///               op3: empty
///   opt         oop: m6 C->gate
struct Scene {
  Uuid a, a1, a1x, a2, b, c;
  Uuid m1, m2, m3, m4, m5, m6;
  Uuid alt, op1, op2, op3, loop, lop, opt, oop;
};

class SceneTest : public DeleteRestoreTest {
protected:
  void SetUp() override {
    s.a = addLifeline(u"A");
    s.b = addLifeline(u"B", nil, s.a);
    s.c = addLifeline(u"C", nil, s.b);
    s.a1 = addLifeline(u"A1", s.a);
    s.a2 = addLifeline(u"A2", s.a, s.a1);
    s.a1x = addLifeline(u"A1x", s.a1);

    s.m1 = addMessage(u"m1", s.a, s.b);
    s.alt = addFragment(u"alt", syntax::AltCompositeFragment::metaClass(), nil, endOf(s.m1));
    s.op1 = addOperand(s.alt);
    s.op2 = addOperand(s.alt, s.op1);
    s.op3 = addOperand(s.alt, s.op2);
    s.m5 = addMessage(u"m5", s.b, s.c, s.alt);
    s.opt = addFragment(u"opt", syntax::OptCompositeFragment::metaClass(), nil, endOf(s.m5));
    s.oop = addOperand(s.opt);

    s.m2 = addMessage(u"m2", s.a1, s.c, nil, s.op1);
    s.loop = addFragment(u"loop", syntax::LoopCompositeFragment::metaClass(), s.op1, endOf(s.m2));
    s.lop = addOperand(s.loop);
    s.m3 = addMessage(u"m3", s.a1x, s.b, nil, s.lop);
    s.m4 = addMessage(u"m4", nil, s.a2, nil, s.op2);
    s.m6 = addMessage(u"m6", s.c, nil, nil, s.oop);
  }

  Scene s;
};

} // namespace sd::deleterestore_test
