// The block map behind map containments against std::map: the same entries in the same
// order after inserts (in key order, reversed and random), hinted inserts, erases by key
// and by position, across many block splits and emptied blocks.
#include <qf/zero/UuidElementMap.hpp>

#include <boost/uuid/uuid.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using qf::zero::ModelElementImpl;
using qf::zero::Uuid;
using qf::zero::UuidElementMap;

Uuid uuidOf(std::uint64_t high, std::uint64_t low) {
  Uuid u{};
  for (int i = 0; i < 8; ++i) {
    u.data[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    u.data[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  return u;
}

ModelElementImpl* valueOf(std::size_t i) { return reinterpret_cast<ModelElementImpl*>(8 * (i + 1)); }

void expectSame(UuidElementMap const& map, std::map<Uuid, ModelElementImpl*> const& model) {
  ASSERT_EQ(map.size(), model.size());
  EXPECT_EQ(map.empty(), model.empty());
  auto it = map.begin();
  for (auto const& [key, value] : model) {
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->first, key);
    EXPECT_EQ(it->second, value);
    ++it;
  }
  EXPECT_EQ(it, map.end());
}

enum class Order { Ascending, Descending, Random };

class UuidElementMapTest : public ::testing::TestWithParam<Order> {};

TEST_P(UuidElementMapTest, KeepsTheEntriesAndOrderOfAStdMap) {
  std::mt19937_64 random(42);
  std::vector<Uuid> keys;
  for (std::size_t i = 0; i < 5 * UuidElementMap::kBlock + 7; ++i)
    keys.push_back(uuidOf(random() % 64, random())); // shared high words: the low word decides
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (GetParam() == Order::Descending)
    std::reverse(keys.begin(), keys.end());
  if (GetParam() == Order::Random)
    std::shuffle(keys.begin(), keys.end(), random);

  UuidElementMap map;
  std::map<Uuid, ModelElementImpl*> model;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Every other insert goes through the hint the framework passes: the lower bound.
    if (i % 2 == 0) {
      auto const [it, fresh] = map.emplace(keys[i], valueOf(i));
      EXPECT_TRUE(fresh);
      EXPECT_EQ(it->second, valueOf(i));
    } else {
      auto const it = map.emplace_hint(map.lower_bound(keys[i]), keys[i], valueOf(i));
      EXPECT_EQ(it->first, keys[i]);
    }
    model.emplace(keys[i], valueOf(i));
  }
  expectSame(map, model);

  // A taken key keeps its entry, hinted or not; a wrong hint still inserts in order.
  EXPECT_FALSE(map.emplace(keys[3], nullptr).second);
  EXPECT_EQ(map.emplace_hint(map.begin(), keys[5], nullptr)->second, valueOf(5));
  Uuid const extra = uuidOf(~std::uint64_t{0}, 1);
  map.emplace_hint(map.begin(), extra, valueOf(999));
  model.emplace(extra, valueOf(999));
  expectSame(map, model);

  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(map.count(keys[i]), 1u);
    EXPECT_EQ(map.at(keys[i]), valueOf(i));
    EXPECT_EQ(map.lower_bound(keys[i]), map.find(keys[i]));
  }
  EXPECT_EQ(map.find(uuidOf(100, 0)), map.end());
  EXPECT_THROW(map.at(uuidOf(100, 0)), std::out_of_range);

  // Erase two thirds, by key and by position, so that whole blocks empty.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i % 3 == 0)
      continue;
    if (i % 2 == 0) {
      EXPECT_EQ(map.erase(keys[i]), 1u);
    } else {
      auto const next = map.erase(map.find(keys[i]));
      auto const expected = model.upper_bound(keys[i]);
      if (expected == model.end())
        EXPECT_EQ(next, map.end());
      else
        EXPECT_EQ(next->first, expected->first);
    }
    model.erase(keys[i]);
  }
  EXPECT_EQ(map.erase(keys[1]), 0u);
  expectSame(map, model);
  for (auto const& entry : model)
    EXPECT_EQ(map.lower_bound(entry.first)->first, entry.first);

  UuidElementMap copy = map;
  expectSame(copy, model);
  UuidElementMap moved = std::move(copy);
  expectSame(moved, model);
  copy = moved; // assigned after its move
  moved.clear();
  expectSame(copy, model);

  map.clear();
  model.clear();
  expectSame(map, model);
  map.emplace(keys[0], valueOf(0));
  EXPECT_EQ(map.begin()->first, keys[0]);
}

INSTANTIATE_TEST_SUITE_P(InsertOrders, UuidElementMapTest,
                         ::testing::Values(Order::Ascending, Order::Descending, Order::Random));

} // namespace
