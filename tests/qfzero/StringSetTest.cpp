// The style set's own type: sorted, each text once, the std::set members its users call.
#include <qf/zero/StringSet.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using qf::zero::StringSet;

std::vector<std::u16string> items(StringSet const& s) { return {s.begin(), s.end()}; }

TEST(StringSet, KeepsTextsSortedByCodeUnitsAndEachOnce) {
  StringSet s{u"b", u"a", u"b", u""};
  EXPECT_EQ(items(s), (std::vector<std::u16string>{u"", u"a", u"b"}));
  // Code-unit order, as std::set<std::u16string> orders them: upper case before lower case,
  // a prefix before its extensions.
  for (char16_t const* t : {u"Z", u"zz", u"z", u"\u00e9", u"aa"})
    s.insert(t);
  std::set<std::u16string> const expected{u"", u"a", u"b", u"Z", u"zz", u"z", u"\u00e9", u"aa"};
  EXPECT_EQ(s, expected);
  EXPECT_EQ(items(s), std::vector<std::u16string>(expected.begin(), expected.end()));
  EXPECT_EQ(s.size(), expected.size());
}

TEST(StringSet, InsertFindCountAndEraseAnswerAsASetDoes) {
  StringSet s;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.begin(), s.end());
  EXPECT_EQ(s.find(u"x"), s.end());
  EXPECT_EQ(s.erase(u"x"), 0u);

  auto const [at, added] = s.insert(u"m");
  EXPECT_TRUE(added);
  EXPECT_EQ(*at, u"m");
  EXPECT_FALSE(s.insert(u"m").second);
  s.insert(u"a");
  s.insert(u"z");
  EXPECT_EQ(*s.insert(u"a").first, u"a");
  EXPECT_EQ(s.count(u"z"), 1u);
  EXPECT_EQ(s.count(u"q"), 0u);
  EXPECT_EQ(*s.find(u"m"), u"m");

  EXPECT_EQ(s.erase(u"m"), 1u);
  EXPECT_EQ(items(s), (std::vector<std::u16string>{u"a", u"z"}));
  EXPECT_EQ(*s.erase(s.find(u"a")), u"z");
  StringSet::const_iterator const last = s.erase(s.find(u"z"));
  EXPECT_EQ(last, s.end());
  EXPECT_TRUE(s.empty());
}

TEST(StringSet, CopiesAndMovesAreIndependent) {
  // Texts longer than the string's inline buffer, so a copy that shared storage would show.
  std::u16string const longText(40, u'x');
  StringSet a{longText, u"b"};
  StringSet b = a;
  b.insert(u"c");
  b.erase(longText);
  EXPECT_EQ(items(a), (std::vector<std::u16string>{u"b", longText}));
  EXPECT_EQ(items(b), (std::vector<std::u16string>{u"b", u"c"}));
  EXPECT_NE(a, b);
  StringSet c = std::move(a);
  EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move): a moved-from set is empty
  EXPECT_EQ(items(c), (std::vector<std::u16string>{u"b", longText}));
  c = b;
  EXPECT_EQ(c, b);
  c = StringSet();
  EXPECT_TRUE(c.empty());
  EXPECT_LT(StringSet{u"a"}, (StringSet{u"a", u"b"}));
}

} // namespace
