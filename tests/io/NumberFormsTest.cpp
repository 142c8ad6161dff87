// Doubles in both text forms: every value, the sign of zero included, comes back bit for bit
// wherever a double is held (plain, optional, either half of a pair, an optional pair).
// Uuids in XML: the canonical form in either case and nothing else, as an element's id, a
// uuid value and a reference.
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

std::u16string recordText(std::u16string const& id, std::u16string const& tag, std::u16string const& link) {
  return u"<qfzero version=\"1\"><element class=\"iotest.Record\" id=\"" + id + u"\" tag=\"" + tag +
         u"\" link=\"" + link + u"\"/></qfzero>";
}

TEST(UuidForms, every_character_at_every_digit_is_read_or_refused_as_the_canonical_form_says) {
  registerMetamodel();
  std::u16string const canonical = u"0123abcd-4567-89ef-ABCD-0123456789Ef";
  Uuid expected{};
  for (std::size_t i = 0, at = 0; i < 16; ++i, at += 2) {
    if (canonical[at] == u'-')
      ++at;
    auto digit = [](char16_t c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; };
    expected.data[i] = static_cast<std::uint8_t>(digit(canonical[at]) * 16 + digit(canonical[at + 1]));
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{9}, std::size_t{20}, std::size_t{35}}) {
    for (char16_t c = 0x20; c < 0x7F; ++c) {
      if (c == u'"' || c == u'<' || c == u'&')
        continue;
      std::u16string changed = canonical;
      changed[at] = c;
      bool const hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
      std::u16string const other = uuidText16(uuidOf(2));
      std::u16string const absent = uuidText16(uuidOf(3));
      // The changed uuid as each of the three: id, value, reference (to an element that is
      // absent, so the reference is refused as unresolved once it has been read).
      auto asId = raised([&] { loadXml(Model::create(), recordText(changed, other, absent)); });
      EXPECT_EQ(asId ? asId->key() : "", hex ? "UnresolvedReference" : "InvalidValue") << at << " " << int(c);
      auto asValue = raised([&] { loadXml(Model::create(), recordText(other, changed, absent)); });
      EXPECT_EQ(asValue ? asValue->key() : "", hex ? "UnresolvedReference" : "InvalidValue")
          << at << " " << int(c);
      auto asLink = raised([&] { loadXml(Model::create(), recordText(other, other, changed)); });
      EXPECT_EQ(asLink ? asLink->key() : "", hex ? "UnresolvedReference" : "InvalidValue")
          << at << " " << int(c);
    }
  }
  // Read in full: the value and the reference (to the element itself) come back.
  Model m = Model::create();
  std::vector<ModelElement> read = loadXml(m, recordText(canonical, canonical, canonical));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].getUuid(), expected);
  EXPECT_EQ(record(read[0])->id, expected);
  EXPECT_EQ(record(read[0])->link, read[0].get());
}

} // namespace
} // namespace iotest
