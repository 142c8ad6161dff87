// The XML writer against pugixml: the serializer writes its text without a DOM, so these
// tests build the same document as a pugixml DOM, node by node from the model, and let
// pugixml save it. Both texts must be equal byte for byte, over the sample models and over
// texts that hold every code unit (escaping, quoting, controls, surrogates, non-characters).
#include "IoFixtures.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <boost/locale/utf.hpp>

#include <charconv>

namespace iotest {
namespace {

using namespace qf::zero;
using meta::Multiplicity;
using meta::Property;
using meta::PropertyKind;

// ---- the reference: the document as a pugixml DOM ------------------------------------------

bool carried(std::u16string const& t) {
  // Walks code units, not code points. D83D DE00 passes as one pair, while D83D alone, DE00 alone,
  // U+0000 or U+0001 each make the whole text fail.
  for (std::size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') ||
        (c >= 0xDC00 && c <= 0xDFFF))
      return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == t.size() || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF)
        return false;
      // Steps over the low half of a checked pair; otherwise the next round would meet it as a
      // lone low surrogate and refuse the text.
      ++i;
    }
  }
  return true;
}

// Expects text that carried() accepted. decode moves p past one code point, one or two units, so
// the loop has no increment of its own: D83D DE00 becomes the four bytes F0 9F 98 80.
std::string utf8(std::u16string const& t) {
  namespace utf = boost::locale::utf;
  std::string out;
  for (char16_t const* p = t.data(); p != t.data() + t.size();)
    utf::utf_traits<char>::encode(utf::utf_traits<char16_t>::decode(p, t.data() + t.size()),
                                  std::back_inserter(out));
  return out;
}

// Four digits per code unit, highest first, so no separator is needed: "a", U+0001, "z" gives
// 00610001007a.
std::string hex(std::u16string const& t) {
  static char const digits[] = "0123456789abcdef";
  std::string out;
  for (char16_t c : t)
    for (int shift = 12; shift >= 0; shift -= 4)
      out.push_back(digits[(c >> shift) & 15]);
  return out;
}

std::string uuid(Uuid const& id) {
  std::u16string t = uuidText16(id);
  return std::string(t.begin(), t.end());
}

// to_chars ignores the locale and gives a double its shortest text that reads back to the same
// value. It writes no terminator, so the string ends at the returned ptr.
template <class T> std::string number(T v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void text(pugi::xml_node node, std::string const& name, std::u16string const& value) {
  // U+0000 is never carried, so c_str() passes the whole text on. A refused text goes entirely
  // into name.utf16, not just its bad units.
  if (carried(value))
    node.append_attribute(name.c_str()).set_value(utf8(value).c_str());
  else
    node.append_attribute((name + ".utf16").c_str()).set_value(hex(value).c_str());
}

// A value whose type matches no branch adds nothing, and neither does an empty list or set. Items
// become child elements named after the property, each with its text in v or v.utf16.
void attribute(pugi::xml_node node, std::string const& name, Value const& v) {
  std::visit(
      [&](auto const& x) {
        using T = std::decay_t<decltype(x)>;
        auto set = [&](std::string const& s) { node.append_attribute(name.c_str()).set_value(s.c_str()); };
        // Has to come before the arithmetic branch: bool is arithmetic too, and to_chars does not
        // accept it.
        if constexpr (std::is_same_v<T, bool>)
          set(x ? "true" : "false");
        else if constexpr (std::is_same_v<T, std::u16string>)
          text(node, name, x);
        else if constexpr (std::is_same_v<T, Uuid>)
          set(uuid(x));
        else if constexpr (std::is_same_v<T, DoublePair>)
          set(number(x[0]) + " " + number(x[1]));
        else if constexpr (std::is_same_v<T, StringList> || std::is_same_v<T, StringSet>)
          for (std::u16string const& item : x)
            text(node.append_child(name.c_str()), "v", item);
        else if constexpr (std::is_arithmetic_v<T>)
          set(number(x));
      },
      v);
}

// Each node is appended to its parent when its element is found and filled in later. Document
// order is therefore fixed before the stack hands elements back last in, first out, and depth
// costs no recursion.
std::u16string pugixmlText(Model const& model) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("qfzero");
  root.append_attribute("version").set_value(1);
  std::vector<std::pair<ModelElementImpl*, pugi::xml_node>> todo;
  for (ModelElement const& e : model->getTopLevelElements())
    todo.emplace_back(e.get(), root.append_child("element"));
  while (!todo.empty()) {
    // Copies the pair, since pop_back destroys the entry.
    auto [e, node] = todo.back();
    todo.pop_back();
    node.append_attribute("class").set_value(e->metaClass().getQualifiedName().c_str());
    node.append_attribute("id").set_value(uuid(e->getUuid()).c_str());
    // This order decides the order of attributes and children, which the byte comparison depends
    // on.
    for (Property const* p : e->metaClass().getAllProperties()) {
      char const* name = p->getName().c_str();
      if (p->getKind() == PropertyKind::Attribute) {
        attribute(node, name, p->getValue(*e));
      } else if (p->getKind() == PropertyKind::Reference) {
        // A null target leaves the attribute out. Only the uuid is written, so references that
        // form a cycle are not followed.
        if (auto* target = std::get<ModelElementImpl*>(p->getValue(*e)))
          node.append_attribute(name).set_value(uuid(target->getUuid()).c_str());
      } else if (p->getKind() == PropertyKind::Containment) {
        std::vector<ModelElementImpl*> children;
        if (p->getMultiplicity() == Multiplicity::One) {
          if (auto* c = std::get<ModelElementImpl*>(p->getValue(*e)))
            children.push_back(c);
        } else if (p->getMultiplicity() == Multiplicity::Many) {
          children = *p->list(*e);
        } else {
          for (auto const& entry : *p->map(*e))
            children.push_back(entry.second);
        }
        for (ModelElementImpl* c : children)
          todo.emplace_back(c, node.append_child(name));
      }
    }
  }
  struct Writer final : pugi::xml_writer {
    std::u16string out;
    void write(void const* data, std::size_t size) override {
      // size counts bytes, hence the division.
      out.append(static_cast<char16_t const*>(data), size / sizeof(char16_t));
    }
  } writer;
  // encoding_utf16 means native byte order, so the bytes can be taken as char16_t. The empty
  // indent string keeps the line breaks but adds no leading space.
  doc.save(writer, "", pugi::format_indent, pugi::encoding_utf16);
  return writer.out;
}

