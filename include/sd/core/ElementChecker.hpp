// The orphan check: which elements of a diagram the backend no longer matches, the orphan
// styles that follow from it, and the feature flag that widens it to conditions.
#pragma once

#include <sd/core/BackendInterface.hpp>
#include <sd/core/Export.hpp>

#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <boost/uuid/uuid.hpp>

#include <tuple>
#include <type_traits>
#include <vector>

class VkFeature;

/// The feature flag "SDMessageOperandOrphanHighlighting" of the host's feature-flag
/// facility, made when the library is loaded. While its value is greater than 0 the orphan
/// check also covers message definitions and alt, opt and loop operand infos.
extern "C" SD_CORE_API VkFeature* const VKFEAT_SDMessageOperandOrphanHighlighting;

namespace sd::core {

class SequenceDiagram;

/// Whether a syntax class has an orphan check of its own: `Lifeline`, `MessageEnd`,
/// `Message`, `ConditionElement`, `MessageDefinition` and the alt, opt and loop operand
/// infos. The checks below exist only for these classes.
template <class T> struct is_reference_element : std::false_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::Lifeline> : std::true_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::MessageEnd> : std::true_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::Message> : std::true_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::ConditionElement> : std::true_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::MessageDefinition> : std::true_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::AltOperandInfo> : std::true_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::OptOperandInfo> : std::true_type {};
template <> struct is_reference_element<sequencediagram::lang::syntax::LoopOperandInfo> : std::true_type {};

/// One entry per checked element: its uuid, and `true` when it is orphaned.
using OrphanedElementStatus = std::vector<std::tuple<boost::uuids::uuid, bool>>;

/// The orphan check, as free-standing operations; it keeps nothing between calls. Whether
/// an element still matches is the backend's answer, asked element by element with the
/// values read through the diagram's syntax getter. A getter that cannot read an element
/// (missing, or of another class) and an exception of the backend reach the caller, and
/// then nothing is styled.
class SD_CORE_API ElementChecker {
public:
  ElementChecker() = delete;

  /// Checks every lifeline, message and formal gate, and while the feature flag is on also
  /// every message definition and alt, opt and loop operand info, in that order of classes
  /// (within a class in no particular order). A check that fails with a diagnostic counts
  /// as not orphaned. Changes nothing.
  static OrphanedElementStatus getOrphanedElementStatus(SequenceDiagram const& diagram);
  /// Computes the status, then in one `modify` adds the orphan style of every orphaned
  /// entry and removes it from every other one.
  static OrphanedElementStatus styleOrphanedElements(SequenceDiagram& diagram);
  /// Styles the diagram as `styleOrphanedElements` does, although the diagram is taken as
  /// const, and says whether some element is orphaned.
  static bool hasOrphanedElements(SequenceDiagram const& diagram);

  /// The backend's answer for the element of class T with that uuid. For a message
  /// definition: not orphaned without condition text; else its trigger element's answer
  /// when that is a diagnostic or orphaned; else the first diagnostic or orphaned answer of
  /// its constraint elements (all of them asked), else not orphaned. For an operand info:
  /// not orphaned without condition text; orphaned with text but no constraint elements;
  /// else its constraint elements' answers combined alike.
  template <class T>
  static std::enable_if_t<is_reference_element<T>::value, OrphanCheckResult>
  isElementOrphanedOrError(SequenceDiagram const& diagram, boost::uuids::uuid const& element);

  /// `isElementOrphanedOrError` with a diagnostic discarded and taken as not orphaned; not
  /// for `ConditionElement`.
  template <class T>
  static std::enable_if_t<is_reference_element<T>::value &&
                              !std::is_same_v<T, sequencediagram::lang::syntax::ConditionElement>,
                          bool>
  isElementOrphaned(SequenceDiagram const& diagram, boost::uuids::uuid const& element);
};

// The checks are defined in the library for every admitted class: each class's own check
// as a specialisation, the boolean form once for all of them.
#define SD_ELEMENT_CHECKER_CLASS(C)                                                                          \
  template <>                                                                                                \
  SD_CORE_API OrphanCheckResult ElementChecker::isElementOrphanedOrError<sequencediagram::lang::syntax::C>(  \
      SequenceDiagram const&, boost::uuids::uuid const&);
#define SD_ELEMENT_CHECKER_BOOL(C)                                                                           \
  extern template SD_CORE_API bool ElementChecker::isElementOrphaned<sequencediagram::lang::syntax::C>(      \
      SequenceDiagram const&, boost::uuids::uuid const&);
SD_ELEMENT_CHECKER_CLASS(Lifeline)
SD_ELEMENT_CHECKER_CLASS(MessageEnd)
SD_ELEMENT_CHECKER_CLASS(Message)
SD_ELEMENT_CHECKER_CLASS(ConditionElement)
SD_ELEMENT_CHECKER_CLASS(MessageDefinition)
SD_ELEMENT_CHECKER_CLASS(AltOperandInfo)
SD_ELEMENT_CHECKER_CLASS(OptOperandInfo)
SD_ELEMENT_CHECKER_CLASS(LoopOperandInfo)
SD_ELEMENT_CHECKER_BOOL(Lifeline)
SD_ELEMENT_CHECKER_BOOL(MessageEnd)
SD_ELEMENT_CHECKER_BOOL(Message)
SD_ELEMENT_CHECKER_BOOL(MessageDefinition)
SD_ELEMENT_CHECKER_BOOL(AltOperandInfo)
SD_ELEMENT_CHECKER_BOOL(OptOperandInfo)
SD_ELEMENT_CHECKER_BOOL(LoopOperandInfo)
#undef SD_ELEMENT_CHECKER_CLASS
#undef SD_ELEMENT_CHECKER_BOOL

} // namespace sd::core
