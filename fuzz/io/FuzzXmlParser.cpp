// Fuzzes the XML parser: a text is read into a model that already has content, and into
// one without any (a load, built unrecorded). A refused text must leave either exactly as
// it was; an accepted one must write a text that reads back into a fresh model and writes
// the same text again.
#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  using namespace fuzzio;
  Input in = decode(data, size);
  {
    Model empty = Model::create();
    std::u16string const none = xmlOf(empty);
    io::ParseCustomizer customizer;
    customizer.setEvolveIfNeeded(!in.option);
    Transaction outer = empty->beginTransaction(false);
    try {
      io::XmlParser(customizer, empty).parse(in.text);
    } catch (foundation::core::except::IException const& e) {
      expectFrameworkId(e);
      if (empty->size() != 0 || xmlOf(empty) != none)
        fault("a refused text changed the empty model");
    }
    if (outer.rollBack() != 1 || empty->size() != 0)
      fault("the roll-back of a load left elements behind");
  }
  Model target = baseModel();
  std::u16string const before = xmlOf(target);
  io::ParseCustomizer customizer;
  customizer.setEvolveIfNeeded(!in.option);
  Transaction outer = target->beginTransaction(false);
  try {
    io::XmlParser(customizer, target).parse(in.text);
  } catch (foundation::core::except::IException const& e) {
    expectFrameworkId(e);
    if (xmlOf(target) != before)
      fault("a refused text changed the model");
    return 0;
  }
  if (outer.commit() != 0)
    fault("the caller's transaction could not commit");

  std::u16string const first = xmlOf(target);
  Model copy = Model::create();
  Transaction t = copy->beginTransaction(false);
  try {
    io::XmlParser(customizer, copy).parse(first);
  } catch (foundation::core::except::IException const&) {
    fault("a written text was refused");
  }
  t.commit();
  if (xmlOf(copy) != first)
    fault("a written text did not read back to the same model");
  return 0;
}
