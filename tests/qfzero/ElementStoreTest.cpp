// The element store of a large model: its chunks go back to the system once their elements
// are gone, whether the elements are destroyed in a live model or go with their model.
#include "TestModel.hpp"

#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

#include <malloc.h>

namespace qftest {
namespace {

using qf::zero::Transaction;

constexpr std::size_t kElements = 400000;

/// Bytes malloc holds for live blocks, mapped blocks included.
std::size_t held() {
  struct mallinfo2 const info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::vector<Node> build(Model const& model) {
  std::vector<Node> nodes;
  nodes.reserve(kElements);
  Transaction t = model->beginTransaction();
  for (std::size_t i = 0; i < kElements; ++i)
    nodes.push_back(create<Node>(model));
  EXPECT_EQ(t.commit(), 0);
  return nodes;
}

class ElementStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    mm();
    before = held();
  }
  std::size_t before = 0;
};

TEST_F(ElementStoreTest, ChunksGoBackWhenTheirElementsAreDestroyed) {
  Model model = Model::create();
  std::vector<Node> nodes = build(model);
  ASSERT_GT(held(), before + kElements * sizeof(NodeImpl));
  Transaction t = model->beginTransaction();
  for (Node const& n : nodes)
    destroy(n);
  EXPECT_EQ(t.commit(), 0);
  nodes.clear();
  EXPECT_EQ(model->size(), 0u);
  // What stays: the chunk the model still fills and its uuid table's slots.
  EXPECT_LT(held(), before + kElements * sizeof(NodeImpl) / 2);
}

TEST_F(ElementStoreTest, ChunksGoBackWithTheirModel) {
  {
    Model model = Model::create();
    build(model);
    ASSERT_GT(held(), before + kElements * sizeof(NodeImpl));
  }
  EXPECT_LT(held(), before + (std::size_t{1} << 20));
}

} // namespace
} // namespace qftest
