// The random-edit soak: reads bytes as a sequence of edits on one diagram through the public
// API, or as a saved diagram with structural damage, and checks the diagram after every step.
// Shared by the libFuzzer targets of fuzz/soak and the replay test of tests/soak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sd::soak {

/// What one run gave.
struct SoakOutcome {
  /// False when a check failed; `report` then says which one, and lists every edit.
  bool passed = true;
  /// Edits tried (refused and skipped ones included).
  std::size_t edits = 0;
  /// True when the text run's damaged text was refused with a message id.
  bool refusedText = false;
  /// Every edit in order (and the failed check first, when one failed).
  std::string report;
};

/// Reads `data` as a sequence of edits on a new diagram: lifelines (nested, moved), messages
/// (between lifelines, to themselves, at gates), composite fragments of every kind with
/// operands and loop bounds, message and operand conditions, fragment moves, deletes and
/// restores in any order, styles, orphan styles, save and load, view sync on and off. Each
/// edit names existing elements, stale ones, ones of the wrong class or nothing at all.
///
/// After every edit: a refused edit (a message id) left both saved texts byte for byte; the
/// diagram saves, loads and saves to the same texts; every fragment chain runs from its head
/// to its tail with the right parents and takes in every fragment; each collection of
/// lifelines has one view chain of exactly its view twins; no two lifelines share a backend
/// id; a forced layout of the reloaded diagram ends with finite figures; a delete followed
/// at once by its restore gives back the texts.
SoakOutcome runEditSoak(std::uint8_t const* data, std::size_t size);

/// Builds a diagram from the first bytes (as `runEditSoak` does, without its checks), saves
/// it, damages the saved texts with the next bytes (elements deleted, duplicated, swapped or
/// moved; attributes deleted, copied, swapped or given odd values; references pointed at
/// other elements or at themselves, chains closed into cycles), and loads the result. A text
/// that loads must pass the checks of `runEditSoak` and then take the edits of the remaining
/// bytes under the same checks, except that its lifeline rows need only be what the load
/// checks accept (linked both ways, no loops, no lifeline in a row with one nested in it);
/// a refused text must be refused with a message id.
SoakOutcome runTextSoak(std::uint8_t const* data, std::size_t size);

} // namespace sd::soak
