// Doubles in both text forms: every value, the sign of zero included, comes back bit for bit
// wherever a double is held (plain, optional, either half of a pair, an optional pair).
#include "IoFixtures.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace iotest {
namespace {

using namespace qf::zero;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

RecordImpl* record(ModelElement const& e) { return static_cast<RecordImpl*>(e.get()); }

/// A record whose doubles all hold `value`. Each is first set to 1 so that the write of
/// the value is a change whatever the default.
Model recordWith(double value) {
  registerMetamodel();
  Model m = Model::create();
  Transaction t = m->beginTransaction(false);
  ModelElementImpl* e = m->createElement(recordClass(), uuidOf(1));
  for (char const* name : {"real", "maybeReal"}) {
    m->setValue(*e, recordProperty(name), Value(1.0));
    m->setValue(*e, recordProperty(name), Value(value));
  }
  for (char const* name : {"pair", "maybePair"}) {
    m->setValue(*e, recordProperty(name), Value(DoublePair{1.0, 1.0}));
    m->setValue(*e, recordProperty(name), Value(DoublePair{value, -value}));
  }
  EXPECT_EQ(t.commit(), 0);
  return m;
}

void expectDoubles(RecordImpl const& r, double value, char const* form) {
  SCOPED_TRACE(form);
  EXPECT_TRUE(sameBits(r.real, value));
  ASSERT_TRUE(r.maybeReal);
  EXPECT_TRUE(sameBits(*r.maybeReal, value));
  EXPECT_TRUE(sameBits(r.pair[0], value));
  EXPECT_TRUE(sameBits(r.pair[1], -value));
  ASSERT_TRUE(r.maybePair);
  EXPECT_TRUE(sameBits((*r.maybePair)[0], value));
  EXPECT_TRUE(sameBits((*r.maybePair)[1], -value));
}

TEST(NumberForms, doubles_come_back_bit_for_bit_in_xml_and_json) {
  double const values[] = {-0.0,
                           0.0,
                           0.1,
                           -1.0 / 3,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity()};
  for (double value : values) {
    SCOPED_TRACE(value);
    Model original = recordWith(value);
    ASSERT_TRUE(sameBits(record(original->getTopLevelElements()[0])->real, value));

    std::u16string xml = toXml(original);
    Model fromXml = Model::create();
    loadXml(fromXml, xml);
    expectDoubles(*record(fromXml->getTopLevelElements()[0]), value, "xml");
    EXPECT_EQ(toXml(fromXml), xml);

    std::vector<ModelElement> top = original->getTopLevelElements();
    std::u16string json = toJson(top);
    Model fromJson = Model::create();
    std::vector<ModelElement> parsed = loadJson(fromJson, json);
    ASSERT_EQ(parsed.size(), 1u);
    expectDoubles(*record(parsed[0]), value, "json");
    EXPECT_EQ(toJson(parsed), json);
  }
}

} // namespace
} // namespace iotest
