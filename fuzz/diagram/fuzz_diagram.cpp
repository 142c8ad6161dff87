// Fuzzes loading a saved diagram. The input is UTF-8: the syntax text, then a NUL byte, then
// the view text (no NUL: a record without a view). A record is either refused with a message
// id, or the diagram it gives takes a forced layout and a few edits without an assertion or
// a walk that never ends, and what it saves loads again.
#include "support/RecordingBackend.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>

#include <fl/i18n/Utf.hpp>
#include <foundation/core/except/IException.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace syntax = sequencediagram::lang::syntax;
using boost::uuids::uuid;
using foundation::core::except::IException;
using sd::core::Operations;
using sd::core::SequenceDiagram;
using sd::core::SerializedSequenceDiagram;

std::optional<SerializedSequenceDiagram> recordFrom(std::string_view input) {
  try {
    std::size_t const split = input.find('\0');
    SerializedSequenceDiagram record(u"fuzz", fl::i18n::to_utf16(input.substr(0, split)));
    if (split != std::string_view::npos)
      record.addView(fl::i18n::to_utf16(input.substr(split + 1)));
    return record;
  } catch (IException const&) {
    return std::nullopt; // not UTF-8
  }
}

/// One edit; the edit operations may refuse it, which is no finding.
void tryEdit(SequenceDiagram& diagram, std::function<void(Operations&)> const& fn) {
  try {
    diagram.modify([&fn](Operations* ops) { fn(*ops); });
  } catch (IException const&) {
  }
}

void exercise(SequenceDiagram& diagram) {
  tryEdit(diagram, [](Operations& ops) { ops.forceFullLayout(); });
  diagram.keepViewInSync(true);
  tryEdit(diagram, [](Operations& ops) { ops.addLifeline(u"fuzz", u"be:fuzz", uuid(), uuid()); });
  tryEdit(diagram, [](Operations& ops) {
    syntax::Operand const operand = ops.getInteraction()->getRootFragment()->getOperands()[0];
    auto const lifelines = ops.getInteraction()->getOwnedLifelines();
    uuid const first = lifelines.empty() ? uuid() : lifelines[0].getUuid();
    ops.createMessage(u"m", u"be:m", u"s", u"be:s", first, u"e", u"be:e", uuid(), uuid(), operand.getUuid());
    uuid const alt = ops.createCompositeFragment(u"alt", syntax::AltCompositeFragment::metaClass(), uuid(),
                                                 operand.getUuid());
    ops.createOperand(uuid(), alt);
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  static sd::test::RecordingBackend backend;
  std::optional<SerializedSequenceDiagram> record =
      recordFrom(std::string_view(reinterpret_cast<char const*>(data), size));
  if (!record)
    return 0;
  std::optional<SequenceDiagram> diagram;
  try {
    diagram.emplace(*record, u"backend://fuzz", &backend);
  } catch (IException const&) {
    backend.clear();
    return 0; // refused with a message id
  }
  exercise(*diagram);
  SerializedSequenceDiagram const saved = diagram->serialize();
  try {
    SequenceDiagram again(saved, u"backend://fuzz", &backend);
  } catch (IException const& e) {
    // A text the library wrote itself must load.
    std::fprintf(stderr, "re-load refused: %s\n", e.what());
    std::abort();
  }
  backend.clear();
  return 0;
}
