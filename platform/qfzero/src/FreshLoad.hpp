// Building a text's elements into a model that holds no live element.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>

#include <cstddef>
#include <vector>

namespace qf::zero {

/// Builds the elements of a text into a model that holds no live element (a load into a
/// fresh model), inside the transaction that takes the model's writes. Elements are made,
/// linked and filled in with nothing recorded but their creation, which `commit` writes
/// into the transaction, one record per element: undoing a creation takes the element out
/// of the model and empties it, so nothing else needs undoing, and the report names a
/// created element once, so nothing else needs reporting. The model's indexes take the
/// elements at `commit`, with their final values.
///
/// Without a commit, the destructor takes every element made back out of the model, which
/// is then exactly as it was: no element, index entry, extent or top-level entry remains.
///
/// The caller keeps the text's rules (classes that the containment or reference takes, a
/// single containment given once, map keys present); this class keeps the model's: the
/// uuid table, the extents, the top-level set and the opposite ends.
class FreshLoad {
public:
  /// True when `model` holds no live element, so a load into it may be built this way.
  static bool applies(ModelImpl const& model) noexcept { return model.size() == 0; }

  /// `expected` is the number of elements coming, to size the uuid table (a hint).
  /// Refused with "qf0:messages" "NoActiveTransaction" when no transaction of `model` takes
  /// writes.
  FreshLoad(ModelImpl& model, std::size_t expected);
  ~FreshLoad();
  FreshLoad(FreshLoad const&) = delete;
  FreshLoad& operator=(FreshLoad const&) = delete;

  /// A new element of the concrete class `c` under the uuid `id` (not nil), in no container
  /// and not yet top-level; null when the model holds `id` already. Its attributes may be
  /// stored into its fields directly until `commit`. A change point of the fault injection.
  ModelElementImpl* create(meta::Class const& c, Uuid const& id);
  /// Makes `e`, an element of this load in no container, a top-level element.
  void top(ModelElementImpl& e);
  /// Puts `child`, an element of this load in no container, into containment `p` of
  /// `owner`: appended to a list, under its key in a map (the key must be set; false, and
  /// nothing changed, when another element holds it), or as the value of a single one.
  bool attach(ModelElementImpl& owner, meta::Property const& p, ModelElementImpl& child);
  /// Sets single reference `p` of `e` to `target`; both are elements of this load, and the
  /// opposite ends are kept in step as a recorded write keeps them.
  void link(ModelElementImpl& e, meta::Property const& p, ModelElementImpl* target);
  /// Puts every element made into the model's indexes and writes their creation records.
  void commit();

private:
  ModelImpl& model_;
  std::vector<ModelElementImpl*> made_; ///< in creation order; the model holds a count on each
  bool indexing_ = false;               ///< index entries may exist
  bool committed_ = false;
};

} // namespace qf::zero
