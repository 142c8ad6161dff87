// fuzz_soak_texts: libFuzzer over saved texts with structural damage. Each input builds a
// diagram, damages its saved texts and loads them; a loaded text must pass the soak's
// checks and edits, a refused one must be refused with a message id.
#include "SoakMain.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  return sd::soak::fuzzOne(sd::soak::runTextSoak, data, size);
}
