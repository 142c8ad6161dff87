// The inner state of a model: element store, indexes, open transactions and listeners.
#pragma once

#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <boost/random/mersenne_twister.hpp>
#include <boost/uuid/random_generator.hpp>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qf::zero {

/// One undoable change. The same records build the change report at the outermost commit.
struct Change {
  enum class Kind : std::uint8_t {
    Create,     ///< element created
    Destroy,    ///< element destroyed
    Set,        ///< attribute or single reference of `element` set; `old` is the previous value
    ListInsert, ///< `other` inserted at `position` into list `property` of `element`
    ListErase,  ///< `other` erased from `position`
    MapInsert,  ///< `other` registered under key `old` in map `property` of `element`
    MapErase,   ///< `other` removed from key `old`
    Container,  ///< container of `element` changed; `old` and `oldContaining` were the previous
  };
  Kind kind;
  std::uint32_t position = 0;
  ModelElement element;
  meta::Property const* property = nullptr;
  Value old;
  meta::Property const* oldContaining = nullptr;
  ModelElement other;
};

struct TransactionState {
  TransactionState(Model m, TransactionState* p, bool cmd) : model(std::move(m)), parent(p), command(cmd) {}
  ~TransactionState();
  TransactionState(TransactionState const&) = delete;
  TransactionState& operator=(TransactionState const&) = delete;

  Model model;
  TransactionState* parent;
  bool open = true;
  bool command;
  std::vector<Change> log;
};

/// Open-addressing table of elements keyed by their uuid; the key lives in the element.
/// Beside each slot a 16-bit tag says whether it is empty, a tombstone, or holds an element
/// whose uuid hash has that fingerprint, so a probe reads the element only on a likely hit.
class UuidTable {
public:
  ModelElementImpl* find(Uuid const& id) const noexcept;
  void insert(ModelElementImpl* e);
  void erase(ModelElementImpl* e) noexcept;
  std::size_t size() const noexcept { return live_; }
  template <class F> void forEach(F&& f) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (tags_[i] > kTomb)
        f(slots_[i]);
  }
  std::size_t capacity() const noexcept { return slots_.size(); }

private:
  static constexpr std::uint16_t kEmpty = 0;
  static constexpr std::uint16_t kTomb = 1;
  static std::size_t hash(Uuid const& id) noexcept;
  /// The fingerprint of a hash: its top 16 bits, moved clear of the two marker values.
  static std::uint16_t tagOf(std::size_t h) noexcept {
    auto t = static_cast<std::uint16_t>(h >> 48);
    return t > kTomb ? t : static_cast<std::uint16_t>(t + 2);
  }
  void rehash(std::size_t capacity);
  std::vector<ModelElementImpl*> slots_;
  std::vector<std::uint16_t> tags_;
  std::size_t live_ = 0;
  std::size_t used_ = 0; ///< live entries and tombstones
};

using PropertyIndex = std::unordered_map<Value, std::vector<ModelElementImpl*>, ValueHash>;

struct ModelImpl::State {
  Uuid uuid;
  UuidTable table;
  std::vector<std::vector<ModelElementImpl*>> extents; ///< by class id
  std::vector<ModelElementImpl*> topLevel;
  std::vector<std::unique_ptr<PropertyIndex>> indexes; ///< by property id
  /// Reference properties without an opposite that hold an index in this model.
  std::vector<meta::Property const*> plainReferences;
  /// Per class id: the indexed properties of the class.
  std::vector<std::unique_ptr<std::vector<meta::Property const*>>> indexedByClass;
  std::vector<TransactionState*> open;
  std::vector<ListenerHolder> listeners;
  std::uint64_t sequence = 0;
  boost::uuids::basic_random_generator<boost::random::mt19937> uuids;

  State();
};

/// True for properties that the model indexes: flagged attributes and plain references
/// without an opposite (their index is how references to a destroyed element are found).
inline bool isIndexed(meta::Property const& p) noexcept {
  return (p.getKind() == meta::PropertyKind::Attribute && p.isIndexed()) ||
         (p.getKind() == meta::PropertyKind::Reference && p.getOpposite() == nullptr);
}

} // namespace qf::zero
