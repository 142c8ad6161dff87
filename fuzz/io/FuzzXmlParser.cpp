// Fuzzes the XML parser: a text is read into a model that already has content, and into
// one without any (a load, built unrecorded). A refused text must leave either exactly as
// it was; an accepted one must write a text that reads back into a fresh model and writes
// the same text again.
#include "FuzzSupport.hpp"

namespace {

using namespace fuzzio;

/// Reads `text` into `target` (in its open transaction); false when it was refused, with a
/// message id of the framework.
bool readInto(Model const& target, std::u16string const& text, bool evolve) {
  io::ParseCustomizer customizer;
  customizer.setEvolveIfNeeded(evolve);
  try {
    io::XmlParser(customizer, target).parse(text);
  } catch (foundation::core::except::IException const& e) {
    expectFrameworkId(e);
    return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Input in = decode(data, size);
  bool const evolve = !in.option;
  {
    Model empty = Model::create();
    std::u16string const none = xmlOf(empty);
    Transaction outer = empty->beginTransaction(false);
    if (!readInto(empty, in.text, evolve) && (empty->size() != 0 || xmlOf(empty) != none))
      fault("a refused text changed the empty model");
    if (outer.rollBack() != 1 || empty->size() != 0)
      fault("the roll-back of a load left elements behind");
  }

  Model target = baseModel();
  std::u16string const before = xmlOf(target);
  Transaction outer = target->beginTransaction(false);
  if (!readInto(target, in.text, evolve)) {
    if (xmlOf(target) != before)
      fault("a refused text changed the model");
    return 0;
  }
  if (outer.commit() != 0)
    fault("the caller's transaction could not commit");

  std::u16string const first = xmlOf(target);
  Model copy = Model::create();
  Transaction t = copy->beginTransaction(false);
  if (!readInto(copy, first, evolve))
    fault("a written text was refused");
  t.commit();
  if (xmlOf(copy) != first)
    fault("a written text did not read back to the same model");
  return 0;
}
