// The edit interface that SequenceDiagram::modify hands to the caller's function: every
// edit operation of a diagram over its syntax and view models.
#pragma once

#include <sd/core/ConditionElement.hpp>
#include <sd/core/ConditionParseItem.hpp>
#include <sd/core/ConditionTriggerTuple.hpp>
#include <sd/core/Export.hpp>
#include <sd/core/PotentialConditionData.hpp>
#include <sd/core/RestoreDeletedElementsInfo.hpp>
#include <sd/core/RestoredElementsInfo.hpp>
#include <sd/core/Types.hpp>

#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/uuid/uuid.hpp>

#include <set>
#include <vector>

namespace sd::core {

/// Edit operations over the two models of one diagram. Only the diagram creates one.
///
/// Every edit operation is const: edits change the models, never this object (apart from
/// the two caches of the top-level elements). They run inside the caller's transactions
/// (`SequenceDiagram::modify`); failures raise message ids of catalog
/// "sequencediagram:Command" (see the table in Operations.cpp) or pass the framework's ids
/// through, and the caller's bracket then discards every change of the edit.
///
/// The view-twin convention: every shown syntax element has one view element whose
/// `syntaxElement` is the syntax element's uuid, registered in the root view `Diagram`'s
/// `viewElements` map under that uuid.
class SD_CORE_API Operations {
public:
  Operations(qf::zero::Model syntaxModel, qf::zero::Model viewModel);
  ~Operations();
  Operations(Operations const&) = delete;
  Operations& operator=(Operations const&) = delete;

  qf::zero::Model const& getSyntaxModel() const noexcept { return syntaxModel; }
  qf::zero::Model const& getViewModel() const noexcept { return viewModel; }

  /// The syntax model's top-level `Interaction`, cached on first use.
  sequencediagram::lang::syntax::Interaction const& getInteraction() const;
  /// The view model's top-level `Diagram`, cached on first use.
  sequencediagram::lang::view::Diagram const& getRootDiagram() const;

  /// Stores `on` and lays the view out at once when it changes the setting. No transaction
  /// of its own: the layout writes into the caller's open transactions.
  void keepViewInSync(bool on);
  bool isViewInSync() const noexcept { return viewInSync; }
  /// Lays the view out when view sync is on.
  void syncView() const;
  /// Lays the view out whatever view sync says.
  void forceFullLayout() const;
  /// Raises the interaction's change level by one; the view diagram takes the same value.
  void updateModelChangeLevel() const;

  // ---- lifelines -------------------------------------------------------------------------
  boost::uuids::uuid addLifeline(ustring const& name, ustring const& backendId, boost::uuids::uuid const& parent,
                                 boost::uuids::uuid const& sibling) const;
  /// Moves the view lifelines `lifelines` (and their syntax lifelines) under the view
  /// lifeline `parent` (nil: top level), behind the view lifeline `after` (nil: first in
  /// the chain), in the vector's order. "InvalidModelElement", before anything changes, for
  /// a uuid that names no view lifeline of a syntax lifeline, and for an `after` that is one
  /// of the moved lifelines or is not in the target collection (a lifeline of another row,
  /// or `parent` itself). The framework's ids pass through, among them "qf0:messages"
  /// "ContainmentCycle" for a `parent` that is one of the moved lifelines or lies below one.
  void moveLifelines(std::vector<boost::uuids::uuid> const& lifelines, boost::uuids::uuid const& after,
                     boost::uuids::uuid const& parent) const;
  void renameLifeline(boost::uuids::uuid const& element, ustring const& name) const;
  void namedElementNameChangedFromBackend(boost::uuids::uuid const& element, ustring const& name) const;
  /// Sets the backend element's id. For a lifeline's backend element, an id that another
  /// lifeline already has is refused ("DuplicateLifelineError" with that lifeline's derived
  /// name) before any change.
  void changeUri(boost::uuids::uuid const& backendElement, ustring const& backendId) const;

