// What the text-form fuzz targets share: the input as UTF-16, a small base model with
// fixed uuids that texts may refer to, and the checks that end the run on a fault.
#pragma once

#include <foundation/core/except/IException.hpp>
#include <qf/zero/Collections.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/locale/utf.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzzio {

using namespace qf::zero;
namespace syn = sequencediagram::lang::syntax;
namespace vw = sequencediagram::lang::view;

/// How an input is read: a first byte 0xFF or 0xFD means the rest is raw UTF-16
/// (little-endian code units, so any unit sequence can be tried); otherwise the input is
/// UTF-8 with every byte that starts no well-formed sequence dropped (0xFE first: the same,
/// after that byte). 0xFD and 0xFE also switch the option of the target (evolve, remap).
struct Input {
  std::u16string text;
  bool option = false;
};

inline Input decode(std::uint8_t const* data, std::size_t size) {
  Input in;
  if (size > 0 && (data[0] == 0xFF || data[0] == 0xFD)) {
    in.option = data[0] == 0xFD;
    for (std::size_t i = 1; i + 1 < size; i += 2)
      in.text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return in;
  }
  namespace utf = boost::locale::utf;
  char const* p = reinterpret_cast<char const*>(data);
  char const* end = p + size;
  if (size > 0 && data[0] == 0xFE) {
    in.option = true;
    ++p;
  }
  while (p != end) {
    char const* start = p;
    utf::code_point c = utf::utf_traits<char>::decode(p, end);
    if (c == utf::illegal || c == utf::incomplete) {
      p = start + 1;
      continue;
    }
    utf::utf_traits<char16_t>::encode(c, std::back_inserter(in.text));
  }
  return in;
}

[[noreturn]] inline void fault(char const* what) {
  std::fprintf(stderr, "text-form fault: %s\n", what);
  std::abort();
}

inline Uuid fixed(unsigned n) {
  Uuid id{};
  id.data[15] = static_cast<std::uint8_t>(n);
  return id;
}

/// A syntax model of a few elements with uuids 00…01 to 00…08 (an interaction, two
/// lifelines, a root fragment with its operand and a message end) and a view element with
/// uuid 00…09, so that texts can refer to elements outside themselves.
inline Model baseModel() {
  (void)syn::Interaction::metaClass();
  (void)vw::Diagram::metaClass();
  Model m = Model::create();
  Transaction t = m->beginTransaction(false);
  auto interaction = syn::Interaction::create(m, fixed(1));
  auto car = syn::Lifeline::create(m, fixed(2));
  car->setName(u"car");
  auto bus = syn::Lifeline::create(m, fixed(3));
  interaction->getOwnedLifelinesMutable().insert(car);
  car->getChildrenMutable().insert(bus);
  auto root = syn::RootCompositeFragment::create(m, fixed(4));
  interaction->setRootFragment(root);
  auto operand = syn::Operand::create(m, fixed(5));
  root->getOperandsMutable().insert(operand);
  auto head = syn::OperandHeadFragment::create(m, fixed(6));
  auto tail = syn::OperandTailFragment::create(m, fixed(7));
  operand->setHeadFragment(head);
  operand->setTailFragment(tail);
  head->setNext(tail);
  auto event = syn::MessageEvent::create(m, fixed(8));
  event->setCoveredLifeline(car);
  auto v = vw::ViewElement::create(m, fixed(9));
  v->setSyntaxElement(car.getUuid());
  t.commit();
  return m;
}

inline std::u16string xmlOf(Model const& m) {
  std::u16string text;
  io::XmlSerializer().serialize(m, io::SerializationOutput::forUTF16String(text));
  return text;
}

inline std::u16string jsonOf(std::vector<ModelElement> const& elements) {
  std::u16string text;
  io::JSONSerializer().serialize(elements, io::SerializationOutput::forUTF16String(text));
  return text;
}

/// A refusal must be a message id of the framework's catalogs.
inline void expectFrameworkId(foundation::core::except::IException const& e) {
  if (e.catalog() != "qf0:messages" && e.catalog() != "qf0:query")
    fault("a refusal outside the framework's catalogs");
}

} // namespace fuzzio
