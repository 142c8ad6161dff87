// The storage of a map containment: elements keyed by a uuid, iterated in key order.
#pragma once

#include <qf/zero/Value.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace qf::zero {

class ModelElementImpl;

/// An ordered map from uuid to element, with the part of `std::map`'s interface that the
/// framework and the text forms use. The entries sit in sorted blocks of at most `kBlock`
/// entries, the blocks in key order, with the first key of every block in one flat array:
/// an entry costs its 24 bytes over a block's fill (two thirds or more) instead of a
/// 64-byte tree node, and a look-up is a binary search over the flat array and one block
/// instead of a walk down a tree of nodes scattered over the heap. An insert or erase
/// moves at most a block's entries; it invalidates the iterators of the map.
class UuidElementMap {
public:
  using key_type = Uuid;
  using mapped_type = ModelElementImpl*;
  /// One entry, read like a `std::map` entry (`first`, `second`, structured bindings); a
  /// plain record, so that moving entries inside a block is one `memmove`.
  struct value_type {
    Uuid first;
    ModelElementImpl* second;
  };
  static constexpr std::size_t kBlock = 64;

  UuidElementMap() = default;
  UuidElementMap(UuidElementMap const& other) : firsts_(other.firsts_), size_(other.size_) {
    blocks_.reserve(other.blocks_.size());
    try {
      for (Block const* block : other.blocks_)
        blocks_.push_back(new Block(*block));
    } catch (...) {
      clear();
      throw;
    }
  }
  UuidElementMap(UuidElementMap&& other) noexcept { swap(other); }
  UuidElementMap& operator=(UuidElementMap other) noexcept {
    swap(other);
    return *this;
  }
  ~UuidElementMap() { clear(); }
  void swap(UuidElementMap& other) noexcept {
    blocks_.swap(other.blocks_);
    firsts_.swap(other.firsts_);
    std::swap(size_, other.size_);
  }

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = UuidElementMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type const*;
    using reference = value_type const&;

    const_iterator() = default;
    reference operator*() const noexcept { return (*map_->blocks_[block_])[item_]; }
    pointer operator->() const noexcept { return &**this; }
    const_iterator& operator++() noexcept {
      if (++item_ == map_->blocks_[block_]->size()) {
        ++block_;
        item_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator r = *this;
      ++*this;
      return r;
    }
    friend bool operator==(const_iterator const& a, const_iterator const& b) noexcept {
      return a.block_ == b.block_ && a.item_ == b.item_;
    }
    friend bool operator!=(const_iterator const& a, const_iterator const& b) noexcept { return !(a == b); }

  private:
    friend class UuidElementMap;
    const_iterator(UuidElementMap const* map, std::size_t block, std::size_t item) noexcept
        : map_(map), block_(block), item_(item) {}
    UuidElementMap const* map_ = nullptr;
    std::size_t block_ = 0;
    std::size_t item_ = 0;
  };
  using iterator = const_iterator;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const_iterator begin() const noexcept { return const_iterator(this, 0, 0); }
  const_iterator end() const noexcept { return const_iterator(this, blocks_.size(), 0); }

  /// The first entry whose key is not below `key`.
  const_iterator lower_bound(Uuid const& key) const noexcept {
    if (blocks_.empty())
      return end();
    std::size_t const b = blockFor(key);
    Block const& block = *blocks_[b];
    std::size_t lo = 0;
    std::size_t hi = block.size();
    while (lo < hi) {
      std::size_t const mid = (lo + hi) / 2;
      if (less(block[mid].first, key))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo == block.size() ? const_iterator(this, b + 1, 0) : const_iterator(this, b, lo);
  }
  const_iterator find(Uuid const& key) const noexcept {
    const_iterator it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
  }
  std::size_t count(Uuid const& key) const noexcept { return find(key) != end() ? 1 : 0; }
  ModelElementImpl* at(Uuid const& key) const {
    const_iterator it = find(key);
    if (it == end())
      throw std::out_of_range("UuidElementMap::at");
    return it->second;
  }

  /// Inserts `value` under `key` unless the key is taken; the entry under `key` and whether
  /// it is new.
  std::pair<const_iterator, bool> emplace(Uuid const& key, ModelElementImpl* value) {
    const_iterator it = lower_bound(key);
    if (it != end() && it->first == key)
      return {it, false};
    return {insertAt(it, key, value), true};
  }
  /// As `emplace`, with `hint` the entry at or after `key` (what `lower_bound` gave); a hint
  /// that is not that entry costs a search.
  const_iterator emplace_hint(const_iterator hint, Uuid const& key, ModelElementImpl* value) {
    if (!fits(hint, key))
      return emplace(key, value).first;
    if (hint != end() && hint->first == key)
      return hint;
    return insertAt(hint, key, value);
  }

  std::size_t erase(Uuid const& key) noexcept {
    const_iterator it = find(key);
    if (it == end())
      return 0;
    erase(it);
    return 1;
  }
  /// Erases the entry at `it`; the entry after it.
  const_iterator erase(const_iterator it) noexcept {
    Block& block = *blocks_[it.block_];
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(it.item_));
    --size_;
    if (block.empty()) {
      delete blocks_[it.block_];
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(it.block_));
      firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(it.block_));
      return const_iterator(this, it.block_, 0);
    }
    if (it.item_ == 0)
      firsts_[it.block_] = block.front().first;
    return it.item_ == block.size() ? const_iterator(this, it.block_ + 1, 0) : it;
  }
  void clear() noexcept {
    for (Block* block : blocks_)
      delete block;
    std::vector<Block*>().swap(blocks_);
    std::vector<Uuid>().swap(firsts_);
    size_ = 0;
  }

