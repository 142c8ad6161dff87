// The saved form of a diagram: its name, the syntax model's XML text and a set of view-model
// XML texts, as the modeling framework's XML serializer writes them.
#pragma once

#include <sd/core/Export.hpp>

#include <string>
#include <unordered_set>

namespace sd::core {

/// A plain value: what `SequenceDiagram::serialize` produces and what the load constructor
/// `SequenceDiagram(SerializedSequenceDiagram const&, backendRootUri, backend)` reads. It
/// holds no diagram id; a loaded diagram draws a new one.
///
/// The texts come from anywhere (a file a user received), so loading treats them as
/// untrusted. Besides the framework's own parse errors (catalog "qf0:messages"), the load
/// constructor refuses a record with message ids of catalog "sequencediagram:Command":
///
///   "MissingViewModel"        no arguments; the record holds no view text.
///   "InvalidDiagramContent"   one argument, a single word naming the first check that the
///                             parsed models failed:
///     "Interaction"    the syntax model's first top-level element is not an Interaction;
///     "RootFragment"   the interaction has no RootCompositeFragment as its root fragment,
///                      that fragment has no operand, or it sits in an operand's chain;
///     "FragmentChain"  an operand lacks its head or tail fragment, or its chain, followed
///                      from the head along `next`, repeats a fragment (a cycle, or a
///                      fragment shared with another chain), misses the tail or goes on
///                      past it, holds a fragment whose parent is another operand, or
///                      disagrees with the `previous` links; a fragment other than the root that lies on no
///                      chain; an operand that the walk down from the root fragment never
///                      reaches (a composite fragment on a chain of one of its own
///                      operands, or a subtree cut off);
///     "FragmentHolder" a message that no operand holds, or whose holder's chain holds
///                      neither of its ends; a composite fragment held by an operand other
///                      than the one whose chain it lies on;
///     "Diagram"        the view model's first top-level element is not a view Diagram;
///     "ViewTwin"       a view element outside the view diagram's map, one that names no
///                      syntax element or one that the syntax model does not hold, one that
///                      names an element of a kind that never has a twin (anything but a
///                      lifeline, a message, a message end, an operand or a composite
///                      fragment other than the root fragment), a view lifeline that names no
///                      syntax lifeline or a plain view element that names one, or a
///                      lifeline of the interaction without its twin;
///     "ViewGeometry"   a position, size, z-order or tail position that is not finite;
///     "LifelineChain"  view lifelines whose `previous` and `next` disagree, a chain that
///                      loops, or a chain that holds a lifeline together with a lifeline
///                      nested in it;
///     "TopLevel"       either model holds another top-level element besides the
///                      interaction (syntax) or the view diagram (view), such as a second
///                      diagram or a loose operand info;
///     "BackendId"      two lifelines with a backend element of the same id.
/// Either way no diagram exists afterwards. Every text that the library itself wrote
/// passes these checks.
class SD_CORE_API SerializedSequenceDiagram {
public:
  /// Copies `name`, takes `syntax` over; no views yet.
  SerializedSequenceDiagram(std::u16string const& name, std::u16string&& syntax);
  ~SerializedSequenceDiagram();
  SerializedSequenceDiagram(SerializedSequenceDiagram const&);
  SerializedSequenceDiagram& operator=(SerializedSequenceDiagram const&);
  SerializedSequenceDiagram(SerializedSequenceDiagram&&) noexcept;
  SerializedSequenceDiagram& operator=(SerializedSequenceDiagram&&) noexcept;

  /// Moves one view text in; a text equal to one already held is dropped.
  void addView(std::u16string&& view);

  std::u16string const& getName() const noexcept { return name; }
  std::u16string const& getSyntax() const noexcept { return syntax; }
  std::unordered_set<std::u16string> const& getViews() const noexcept { return views; }

private:
  std::u16string name;
  std::u16string syntax;
  std::unordered_set<std::u16string> views;
};

} // namespace sd::core
