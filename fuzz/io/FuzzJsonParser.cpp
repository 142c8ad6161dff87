// Fuzzes the JSON parser: a text is read into a model that already has content, with uuids
// kept or (option set) remapped. A refused text must leave the model exactly as it was; an
// accepted one must write a text that reads back, with uuids kept, into a fresh copy of
// the base model and writes the same text again.
#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  using namespace fuzzio;
  Input in = decode(data, size);
  Model target = baseModel();
  std::u16string const before = xmlOf(target);
  Transaction outer = target->beginTransaction(false);
  io::JSONParser parser(target);
  parser.setShouldRemapUuids(in.option);
  try {
    parser.parseString(in.text);
  } catch (foundation::core::except::IException const& e) {
    expectFrameworkId(e);
    if (xmlOf(target) != before)
      fault("a refused text changed the model");
    if (!parser.getParsedElements().empty())
      fault("a refused text left parsed elements");
    return 0;
  }
  if (outer.commit() != 0)
    fault("the caller's transaction could not commit");

  std::u16string const first = jsonOf(parser.getParsedElements());
  Model copy = baseModel();
  Transaction t = copy->beginTransaction(false);
  io::JSONParser again(copy);
  again.setShouldRemapUuids(false);
  try {
    again.parseString(first);
  } catch (foundation::core::except::IException const&) {
    fault("a written text was refused");
  }
  t.commit();
  if (jsonOf(again.getParsedElements()) != first)
    fault("a written text did not read back to the same elements");
  return 0;
}
