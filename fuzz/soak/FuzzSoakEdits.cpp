// fuzz_soak_edits: libFuzzer over the random-edit soak. Each input is a sequence of edits
// on a new diagram; a failed check prints the edits and aborts the run.
#include "SoakMain.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  return sd::soak::fuzzOne(sd::soak::runEditSoak, data, size);
}
