// The record behind RestoreDeletedElementsInfo: the JSON texts of the deleted elements and
// the restorers that put each element back into its parent.
#pragma once

#include <sd/core/Types.hpp>

#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace sd::core {

class Operations;

/// Remembers where one removed element sat in its parent. The concrete restorers, one per
/// kind of parent collection, live in main/Operations_deleteRestore.cpp.
class ElementParentRestorer {
public:
  ElementParentRestorer(boost::uuids::uuid const& element, boost::uuids::uuid const& required,
                        std::size_t position = 0)
      : elementUuid(element), requiredElementUuid(required), elementPosition(position) {}
  virtual ~ElementParentRestorer() = default;
  ElementParentRestorer(ElementParentRestorer const&) = delete;
  ElementParentRestorer& operator=(ElementParentRestorer const&) = delete;

  /// Re-attaches the element named by `getElementUuid()`, which the snapshot's texts have put
  /// back into its model, to its recorded parent. Syntax lookups search the syntax model of
  /// `operations`.
  virtual void restore(Operations const& operations, qf::zero::Model const& viewModel,
                       sequencediagram::lang::syntax::Interaction const& interaction,
                       sequencediagram::lang::view::Diagram const& rootDiagram) const = 0;

  /// The removed element.
  boost::uuids::uuid const& getElementUuid() const noexcept { return elementUuid; }
  /// An element that must be back in its place before this one is re-attached (a child
  /// lifeline's parent, an operand's previous sibling); nil when there is none.
  boost::uuids::uuid const& getRequiredElementUuid() const noexcept { return requiredElementUuid; }
  /// Where the element stood in its parent's collection. Members of one collection are put
  /// back in ascending order of it, so that each goes back to its old position.
  std::size_t getElementPosition() const noexcept { return elementPosition; }

private:
  boost::uuids::uuid elementUuid;
  boost::uuids::uuid requiredElementUuid;
  std::size_t elementPosition;
};

using ElementParentRestorers = std::vector<std::unique_ptr<ElementParentRestorer>>;

/// A deleted lifeline and one backend id that it stood for.
struct LifelineBackendId {
  boost::uuids::uuid lifeline;
  ustring backendId;
};

/// One run of consecutive chain members among the deleted elements: the neighbour before it
/// and the one after it (nil: the run began or ended its chain), its first member and its
/// length, and for fragments the operand whose chain held it.
struct ChainGap {
  boost::uuids::uuid before;
  boost::uuids::uuid after;
  boost::uuids::uuid first;
  std::size_t length = 0;
  boost::uuids::uuid holder;
};

/// What a restore checks before it puts anything back, recorded by the deletion while the
/// elements stood in place: the backend ids of the deleted lifelines, and the runs of
/// deleted fragments and view lifelines with their neighbours.
struct RestoreChecks {
  std::vector<LifelineBackendId> lifelineBackendIds;
  std::vector<ChainGap> fragmentGaps;
  std::vector<ChainGap> lifelineGaps;
};

/// The snapshot of one deletion: one (text, restorers) pair per model, the syntax pair first.
/// Destroying it destroys the view pair, then the syntax pair.
class RestoreDeletedElementsInfoImpl {
public:
  RestoreDeletedElementsInfoImpl(ustring&& syntaxJson, ElementParentRestorers&& syntaxRestorers,
                                 ustring&& viewJson, ElementParentRestorers&& viewRestorers,
                                 RestoreChecks&& checks = {})
      : syntaxElementsJson(std::move(syntaxJson)), syntaxParentRestorers(std::move(syntaxRestorers)),
        viewElementsJson(std::move(viewJson)), viewParentRestorers(std::move(viewRestorers)),
        restoreChecks(std::move(checks)) {}

  /// The framework's JSON text of every deleted syntax element, as it was before the deletion.
  ustring const& getSyntaxElementsJson() const noexcept { return syntaxElementsJson; }
  ElementParentRestorers const& getSyntaxParentRestorers() const noexcept { return syntaxParentRestorers; }
  /// The JSON text of every deleted view element.
  ustring const& getViewElementsJson() const noexcept { return viewElementsJson; }
  ElementParentRestorers const& getViewParentRestorers() const noexcept { return viewParentRestorers; }
  /// What the restore checks first: a restore refuses to bring back a lifeline whose backend
  /// id another lifeline has taken since, or a run whose neighbours no longer stand together.
  RestoreChecks const& getRestoreChecks() const noexcept { return restoreChecks; }

private:
  ustring syntaxElementsJson;
  ElementParentRestorers syntaxParentRestorers;
  ustring viewElementsJson;
  ElementParentRestorers viewParentRestorers;
  RestoreChecks restoreChecks;
};

} // namespace sd::core
