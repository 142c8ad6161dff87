// Writes the seed corpus of the text-form fuzz targets: real texts of the serializers, as
// UTF-8 files (and one raw UTF-16 input), into <dir>/corpus_xml and <dir>/corpus_json.
//   fuzz_io_corpus fuzz/io
#include "FuzzSupport.hpp"

#include <boost/locale/utf.hpp>

#include <fstream>
#include <iostream>
#include <iterator>

namespace {

using namespace fuzzio;

// Converts one code point at a time, and malformed UTF-16 is dropped instead of replaced, so the
// result is valid UTF-8 but may be shorter than the text. The surrogate pair D83D DE00, for
// example, is read as U+1F600 and leaves as the four bytes F0 9F 98 80.
std::string utf8(std::u16string const& text) {
  namespace utf = boost::locale::utf;
  std::string out;
  char16_t const* p = text.data();
  char16_t const* end = p + text.size();
  while (p != end) {
    // decode takes p by reference and moves it past at least one unit even when the input is
    // malformed, which is what ends the loop.
    utf::code_point c = utf::utf_traits<char16_t>::decode(p, end);
    // These two results are error markers, not code points, so they must not reach encode.
    if (c != utf::illegal && c != utf::incomplete)
      utf::utf_traits<char>::encode(c, std::back_inserter(out));
  }
  return out;
}

// The target directories must already exist, since an ofstream creates none. Binary mode keeps
// line breaks and embedded NULs as they are, and the temporary stream closes at the end of its
// statement.
void write(std::string const& path, std::string const& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  std::cout << path << "\n";
}

// Puts the byte FF, which UTF-8 text never contains, in front of the units, each low byte first.
// U+1F600 becomes 3D D8 00 DE, and n units give 1 + 2n bytes.
std::string raw16(std::u16string const& text) {
  std::string out(1, '\xFF');
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

/// A small diagram of its own (fresh uuids), with one of each common element kind.
Model diagram() {
  Model m = Model::create();
  // Opened before the first element is created, and everything up to the commit belongs to this
  // one transaction.
  Transaction t = m->beginTransaction(false);
  auto interaction = syn::Interaction::create(m);
  interaction->setChangeLevel(3);
  auto a = syn::Lifeline::create(m);
  // Characters that XML must escape in the written name.
  a->setName(u"A & <b>");
  auto b = syn::Lifeline::create(m);
  // Covers a two-byte UTF-8 character and one that needs a surrogate pair in UTF-16.
  b->setName(u"caf\u00e9 \U0001F600");
  interaction->getOwnedLifelinesMutable().insert(a);
  a->getChildrenMutable().insert(b);
  auto backend = syn::BackendElement::create(m);
  backend->setElementID(u"model/a");
  a->getBackendElementsMutable().insert(backend);
  auto root = syn::RootCompositeFragment::create(m);
  interaction->setRootFragment(root);
  auto operand = syn::Operand::create(m);
  root->getOperandsMutable().insert(operand);
  operand->setUp();
  operand->setOperandInfo(syn::RootOperandInfo::create(m));
  auto msg = syn::Message::create(m);
  // The NUL is appended as a single character because inside a literal it would end the string
  // early. XML 1.0 cannot hold it even as a character reference, so this name exercises the
  // serializer's handling of such text.
  msg->setName(std::u16string(u"tab\tnul") + char16_t(0) + u"end");
  operand->getMessagesMutable().insert(msg);
  auto from = syn::MessageEvent::create(m);
  from->setCoveredLifeline(a);
  auto to = syn::FormalGate::create(m);
  msg->setStart(from);
  msg->setEnd(to);
  // Starts the operand's fragment chain, which runs head, from, to, loop once the loop is linked
  // below.
  operand->getHeadFragment()->setNext(from);
  from->setNext(to);
  auto def = syn::MessageDefinition::create(m);
  def->setDefinitionType(syn::MessageType::SignalTriggered);
  auto trigger = syn::SignalTrigger::create(m);
  trigger->setType(-2);
  // 0.1 has no exact binary form, so the written digits must be enough to read back the same
  // double.
  trigger->setPositiveReal(0.1);
  auto element = syn::ConditionElement::create(m);
  element->setElementFQN({u"sig", u"x"});
  trigger->setElement(element);
  def->setTrigger(trigger);
  msg->setDefinition(def);
  auto loop = syn::LoopCompositeFragment::create(m);
  // The largest 32-bit unsigned value, which a signed 32-bit reader could not hold.
  loop->setMax(4294967295u);
  operand->getCompositeFragmentsMutable().insert(loop);
  to->setNext(loop);
  auto inner = syn::Operand::create(m);
  loop->getOperandsMutable().insert(inner);
  inner->setUp();
  auto info = syn::LoopOperandInfo::create(m);
  info->setCondition(u"x > 1");
  inner->setOperandInfo(info);
  t.commit();
  return m;
}

// Builds a separate model with one view lifeline for each top-level syntax element, whatever its
// class. The views name their syntax elements by uuid only.
Model view(Model const& syntax) {
  Model m = Model::create();
  Transaction t = m->beginTransaction(false);
  auto d = vw::Diagram::create(m);
  vw::Lifeline previous;
  for (ModelElement const& e : syntax->getTopLevelElements()) {
    auto l = vw::Lifeline::create(m);
    l->setSyntaxElement(e.getUuid());
    // Negative zero compares equal to 0.0, so only its sign shows whether the text kept it.
    l->setPosition(vw::Position{1.5, -0.0});
    l->setZOrder(1e-300);
    l->getStylesMutable().insert(u"selected");
    d->getViewElementsMutable().insert(l);
    // The handle is still empty on the first pass; later passes link the lifelines in iteration
    // order.
    if (previous)
      previous->setNext(l);
    previous = l;
  }
  t.commit();
  return m;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_io_corpus <dir>\n";
    return 2;
  }
  std::string const dir = argv[1];
  Model base = baseModel();
  Model syntax = diagram();
  std::string const xml = dir + "/corpus_xml/";
  write(xml + "diagram.xml", utf8(xmlOf(syntax)));
  write(xml + "view.xml", utf8(xmlOf(view(syntax))));
  write(xml + "empty.xml", utf8(xmlOf(Model::create())));
  // Texts that refer to the base model the target reads into.
  write(xml + "into_base.xml",
        "<qfzero version=\"1\"><element class=\"sequencediagram.lang.syntax.MessageEvent\" "
        "id=\"00000000-0000-0000-0000-0000000000a1\" name=\"\" coveredLifeline=\"00000000-0000-0000-0000-000000000002\" "
        "previous=\"00000000-0000-0000-0000-000000000006\" parent=\"00000000-0000-0000-0000-000000000005\"/>"
        "<element class=\"sequencediagram.lang.view.Diagram\" id=\"00000000-0000-0000-0000-0000000000a2\">"
        "<viewElements class=\"sequencediagram.lang.view.ViewElement\" id=\"00000000-0000-0000-0000-0000000000a3\" "
        "syntaxElement=\"00000000-0000-0000-0000-0000000000a1\" size=\"1 2\"><styles v=\"x\"/></viewElements></element></qfzero>");
  // Written by hand to cover a declaration, a comment, line breaks between elements and character
  // references. The line feed is given as a reference because a literal one in an attribute would
  // be read as a space.
  write(xml + "escapes.xml",
        "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<qfzero version=\"1\">\n<element class=\"sequencediagram.lang."
        "syntax.ConditionElement\" id=\"00000000-0000-0000-0000-0000000000b1\" name=\"&#x1F600;&lt;&amp;&#10;\">\n<elementFQN v=\"a\"/>\n<elementFQN v.utf16=\"0000\"/>\n</element>\n</qfzero>\n");
  write(xml + "surrogates.raw", raw16(u"<qfzero version=\"1\"><element class=\"sequencediagram.lang.syntax.Lifeline\" "
                                      u"id=\"00000000-0000-0000-0000-0000000000c1\" name=\"\U0001F600\"/></qfzero>"));

  std::string const json = dir + "/corpus_json/";
  {
    // Elements parsed into the base model: a message whose start covers a base lifeline and
    // sits between the base operand's head and tail.
    Transaction t = base->beginTransaction(false);
    auto operand = element_cast<syn::Operand>(base->findElement(fixed(5)));
    auto msg = syn::Message::create(base);
    msg->setName(u"m");
    operand->getMessagesMutable().insert(msg);
    auto from = syn::MessageEvent::create(base);
    from->setCoveredLifeline(element_cast<syn::Lifeline>(base->findElement(fixed(2))));
    msg->setStart(from);
    operand->getHeadFragment()->setNext(from);
    auto def = syn::MessageDefinition::create(base);
    def->setCondition(u"rising(x)");
    msg->setDefinition(def);
    // Committed before serializing, so the JSON is taken from the finished state of the base
    // model.
    t.commit();
    // Only the message and its start event are listed; the covered lifeline and the operand belong
    // to the base model.
    write(json + "message.json", utf8(jsonOf({msg, from})));
  }
  std::vector<ModelElement> top = syntax->getTopLevelElements();
  write(json + "diagram.json", utf8(jsonOf(top)));
  Model v = view(syntax);
  write(json + "view.json", utf8(jsonOf(v->getTopLevelElements())));
  write(json + "empty.json", utf8(jsonOf({})));
  // The same JSON as diagram.json behind the byte FE, which cannot occur in UTF-8 either.
  write(json + "remapped.json", "\xFE" + utf8(jsonOf(top)));
  // Holds forms beyond plain JSON text, such as NaN and a name given as code units. 55296 is D800,
  // a high surrogate that 65 does not complete, so UTF-8 could not carry that name and utf8 would
  // drop it.
  write(json + "escapes.json",
        "{\"version\":1,\"list\":[\"00000000-0000-0000-0000-0000000000d1\"],\"elements\":[{\"class\":"
        "\"sequencediagram.lang.syntax.SignalTrigger\",\"id\":\"00000000-0000-0000-0000-0000000000d1\","
        "\"type\":-1,\"sign\":2,\"positiveReal\":NaN,\"element\":{\"class\":\"sequencediagram.lang.syntax."
        "ConditionElement\",\"id\":\"00000000-0000-0000-0000-0000000000d2\",\"name\":[55296,65],"
        "\"elementFQN\":[\"\\u0000\\ud83d\\ude00\",\"\\\"\"]}}]}");
  return 0;
}