  // ---- messages and fragment moves -------------------------------------------------------
  /// A message with its two ends (on lifelines, or gates for nil lifelines) linked behind
  /// `anchor` (nil: the operand's head fragment) in `operand`'s chain. The anchor must be a
  /// fragment of that chain other than its tail, else "InvalidModelElement" before anything
  /// is created.
  boost::uuids::uuid createMessage(ustring const& name, ustring const& backendId, ustring const& startName,
                                   ustring const& startBackendId, boost::uuids::uuid const& startLifeline,
                                   ustring const& endName, ustring const& endBackendId,
                                   boost::uuids::uuid const& endLifeline, boost::uuids::uuid const& anchor,
                                   boost::uuids::uuid const& operand) const;
  /// Moves the fragments (message ends, composite fragments), in list order, directly
  /// behind `anchor` (nil: the head fragment of `operand`) in `operand`'s chain. Refused with
  /// "InvalidModelElement" before anything moves: an anchor that is not in that chain or is
  /// its tail, an anchor among the moved fragments, a head or tail fragment in the list, a
  /// uuid listed twice. The framework's ids pass through, among them "qf0:messages"
  /// "ContainmentCycle" for a composite fragment moved into one of its own operands (an
  /// anchor inside a moved composite fragment).
  void moveFragments(std::vector<boost::uuids::uuid> const& fragments, boost::uuids::uuid const& anchor,
                     boost::uuids::uuid const& operand) const;

  // ---- composite fragments and operands ---------------------------------------------------
  /// A new composite fragment of `kind` (one of the composite-fragment classes, else
  /// "InvalidModelElement") behind `anchor` (nil: the head fragment) in `operand`'s chain;
  /// the anchor is checked as for createMessage, before the fragment exists.
  boost::uuids::uuid createCompositeFragment(ustring const& name, qf::zero::meta::Class const& kind,
                                             boost::uuids::uuid const& anchor, boost::uuids::uuid const& operand) const;
  boost::uuids::uuid createOperand(boost::uuids::uuid const& precedingOperand,
                                   boost::uuids::uuid const& compositeFragment) const;
  /// Gives `operand` the operand info that matches the kind of its composite fragment. An
  /// operand that has an info already is left as it is (its info and guard stay); so is an
  /// operand without a fragment, or of a kind without infos.
  void createOperandInfo(sequencediagram::lang::syntax::Operand const& operand) const;
  void setLoopBounds(boost::uuids::uuid const& loopFragment, unsigned int min, unsigned int max) const;

  // ---- condition elements, message and operand conditions (main/OperationsConditions.cpp) -
  /// A new syntax condition element named by the parsed element's parts (head, then
  /// hierarchy) with one backend element, whose id is what `data`'s condition-data map holds
  /// for the head name (empty when the map lacks it).
  boost::uuids::uuid createConditionElement(ConditionElement const& element, PotentialConditionData const& data) const;
  /// A new `MessageTrigger` (type None) or `SignalTrigger` on a new condition element of the
  /// tuple's element.
  boost::uuids::uuid createConditionTrigger(ConditionTriggerTuple const& trigger,
                                            PotentialConditionData const& data) const;
  /// A new `ConditionConstraint` holding a new condition element for each element item, in
  /// item order; its parsed expression is `expression` with each element's dotted path
  /// replaced by "//".
  boost::uuids::uuid createConditionConstraint(ustring const& expression, std::vector<ConditionParseItem> const& items,
                                               PotentialConditionData const& data) const;
  /// A new `MessageTrigger` on an empty condition element: text that named no candidate.
  boost::uuids::uuid createOrphanedTrigger() const;
  /// A new `ConditionConstraint` with `text` as expression and parsed expression and one
  /// empty condition element: text that did not parse.
  boost::uuids::uuid createOrphanedConditionConstraint(ustring const& text) const;
  /// Parses a message condition «trigger[constraint]» and replaces the trigger, constraint,
  /// type and condition text of the message's definition. A trigger is a signal trigger only
  /// when "(" follows its keyword; a bare reference to a known port whose name begins with
  /// or equals a keyword («risingEdge.s», «rising») is a message trigger on that port.
  void setMessageCondition(boost::uuids::uuid const& message, ustring const& text,
                           PotentialConditionData const& data) const;
  /// Parses the guard of an alt, opt or loop operand and replaces its info's constraint and
  /// condition text; other kinds raise "OperandTypeDoesNotSupportGuardCondition".
  void setOperandCondition(boost::uuids::uuid const& operand, ustring const& text,
                           PotentialConditionData const& data) const;

  // ---- orphan styles ---------------------------------------------------------------------
  /// Adds (`orphaned` true) or removes the orphan style of a syntax element on the view
  /// twin that shows it: "viewElementOrphaned" on a lifeline's, message's or message end's
  /// own twin, "messageLabelOrphaned" on the twin of a message definition's message,
  /// "operandLabelOrphaned" on the twin of an alt, opt or loop operand info's operand; any
  /// other element gets the empty name on its own twin. One styler pass of its own per call
  /// (which raises the change level once). "InvalidModelElement" when `element` names no
  /// valid element of the syntax model.
  void updateReferencedElementOrphanState(boost::uuids::uuid const& element, bool orphaned) const;