private:
  using Block = std::vector<value_type>;

  /// Byte-wise order of uuids (as `boost::uuids::uuid`'s `operator<`), as two word compares.
  static bool less(Uuid const& a, Uuid const& b) noexcept {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data, 8);
    std::memcpy(&b0, b.data, 8);
    if (a0 != b0)
      return __builtin_bswap64(a0) < __builtin_bswap64(b0);
    std::memcpy(&a1, a.data + 8, 8);
    std::memcpy(&b1, b.data + 8, 8);
    return __builtin_bswap64(a1) < __builtin_bswap64(b1);
  }
  /// The block that holds `key` or would take it: the last one whose first key is not above
  /// it, or the first block.
  std::size_t blockFor(Uuid const& key) const noexcept {
    std::size_t lo = 0;
    std::size_t hi = firsts_.size();
    while (lo < hi) {
      std::size_t const mid = (lo + hi) / 2;
      if (less(key, firsts_[mid]))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo == 0 ? 0 : lo - 1;
  }
  /// Whether `key` belongs at `at`: not above the entry there, above the entry before it.
  bool fits(const_iterator at, Uuid const& key) const noexcept {
    if (at.map_ != this || at.block_ > blocks_.size() ||
        (at.block_ < blocks_.size() && at.item_ >= blocks_[at.block_]->size()))
      return false;
    if (at != end() && less(at->first, key))
      return false;
    if (at.item_ > 0)
      return less((*blocks_[at.block_])[at.item_ - 1].first, key);
    return at.block_ == 0 || less(blocks_[at.block_ - 1]->back().first, key);
  }
  /// Inserts at `at`, which `fits` the key.
  const_iterator insertAt(const_iterator at, Uuid const& key, ModelElementImpl* value) {
    const_iterator const it = place(at, key, value);
    ++size_;
    return it;
  }
  /// Puts the entry in; an allocation that fails leaves the map as it was.
  const_iterator place(const_iterator at, Uuid const& key, ModelElementImpl* value) {
    firsts_.reserve(firsts_.size() + 1); // the inserts into it below cannot fail
    if (blocks_.empty()) {
      auto first = std::make_unique<Block>(1, value_type{key, value});
      blocks_.push_back(first.get());
      first.release();
      firsts_.push_back(key);
      return begin();
    }
    std::size_t b = at.block_;
    std::size_t i = at.item_;
    if (b == blocks_.size()) { // behind the last entry: at the end of the last block
      b = blocks_.size() - 1;
      i = blocks_[b]->size();
    }
    if (blocks_[b]->size() == kBlock) {
      // A full block: an entry behind its last one starts a block of its own (so a map
      // filled in key order ends with full blocks), any other splits it in halves.
      if (i == kBlock) {
        auto fresh = std::make_unique<Block>();
        fresh->reserve(kBlock);
        fresh->push_back(value_type{key, value});
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), fresh.get());
        fresh.release();
        firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(b + 1), key);
        return const_iterator(this, b + 1, 0);
      }
      auto upper = std::make_unique<Block>();
      upper->reserve(kBlock);
      Block& lower = *blocks_[b];
      upper->assign(lower.begin() + kBlock / 2, lower.end());
      Uuid const upperFirst = upper->front().first;
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), upper.get());
      upper.release();
      lower.resize(kBlock / 2);
      firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(b + 1), upperFirst);
      if (i > kBlock / 2) {
        ++b;
        i -= kBlock / 2;
      }
    }
    Block& block = *blocks_[b];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(i), value_type{key, value});
    if (i == 0)
      firsts_[b] = key;
    return const_iterator(this, b, i);
  }

  static_assert(std::is_trivially_copyable_v<value_type>, "entries move as bytes");
  /// Sorted, none empty, each below the next; owned. Pointers, so that a split moves one
  /// word per block behind it, not a vector.
  std::vector<Block*> blocks_;
  std::vector<Uuid> firsts_; ///< the first key of each block
  std::size_t size_ = 0;
};

} // namespace qf::zero
