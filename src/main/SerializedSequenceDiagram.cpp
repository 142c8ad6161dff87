// The saved form of a diagram.
#include <sd/core/SerializedSequenceDiagram.hpp>

#include <utility>

namespace sd::core {

// The name is copied, while the syntax text is moved out of the caller's string.
SerializedSequenceDiagram::SerializedSequenceDiagram(std::u16string const& name_, std::u16string&& syntax_)
    : name(name_), syntax(std::move(syntax_)) {}

SerializedSequenceDiagram::~SerializedSequenceDiagram() = default;
SerializedSequenceDiagram::SerializedSequenceDiagram(SerializedSequenceDiagram const&) = default;
SerializedSequenceDiagram& SerializedSequenceDiagram::operator=(SerializedSequenceDiagram const&) = default;
SerializedSequenceDiagram::SerializedSequenceDiagram(SerializedSequenceDiagram&&) noexcept = default;
SerializedSequenceDiagram& SerializedSequenceDiagram::operator=(SerializedSequenceDiagram&&) noexcept = default;

// The container picks the position, not the order of calls. Loading a diagram parses just the
// first element of getViews(), so adding a second view can change which one is loaded.
void SerializedSequenceDiagram::addView(std::u16string&& view) { views.insert(std::move(view)); }

} // namespace sd::core