  // ---- delete and restore (main/Operations_deleteRestore.cpp) ------------------------------
  /// Removes the named syntax elements and view elements, every element that cannot stay
  /// without them (child lifelines, the messages on removed lifelines, both ends and the
  /// definition of a message, an operand's chain, a composite fragment whose operands all
  /// go) and every view twin of a removed syntax element; a named view element takes its
  /// syntax element along. "InvalidModelElement" for a uuid that names no element of its
  /// model, "DeleteUnsupportedElement" when the removal would reach the interaction, its
  /// root fragment or that fragment's operand, the view diagram, a timing constraint or an
  /// actual gate, or would take an element that no restore could give back to the owner
  /// that stays (a backend element, condition trigger, constraint or condition element named
  /// without the element that holds it), a view element that is not the registered twin of
  /// its syntax element (or names none), a lifeline without its view lifeline, a run of view
  /// lifelines that does not fit its lifelines' collection, or a composite fragment held by
  /// an operand other than the one whose chain holds it; both are raised before anything
  /// changes. An operand takes along the messages and composite fragments it holds, wherever
  /// their ends lie. Returns the snapshot from which `restoreDeletedElements` puts
  /// everything back under the same uuids, each member of a collection at its old position.
  RestoreDeletedElementsInfo deleteElements(std::set<boost::uuids::uuid> const& syntaxElements,
                                            std::set<boost::uuids::uuid> const& viewElements) const;
  /// Puts the elements of a snapshot back where they were and returns their uuids. Meant for
  /// a model in the state that the deletion left; besides the framework's refusals of the
  /// snapshot texts (an element that is back already: "DuplicateUuid"; a neighbour or a
  /// lifeline that is gone since: "UnresolvedReference"), it raises "InvalidModelElement"
  /// when a recorded parent or previous operand is missing, "RestoreConflict" when the
  /// neighbours that the elements had in a fragment chain, in a chain of view lifelines or
  /// among a fragment's operands no longer stand next to each other in the same place, and,
  /// before any change, "DuplicateLifelineError" (the derived name of the other lifeline)
  /// when another lifeline has taken the backend id of a lifeline to restore. The caller's
  /// bracket then discards the partial restore. An empty `info` restores nothing.
  RestoredElementsInfo restoreDeletedElements(RestoreDeletedElementsInfo const& info) const;

  // ---- lookups used by the edit operations (defined in main/OperationsLookups.hpp) ---------
  /// The element of class T (a subclass counts) with that uuid in T's model, or
  /// "InvalidModelElement".
  template <class T> T getElementOrThrow(boost::uuids::uuid const& uuid) const;
  /// The view lifeline registered for `syntaxLifeline`, or "InvalidModelElement".
  sequencediagram::lang::view::Lifeline getViewLifeline(sequencediagram::lang::view::Diagram const& rootDiagram,
                                                        qf::zero::ModelElement const& syntaxLifeline) const;

private:
  /// Stores an operand's guard for the operand-info kinds that have one (defined in
  /// main/OperationsConditions.cpp).
  class SetOperandConditionVisitor;

  // ---- helpers shared by the edit operations (main/OperationsFragments.cpp) --------------
  /// Sets `twin`'s `syntaxElement` to `syntaxElement` and registers the twin in the root
  /// diagram's `viewElements` under that uuid.
  void registerViewTwin(sequencediagram::lang::view::ViewElement const& twin,
                        boost::uuids::uuid const& syntaxElement) const;
  /// A new plain view element registered as the twin of `syntaxElement`.
  void createViewTwin(boost::uuids::uuid const& syntaxElement) const;
  /// The fragment after which new or moved fragments go: the operand's head fragment for a
  /// nil `anchor`, else the fragment `anchor`; "InvalidModelElement" when it is missing, not
  /// in the operand's chain, or the chain's tail.
  sequencediagram::lang::syntax::Fragment getAnchorFragment(sequencediagram::lang::syntax::Operand const& operand,
                                                            boost::uuids::uuid const& anchor) const;

  qf::zero::Model syntaxModel;
  qf::zero::Model viewModel;
  bool viewInSync = false;
  mutable sequencediagram::lang::syntax::Interaction interaction;
  mutable sequencediagram::lang::view::Diagram rootDiagram;
};

} // namespace sd::core
