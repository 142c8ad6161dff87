// Replays the random-edit soak: fixed seeds, then every committed input of fuzz/soak (the
// seed corpora and the inputs that once failed). A failed check prints its edits.
#include "SoakDriver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using sd::soak::SoakOutcome;
using Soak = SoakOutcome (*)(std::uint8_t const*, std::size_t);

// The same seed gives the same bytes on every platform: the standard fixes the mt19937 sequence,
// and the top 8 bits of each 32-bit draw are taken directly, without a distribution, whose results
// may differ between libraries.
std::vector<std::uint8_t> seededBytes(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>(random() >> 24);
  return bytes;
}

std::vector<std::filesystem::path> committedInputs(std::vector<char const*> const& folders) {
  std::vector<std::filesystem::path> inputs;
  for (char const* folder : folders) {
    std::filesystem::path const dir = std::filesystem::path(SD_SOAK_INPUTS) / folder;
    // A folder that does not exist adds no inputs; without this test the directory_iterator below
    // would throw.
    if (!std::filesystem::is_directory(dir))
      continue;
    for (auto const& entry : std::filesystem::directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        inputs.push_back(entry.path());
  }
  // Directory iteration has no specified order, so sorting the full paths keeps runs and their
  // failure output comparable.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Binary mode keeps every byte as stored, with no line-ending translation.
std::vector<std::uint8_t> bytesOf(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Form {
  char const* name;
  Soak soak;
  std::vector<char const*> folders;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Form.
void PrintTo(Form const& form, std::ostream* out) { *out << form.name; }

class SoakReplay : public ::testing::TestWithParam<Form> {};

TEST_P(SoakReplay, FixedSeedsPassEveryCheck) {
  std::size_t edits = 0;
  // SD_SOAK_SEEDS=n runs n seeds instead (a longer soak outside CI).
  char const* more = std::getenv("SD_SOAK_SEEDS");
  std::uint32_t const seeds = more ? static_cast<std::uint32_t>(std::strtoul(more, nullptr, 10)) : 24;
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    // Sizes cycle with the seed: seed 1 gives 112 bytes, seed 31 gives 592, and seed 32 drops back
    // to 96.
    std::vector<std::uint8_t> const bytes = seededBytes(seed, 96 + 16 * (seed % 32));
    SoakOutcome const outcome = GetParam().soak(bytes.data(), bytes.size());
    EXPECT_TRUE(outcome.passed) << "seed " << seed << "\n" << outcome.report;
    if (std::getenv("SD_SOAK_PRINT"))
      std::cout << "seed " << seed << "\n" << outcome.report;
    edits += outcome.edits;
  }
  // The sum runs over all seeds: 24 seeds that each stopped after one edit would total 24 and fail
  // here.
  EXPECT_GT(edits, 24u); // the seeds do get past the first edit
}

TEST_P(SoakReplay, CommittedInputsPassEveryCheck) {
  for (std::filesystem::path const& input : committedInputs(GetParam().folders)) {
    std::vector<std::uint8_t> const bytes = bytesOf(input);
    SoakOutcome const outcome = GetParam().soak(bytes.data(), bytes.size());
    EXPECT_TRUE(outcome.passed) << input.string() << "\n" << outcome.report;
  }
}

// The form's name becomes the test name suffix, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, SoakReplay,
    ::testing::Values(Form{"edits", sd::soak::runEditSoak, {"corpus_edits", "crashes/edits"}},
                      Form{"texts", sd::soak::runTextSoak, {"corpus_texts", "crashes/texts"}}),
    [](auto const& form) { return std::string(form.param.name); });

} // namespace