// ---- the cases -------------------------------------------------------------------------------

TEST(XmlWriter, writes_what_pugixml_writes_for_the_sample_models_and_an_empty_one) {
  Sample s = buildSample();
  for (Model const& m : {s.syntax, s.view, s.records, Model::create()})
    EXPECT_EQ(toXml(m), pugixmlText(m));
}

/// Records whose texts, list items and set items hold every code unit: the ones XML carries
/// in long runs (escaped in place), each of the others alone (written as hex).
TEST(XmlWriter, writes_every_code_unit_as_pugixml_does) {
  registerMetamodel();
  std::vector<std::u16string> texts;
  std::u16string run;
  // The counter is wider than char16_t, which would wrap to 0 after 0xFFFF and never end the loop.
  for (char32_t c = 1; c <= 0xFFFF; ++c) {
    std::u16string unit(1, static_cast<char16_t>(c));
    if (!carried(unit)) {
      texts.push_back(u"a" + unit + u"z");
      continue;
    }
    run += unit;
    if (run.size() == 1000) {
      texts.push_back(run);
      run.clear();
    }
  }
  // 63457 units are carried, so 63 full runs leave 457 units to add here.
  texts.push_back(run);
  texts.push_back(u"\U00010000\U0001F600\U0010FFFF pairs");
  texts.push_back(std::u16string(u"lone high at the end ") + char16_t(0xD800));
  texts.push_back(u"");

  Model m = Model::create();
  Transaction t = m->beginTransaction(false);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ModelElementImpl* e = m->createElement(recordClass(), uuidOf(static_cast<unsigned>(i + 1)));
    m->setValue(*e, recordProperty("text"), Value(texts[i]));
    // The modulo pairs the last text with the first.
    m->setValue(*e, recordProperty("list"), Value(StringList{texts[i], texts[(i + 1) % texts.size()]}));
    m->setValue(*e, recordProperty("set"), Value(StringSet{texts[i]}));
  }
  ASSERT_EQ(t.commit(), 0);
  std::u16string written = toXml(m);
  // Compared as a bool, so a mismatch does not print both long texts.
  EXPECT_TRUE(written == pugixmlText(m));
  Model copy = Model::create();
  loadXml(copy, written);
  EXPECT_EQ(describe(copy), describe(m));
}

} // namespace
} // namespace iotest
