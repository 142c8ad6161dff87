// The JSON form of element lists: round trips with and without contained members,
// references into the target model, uuid remapping, determinism and refused texts.
#include "IoFixtures.hpp"
#include "StackLimit.hpp"

#include <qf/zero/Errors.hpp>

#include <gtest/gtest.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <limits>
#include <set>

namespace iotest {
namespace {

using namespace qf::zero;

// Runs element lists through the JSON writer and parser and compares what comes back by uuid
// order, by describe and by the text written a second time. Round-trip tests start from a sample
// model or from records made in a transaction, while the reading tests put their texts together by
// hand. JsonRefusal feeds broken texts to a filled syntax model and checks both the message key
// and that the model stays as it was. A test that builds no sample calls registerMetamodel first,
// so that the classes are known when an element is made or parsed.
std::vector<Uuid> uuidsOf(std::vector<ModelElement> const& elements) {
  std::vector<Uuid> out;
  for (ModelElement const& e : elements)
    out.push_back(e.getUuid());
  return out;
}

// The cast is unchecked, so e must hold an element of the record class. The pointer is good only
// while that element lives.
RecordImpl* record(ModelElement const& e) { return static_cast<RecordImpl*>(e.get()); }

/// The records of the sample: a (holding b, c, d, f; c holds e in its map) and a second
/// top-level record g.
struct Records {
  // Members are initialised in the order they are declared, and those below read from those above,
  // so they must not be reordered. s comes first and holds the models that the handles point into.
  Sample s = buildSample();
  std::vector<ModelElement> top = s.records->getTopLevelElements();
  ModelElement a = top[0];
  ModelElement c = ModelElement(record(a)->items[1]);
  // e is two levels below a: it sits in the map of c, which is the second entry of a's items.
  // begin() needs that map to be non-empty.
  ModelElement e = ModelElement(record(c)->byKey.begin()->second);
  ModelElement g = top[1];
};

TEST(Json, a_list_with_contained_members_writes_each_element_once_and_parses_to_the_same_list) {
  Records r;
  std::vector<ModelElement> list{r.e, r.a, r.g, r.e};
  std::u16string text = toJson(list);
  EXPECT_EQ(toJson(list), text) << "the same elements give the same text";
  std::size_t times = 0;
  for (std::size_t at = text.find(uuidText16(r.e.getUuid())); at != std::u16string::npos;
       at = text.find(uuidText16(r.e.getUuid()), at + 1))
    ++times;
  EXPECT_EQ(times, 4u) << "twice in the list, once as an element, once as a's link target";

  Model copy = Model::create();
  std::vector<ModelElement> parsed = loadJson(copy, text, false);
  EXPECT_EQ(uuidsOf(parsed), uuidsOf(list)) << "exactly the listed elements, in the list's order";
  // a and g are the sample's two top-level records, so together they bring the whole model. The
  // description below leaves out e because it is already part of a's subtree.
  EXPECT_EQ(copy->size(), r.s.records->size());
  EXPECT_EQ(describe(std::vector<ModelElement>{parsed[1], parsed[2]}),
            describe(std::vector<ModelElement>{r.a, r.g}));
  EXPECT_EQ(toJson(parsed), text) << "parsed elements write the text they were read from";
}

TEST(Json, every_sample_model_round_trips_as_the_list_of_its_top_level_elements) {
  Sample s = buildSample();
  for (Model const& original : {s.syntax, s.view, s.records}) {
    std::vector<ModelElement> top = original->getTopLevelElements();
    std::u16string text = toJson(top);
    Model copy = Model::create();
    std::vector<ModelElement> parsed = loadJson(copy, text, false);
    EXPECT_EQ(uuidsOf(parsed), uuidsOf(top));
    EXPECT_EQ(describe(copy), describe(original));
    EXPECT_EQ(toJson(parsed), text);
  }
}

TEST(Json, a_list_without_contained_members_round_trips) {
  Records r;
  std::vector<ModelElement> list{r.g, r.a};
  Model copy = Model::create();
  std::vector<ModelElement> parsed = loadJson(copy, toJson(list), false);
  EXPECT_EQ(uuidsOf(parsed), uuidsOf(list));
  EXPECT_EQ(describe(parsed), describe(list));
}

TEST(Json, an_empty_list_round_trips) {
  registerMetamodel();
  std::u16string text = toJson({});
  EXPECT_EQ(text, u"{\"version\":1,\"list\":[],\"elements\":[]}");
  Model m = Model::create();
  EXPECT_TRUE(loadJson(m, text).empty());
  EXPECT_EQ(m->size(), 0u);
}

TEST(Json, writes_the_documented_form) {
  registerMetamodel();
  Model m = Model::create();
  Transaction t = m->beginTransaction(false);
  ModelElementImpl* a = m->createElement(recordClass(), uuidOf(1));
  ModelElementImpl* b = m->createElement(recordClass(), uuidOf(2));
  m->setValue(*a, recordProperty("flag"), Value(true));
  m->setValue(*a, recordProperty("real"), Value(std::numeric_limits<double>::infinity()));
  m->setValue(*a, recordProperty("maybeReal"), Value(-0.0));
  // An unpaired surrogate keeps this text from being written as a JSON string, so it takes the
  // second form, an array of code units: a is 97, the quote 34, the line feed 10 and 0xD800 is
  // 55296.
  m->setValue(*a, recordProperty("text"), Value(std::u16string(u"a\"\n") + char16_t(0xD800)));
  m->setValue(*a, recordProperty("list"), Value(StringList{u"x", u"\u00e9"}));
  m->setValue(*b, recordProperty("key"), Value(uuidOf(7)));
  m->setValue(*a, recordProperty("link"), Value(b));
  // b is now both a's link target and an entry of its map. The link is written as a uuid only,
  // while the map writes b in full; the map adds no separate key, which shows only as b's own key
  // member.
  m->mapInsert(*a, recordProperty("byKey"), *b);
  ASSERT_EQ(t.commit(), 0);
  std::u16string const one = uuidText16(uuidOf(1)), two = uuidText16(uuidOf(2)),
                       seven = uuidText16(uuidOf(7));
  std::u16string const zero = uuidText16(Uuid{});
  // Plain values, lists and sets are written even at their defaults, such as "set":[]. Unset
  // optionals, null references and empty containments are left out: a has no maybePair, single,
  // items or bag here, and b has no link or byKey.
  std::u16string expected =
      u"{\"version\":1,\"list\":[\"" + one + u"\"],\"elements\":[{\"class\":\"iotest.Record\",\"id\":\"" +
      one +
      u"\",\"flag\":true,\"i32\":0,\"u32\":0,\"u64\":0,\"real\":Infinity,\"maybeReal\":-0.0,"
      u"\"text\":[97,34,10,55296],\"tag\":\"" +
      zero + u"\",\"list\":[\"x\",\"\u00e9\"],\"set\":[],\"pair\":[0.0,0.0],\"link\":\"" + two +
      u"\",\"byKey\":[{\"class\":\"iotest.Record\",\"id\":\"" + two +
      u"\",\"flag\":false,\"i32\":0,\"u32\":0,\"u64\":0,\"real\":0.0,\"text\":\"\",\"tag\":\"" + zero +
      u"\",\"key\":\"" + seven + u"\",\"list\":[],\"set\":[],\"pair\":[0.0,0.0]}]}]}";
  EXPECT_EQ(toJson({ModelElement(a)}), expected);
}

/// `"name":value` as RapidJSON's writer (NaN and the infinities allowed) gives it.
template <class Write> std::u16string rapidJsonMember(char16_t const* name, Write write) {
  struct Out {
    using Ch = char16_t;
    std::u16string text;
    void Put(Ch c) { text.push_back(c); }
    void Flush() {}
  } out;
  using Encoding = rapidjson::UTF16<char16_t>;
  // The flag lets Double write NaN and the infinities; without it the writer returns false for
  // them and writes no value. It follows the allocator in the parameter list, so the allocator has
  // to be spelled out too.
  rapidjson::Writer<Out, Encoding, Encoding, rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag> writer(
      out);
  writer.StartObject();
  writer.Key(name);
  write(writer);
  writer.EndObject();
  return out.text.substr(1, out.text.size() - 2);
}

// Texts and doubles come out exactly as RapidJSON's writer puts them: every escape and the
// digits of each number.
TEST(Json, texts_and_doubles_are_written_as_rapidjson_writes_them) {
  registerMetamodel();
  std::u16string const texts[] = {u"", u"plain", u"\"quoted\" and back\\slash/",
                                  std::u16string(u"\b\t\n\f\r\x01\x1f\x7f") + char16_t(0),
                                  u"caf\u00e9 \u4e2d\U0001F600 \uFFFD"};
  double const doubles[] = {0.0,
                            -0.0,
                            1.0,
                            0.1,
                            1.0 / 3,
                            1e23,
                            123456789012345680.0,
                            5e-324,
                            -2.5e-7,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::infinity()};
  // Runs to the end of the longer list, 12 doubles against 5 texts, and the remainder wraps the
  // shorter one: round 7 pairs texts[2] with doubles[7].
  for (std::size_t i = 0; i < std::size(texts) || i < std::size(doubles); ++i) {
    std::u16string const& t = texts[i % std::size(texts)];
    double const d = doubles[i % std::size(doubles)];
    Model m = Model::create();
    Transaction tr = m->beginTransaction(false);
    ModelElementImpl* a = m->createElement(recordClass(), uuidOf(1));
    m->setValue(*a, recordProperty("text"), Value(t));
    m->setValue(*a, recordProperty("real"), Value(d));
    ASSERT_EQ(tr.commit(), 0);
    std::u16string const written = toJson({ModelElement(a)});
    auto text = [&t](auto& w) { w.String(t.data(), static_cast<rapidjson::SizeType>(t.size())); };
    auto real = [d](auto& w) { w.Double(d); };
    // The commas on both sides make the match cover the whole member, so a written 0.12 could not
    // pass for 0.1. They rely on text and real being neither the first nor the last member of the
    // object.
    EXPECT_NE(written.find(u"," + rapidJsonMember(u"text", text) + u","), std::u16string::npos) << i;
    EXPECT_NE(written.find(u"," + rapidJsonMember(u"real", real) + u","), std::u16string::npos) << i;
  }
}

// A text longer than the writer keeps in its buffer between texts comes out whole, and the
// next, short one is not disturbed by it.
TEST(Json, a_text_of_millions_of_code_units_is_written_whole) {
  registerMetamodel();
  std::u16string const big = std::u16string(1500000, u'x') + u"\"" + std::u16string(700000, u'y');
  Model m = Model::create();
  Transaction tr = m->beginTransaction(false);
  ModelElementImpl* a = m->createElement(recordClass(), uuidOf(1));
  ModelElementImpl* b = m->createElement(recordClass(), uuidOf(2));
  m->setValue(*a, recordProperty("text"), Value(big));
  m->setValue(*b, recordProperty("text"), Value(std::u16string(u"small")));
  ASSERT_EQ(tr.commit(), 0);
  std::u16string const written = toJson({ModelElement(a)});
  std::u16string const expected =
      u",\"text\":\"" + std::u16string(1500000, u'x') + u"\\\"" + std::u16string(700000, u'y') + u"\",";
  EXPECT_NE(written.find(expected), std::u16string::npos);
  // The two texts differ only in uuid digits and in the text value. The big one adds its own size
  // plus 1 for the backslash, in place of the 5 units of "small": 2200001 + 1 - 5 = 2199997 more.
  EXPECT_EQ(written.size(), toJson({ModelElement(b)}).size() + big.size() + 1 - 5);
  Model copy = Model::create();
  std::vector<ModelElement> parsed = loadJson(copy, written, false);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(record(parsed[0])->text, big);
}

// Numbers are read exactly, in every form JSON allows (into an optional double, where -0
// is a change), and a double that does not fit is refused.
TEST(Json, numbers_are_read_exactly) {
  registerMetamodel();
  // The rows go to the edges: the smallest subnormal, the largest finite double, a value just
  // under the smallest normal one, and 18446744073709551616, which is 2^64 and so one more than an
  // unsigned 64-bit integer holds.
  struct Row {
    std::u16string text;
    double value;
  } rows[] = {{u"0.1", 0.1},
              {u"0.3333333333333333", 1.0 / 3},
              {u"5e-324", std::numeric_limits<double>::denorm_min()},
              {u"1.7976931348623157e308", std::numeric_limits<double>::max()},
              {u"2.2250738585072011e-308", 2.2250738585072011e-308},
              {u"1e23", 1e23},
              {u"0e-300", 0.0},
              {u"-0.0E+5", -0.0},
              {u"7", 7.0},
              {u"18446744073709551616", 18446744073709551616.0},
              {u"-Infinity", -std::numeric_limits<double>::infinity()}};
  for (Row const& row : rows) {
    std::u16string text = u"{\"version\":1,\"list\":[\"" + uuidText16(uuidOf(1)) +
                          u"\"],\"elements\":[{\"class\":\"iotest.Record\",\"id\":\"" +
                          uuidText16(uuidOf(1)) + u"\",\"maybeReal\":" + row.text + u"}]}";
    Model m = Model::create();
    std::vector<ModelElement> parsed = loadJson(m, text);
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_TRUE(record(parsed[0])->maybeReal);
    double got = *record(parsed[0])->maybeReal;
    // The bytes are compared because == takes -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&got, &row.value, sizeof got), 0) << std::string(row.text.begin(), row.text.end());
  }
  Model m = Model::create();
  auto error = raised([&] {
    // 1e999 is well-formed JSON but larger than any finite double. It is refused as a value and
    // not read as infinity, which has its own spelling, Infinity.
    loadJson(m, u"{\"version\":1,\"list\":[],\"elements\":[{\"class\":\"iotest.Record\",\"id\":\"" +
                    uuidText16(uuidOf(1)) + u"\",\"real\":1e999}]}");
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->key(), "InvalidValue");
}

// Strings are decoded in place over a copy of the text: escapes of every kind, keys and
// values next to each other, the caller's text untouched.
TEST(Json, escaped_strings_are_decoded) {
  registerMetamodel();
  std::u16string const one = uuidText16(uuidOf(1));
  std::u16string const text =
      u"{\"version\":1,\"list\":[\"" + one + u"\"],\"elements\":[{\"class\":\"iotest.Record\",\"id\":\"" +
      one + u"\",\"text\":\"a\\\"b\\n\\u00e9\\ud83d\\ude00\\/\\u0000z\",\"list\":[\"\\t\",\"\"]}]}";
  std::u16string const copy = text;
  Model m = Model::create();
  std::vector<ModelElement> parsed = loadJson(m, text);
  EXPECT_EQ(text, copy);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(record(parsed[0])->text, std::u16string(u"a\"b\n\u00e9\U0001F600/") + char16_t(0) + u"z");
  EXPECT_EQ(record(parsed[0])->list, (StringList{u"\t", u""}));
}

// Uuids in either case; a text with raw surrogate pairs (which the reader checks) beside
// plain runs longer than a few code units, before and after escapes.
TEST(Json, upper_case_uuids_and_raw_surrogate_pairs_are_read) {
  registerMetamodel();
  std::u16string const one = uuidText16(uuidOf(0xABCDEF));
  std::u16string upper = one;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'f')
      c = static_cast<char16_t>(c - u'a' + u'A');
  std::u16string const value = u"plain text \u00e9 more plain\\ttext \U0001F600 and\\\\the end of it";
  std::u16string const text = u"{\"version\":1,\"list\":[\"" + upper +
                              u"\"],\"elements\":[{\"class\":\"iotest.Record\",\"id\":\"" + upper +
                              u"\",\"text\":\"" + value + u"\"}]}";
  Model m = Model::create();
  std::vector<ModelElement> parsed = loadJson(m, text);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].getUuid(), uuidOf(0xABCDEF));
  EXPECT_EQ(record(parsed[0])->text,
            std::u16string(u"plain text \u00e9 more plain\ttext \U0001F600 and\\the end of it"));
}

// The delete snapshot: written, destroyed, parsed back with uuids kept; references to
// elements that stayed (covered lifelines, chain neighbours, the operand) resolve in the
// target model.
TEST(Json, removed_elements_come_back_with_their_uuids_and_references_into_the_model) {
  Sample s = buildSample();
  std::vector<ModelElement> list{s.message, s.starter, s.car};
  std::vector<std::string> before = describe(std::vector<ModelElement>{s.message, s.car});
  std::u16string text = toJson(list);
  {
    Transaction t = s.syntax->beginTransaction(false);
    for (ModelElement const& e : list)
      e->destroy();
    ASSERT_EQ(t.commit(), 0);
  }
  // Parsing with uuids kept is refused if the model still holds one of them, so this confirms that
  // starter is gone before the text is read.
  ASSERT_FALSE(s.syntax->findElement(s.starter.getUuid()));
  std::vector<ModelElement> parsed = loadJson(s.syntax, text, false);
  EXPECT_EQ(uuidsOf(parsed), uuidsOf(list));
  EXPECT_EQ(describe(std::vector<ModelElement>{parsed[0], parsed[2]}), before);
  auto start = element_cast<syn::MessageEvent>(element_cast<syn::Message>(parsed[0])->getStart());
  ASSERT_TRUE(start);
  EXPECT_EQ(start->getParent(), s.rootOperand) << "a reference to an element of the model";
  EXPECT_EQ(start->getCoveredLifeline().get(), parsed[2].get()) << "a reference to a parsed element";
}

TEST(Json, remapping_gives_fresh_uuids_and_rewrites_the_references_between_parsed_elements) {
  Sample s = buildSample();
  Records r;
  std::u16string records = toJson({r.a, r.e});
  Model copy = Model::create();
  // The same text goes twice into one model. With uuids kept both times, the second parse would
  // fail with DuplicateUuid, since the first has already put them there.
  std::vector<ModelElement> first = loadJson(copy, records, true);
  std::vector<ModelElement> second = loadJson(copy, records, true);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  std::set<Uuid> seen{r.a.getUuid(), r.e.getUuid()};
  for (ModelElement const& e : {first[0], first[1], second[0], second[1]})
    EXPECT_TRUE(seen.insert(e.getUuid()).second) << "every parse gives fresh uuids";
  // The text holds all the sample's records except g, a top-level record of its own, hence the
  // size minus 1 for each of the two parses.
  EXPECT_EQ(copy->size(), 2 * (r.s.records->size() - 1));
  for (auto const& parsed : {first, second}) {
    EXPECT_EQ(record(parsed[0])->link, parsed[1].get());
    EXPECT_EQ(record(parsed[1])->link, parsed[0].get());
    EXPECT_EQ(record(parsed[1])->getContainer()->getContainer(), parsed[0].get()) << "e stays inside a";
  }

  // A reference to an element outside the text keeps its target.
  std::u16string message = toJson({s.message});
  // The original message and its lifeline are still in the model. The lifeline is not in the text,
  // so its uuid is looked up unchanged, whereas the start event comes with the message and gets a
  // new uuid.
  std::vector<ModelElement> again = loadJson(s.syntax, message, true);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].getUuid(), s.message.getUuid());
  auto start = element_cast<syn::MessageEvent>(element_cast<syn::Message>(again[0])->getStart());
  EXPECT_EQ(start->getCoveredLifeline(), s.car);
  EXPECT_NE(start.getUuid(), element_cast<syn::Message>(s.message)->getStart().getUuid());
}

// ---- refused texts --------------------------------------------------------------------------------

std::u16string id(unsigned n) { return uuidText16(uuidOf(n)); }
std::u16string q(std::u16string const& s) { return u"\"" + s + u"\""; }
std::u16string const kSyn = u"sequencediagram.lang.syntax.";

/// An element object of syntax class `cls` (or a qualified one) with uuid number `n`.
std::u16string obj(std::u16string const& cls, unsigned n, std::u16string const& members = u"") {
  std::u16string qualified = cls.find(u'.') == std::u16string::npos ? kSyn + cls : cls;
  return u"{\"class\":" + q(qualified) + u",\"id\":" + q(id(n)) + (members.empty() ? u"" : u"," + members) +
         u"}";
}
// A root that is not listed is refused with InvalidValue, yet many cases leave the list empty.
// That check comes after references are resolved, so a case such as reference_to_nothing still
// gets its own key.
std::u16string text(std::u16string const& elements, std::u16string const& list = u"") {
  return u"{\"version\":1,\"list\":[" + list + u"],\"elements\":[" + elements + u"]}";
}

/// A lifeline whose uuid has `unit` in place of its character at `at`.
std::u16string withIdUnit(std::size_t at, char16_t unit) {
  // at counts from the start of the 36-character uuid text. Hyphens stand at 8, 13, 18 and 23, so
  // 3, 20 and 35 as used below each replace a digit.
  std::u16string o = obj(u"Lifeline", 1);
  o[o.find(id(1)) + at] = unit;
  return o;
}

class JsonRefusal : public ::testing::Test {
protected:
  void SetUp() override {
    sample_ = buildSample();
    before_ = describe(sample_.syntax);
  }

  // Parses t into the sample's syntax model and returns the message key, or an empty string if the
  // text was accepted. An accepted text stays in the model and skips the checks after the commit.
  std::string refusalOf(std::u16string const& t, bool remap = false) {
    Model const& target = sample_.syntax;
    ReportCounter counter(target);
    // The parser runs inside a transaction that is still committed after a failure. That commit
    // must return 0 and report nothing, so a failed parse has to take back its own changes and
    // cannot count on the caller to abandon the transaction.
    Transaction outer = target->beginTransaction(false);
    io::JSONParser parser(target);
    parser.setShouldRemapUuids(remap);
    auto error = raised([&] { parser.parseString(t); });
    EXPECT_EQ(outer.commit(), 0);
    if (!error)
      return "";
    EXPECT_TRUE(parser.getParsedElements().empty());
    EXPECT_EQ(counter.reports, 0);
    EXPECT_EQ(describe(target), before_);
    EXPECT_EQ(error->catalog(), "qf0:messages");
    return error->key();
  }

  Sample sample_;
  std::vector<std::string> before_;
};

struct Case {
  char const* name;
  std::u16string text;
  char const* key;
};

TEST_F(JsonRefusal, each_bad_text_gets_its_message_id_and_changes_nothing) {
  std::u16string const car = uuidText16(sample_.car.getUuid());
  std::u16string const interaction = uuidText16(sample_.interaction.getUuid());
  // The numeric cases sit right at a limit: 4294967296 is 2^32, one more than an unsigned 32-bit
  // value holds, and 65536 is one past the largest code unit. A NUL is built as u16string(1,
  // u'\0') because a string made from a literal pointer would stop there. For the wrong-class
  // reference the target's interaction is used, which does exist, so only its class can be the
  // reason.
  Case const cases[] = {
      {"empty_text", u"", "JsonNotWellFormed"},
      {"truncated", u"{\"version\":1,\"list\":[", "JsonNotWellFormed"},
      {"trailing_text", text(u"") + u" x", "JsonNotWellFormed"},
      {"after_a_nul", text(u"") + std::u16string(1, u'\0') + u"{", "JsonNotWellFormed"},
      {"nul_inside_a_string", u"{\"ver" + std::u16string(1, u'\0') + u"sion\":1}", "JsonNotWellFormed"},
      {"single_quotes", u"{'version':1}", "JsonNotWellFormed"},
      {"raw_unpaired_surrogate",
       text(obj(u"Lifeline", 1, u"\"name\":\"" + std::u16string(1, char16_t(0xD800)) + u"\"")),
       "InvalidUTF16"},
      {"raw_unpaired_low_surrogate",
       text(obj(u"Lifeline", 1, u"\"name\":\"" + std::u16string(1, char16_t(0xDC00)) + u"\"")),
       "InvalidUTF16"},
      {"escaped_unpaired_high_surrogate", text(obj(u"Lifeline", 1, u"\"name\":\"\\uD800x\"")),
       "InvalidUTF16"},
      {"escaped_unpaired_low_surrogate", text(obj(u"Lifeline", 1, u"\"name\":\"\\uDC00\"")), "InvalidUTF16"},
      {"not_an_object", u"[]", "UnknownFormatVersion"},
      {"no_version", u"{\"list\":[],\"elements\":[]}", "UnknownFormatVersion"},
      {"newer_version", u"{\"version\":2,\"list\":[],\"elements\":[]}", "UnknownFormatVersion"},
      {"version_as_text", u"{\"version\":\"1\",\"list\":[],\"elements\":[]}", "UnknownFormatVersion"},
      {"unknown_top_member", u"{\"version\":1,\"list\":[],\"elements\":[],\"more\":0}", "UnknownProperty"},
      {"top_member_twice", u"{\"version\":1,\"list\":[],\"list\":[],\"elements\":[]}", "DuplicateAttribute"},
      {"no_list", u"{\"version\":1,\"elements\":[]}", "InvalidValue"},
      {"elements_not_an_array", u"{\"version\":1,\"list\":[],\"elements\":{}}", "InvalidValue"},
      {"element_not_an_object", text(u"[1]"), "InvalidValue"},
      {"unknown_class", text(obj(u"no.such.Class", 1)), "UnknownClass"},
      {"no_class", text(u"{\"id\":" + q(id(1)) + u"}"), "UnknownClass"},
      {"abstract_class", text(obj(u"Fragment", 1)), "CannotInstantiateAbstractClass"},
      {"child_of_the_wrong_class",
       text(obj(u"Interaction", 1, u"\"ownedLifelines\":[" + obj(u"Message", 2) + u"]")),
       "CannotCastIncompatibleTypes"},
      {"unknown_member", text(obj(u"Lifeline", 1, u"\"colour\":1")), "UnknownProperty"},
      {"member_twice", text(obj(u"Lifeline", 1, u"\"name\":\"a\",\"name\":\"b\"")), "DuplicateAttribute"},
      {"id_twice", text(obj(u"Lifeline", 1, u"\"id\":" + q(id(2)))), "DuplicateAttribute"},
      {"no_id", text(u"{\"class\":" + q(kSyn + u"Lifeline") + u"}"), "InvalidValue"},
      {"nil_id", text(u"{\"class\":" + q(kSyn + u"Lifeline") + u",\"id\":" + q(uuidText16(Uuid{})) + u"}"),
       "InvalidValue"},
      {"text_for_a_number", text(obj(u"LoopCompositeFragment", 1, u"\"min\":\"1\"")), "InvalidValue"},
      {"negative_unsigned", text(obj(u"Interaction", 1, u"\"changeLevel\":-1")), "InvalidValue"},
      {"uint32_overflow", text(obj(u"LoopCompositeFragment", 1, u"\"max\":4294967296")), "InvalidValue"},
      {"fraction_for_an_integer", text(obj(u"SignalTrigger", 1, u"\"type\":1.5")), "InvalidValue"},
      {"number_for_a_text", text(obj(u"Lifeline", 1, u"\"name\":1")), "InvalidValue"},
      {"code_unit_out_of_range", text(obj(u"Lifeline", 1, u"\"name\":[65536]")), "InvalidValue"},
      {"list_item_not_a_text", text(obj(u"ConditionElement", 1, u"\"elementFQN\":[\"a\",2]")),
       "InvalidValue"},
      {"null_for_a_value_that_is_not_optional", text(obj(u"Lifeline", 1, u"\"name\":null")), "InvalidValue"},
      {"pair_of_three", text(obj(u"sequencediagram.lang.view.ViewElement", 1, u"\"position\":[1,2,3]")),
       "InvalidValue"},
      // A uuid digit is an ASCII hex digit: not a letter past 'f', not a unit whose low byte is
      // a digit (U+0130, U+FF10), not a fullwidth digit.
      {"id_with_a_letter_past_f", text(withIdUnit(3, u'g')), "InvalidValue"},
      {"id_with_a_unit_whose_low_byte_is_a_digit", text(withIdUnit(20, u'\u0130')), "InvalidValue"},
      {"id_with_a_fullwidth_digit", text(withIdUnit(35, u'\uFF10')), "InvalidValue"},
      {"uuid_value_malformed",
       text(obj(u"sequencediagram.lang.view.ViewElement", 1, u"\"syntaxElement\":\"x\"")), "InvalidValue"},
      {"list_of_children_as_an_object", text(obj(u"Lifeline", 1, u"\"children\":" + obj(u"Lifeline", 2))),
       "InvalidValue"},
      {"single_child_as_an_array", text(obj(u"Interaction", 1, u"\"rootFragment\":[]")), "InvalidValue"},
      {"reference_not_a_uuid", text(obj(u"MessageEvent", 1, u"\"coveredLifeline\":5")), "InvalidValue"},
      {"map_element_without_its_key",
       text(obj(u"sequencediagram.lang.view.Diagram", 1,
                u"\"viewElements\":[" + obj(u"sequencediagram.lang.view.ViewElement", 2) + u"]")),
       "InvalidValue"},
      {"map_key_twice",
       text(obj(
           u"sequencediagram.lang.view.Diagram", 1,
           u"\"viewElements\":[" +
               obj(u"sequencediagram.lang.view.ViewElement", 2, u"\"syntaxElement\":" + q(id(9))) + u"," +
               obj(u"sequencediagram.lang.view.ViewElement", 3, u"\"syntaxElement\":" + q(id(9))) + u"]")),
       "UniquenessConstraint"},
      {"uuid_twice_in_the_text", text(obj(u"Lifeline", 1) + u"," + obj(u"Lifeline", 1)), "DuplicateUuid"},
      {"uuid_held_by_the_target", text(u"{\"class\":" + q(kSyn + u"Lifeline") + u",\"id\":" + q(car) + u"}"),
       "DuplicateUuid"},
      {"reference_to_nothing", text(obj(u"MessageEvent", 1, u"\"coveredLifeline\":" + q(id(77)))),
       "UnresolvedReference"},
      {"reference_to_the_wrong_class",
       text(obj(u"MessageEvent", 1, u"\"coveredLifeline\":" + q(interaction))),
       "CannotCastIncompatibleTypes"},
      {"listed_uuid_not_in_the_text", text(obj(u"Lifeline", 1), q(car)), "UnresolvedReference"},
      {"listed_entry_not_a_uuid", text(obj(u"Lifeline", 1), u"1"), "InvalidValue"},
      {"tree_whose_root_is_not_listed", text(obj(u"Lifeline", 1) + u"," + obj(u"Lifeline", 2), q(id(1))),
       "InvalidValue"},
  };
  // Refused texts leave the target unchanged, so all cases can share one model and one before_.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusalOf(c.text), c.key);
  }
  // With remapping a uuid of the target is no clash; a repeat inside the text still is.
  std::u16string clash = text(u"{\"class\":" + q(kSyn + u"Lifeline") + u",\"id\":" + q(car) + u"}", q(car));
  EXPECT_EQ(refusalOf(clash, true), "");
  // The accepted text has added a lifeline to the target. Without a new description the comparison
  // in the next refusalOf would fail.
  before_ = describe(sample_.syntax);
  EXPECT_EQ(refusalOf(text(obj(u"Lifeline", 1) + u"," + obj(u"Lifeline", 1)), true), "DuplicateUuid");
}

TEST_F(JsonRefusal, every_prefix_of_a_valid_text_is_refused) {
  Records r;
  std::u16string const full = toJson({r.a, r.g});
  // n stops at size - 1, so even the longest prefix lacks the closing brace of the outer object,
  // wherever else the cut may fall.
  for (std::size_t n = 0; n < full.size(); ++n)
    ASSERT_EQ(refusalOf(full.substr(0, n)), "JsonNotWellFormed") << n;
}

// A million levels: nested arrays are refused, nested lifelines read and written, all on a
// small stack.
TEST_F(JsonRefusal, a_million_levels_of_nesting_without_recursion) {
  constexpr std::size_t kDepth = 1000000;
  // The brackets match, so this is well-formed JSON; it is refused only because an entry of
  // elements is an array where an object belongs.
  std::u16string arrays = u"{\"version\":1,\"list\":[],\"elements\":" + std::u16string(kDepth, u'[') +
                          std::u16string(kDepth, u']') + u"}";
  std::u16string deep;
  for (std::size_t i = 0; i < kDepth; ++i) {
    Uuid u{};
    // The fixed byte keeps the uuid of level 0 from being nil, which the parser refuses. The level
    // number goes into the last three bytes, enough for 2^24 levels: the last one, 999999, is
    // 0x0F423F and gives 0F, 42, 3F.
    u.data[0] = 0xCD;
    u.data[13] = static_cast<std::uint8_t>(i >> 16);
    u.data[14] = static_cast<std::uint8_t>(i >> 8);
    u.data[15] = static_cast<std::uint8_t>(i);
    deep +=
        u"{\"class\":\"sequencediagram.lang.syntax.Lifeline\",\"id\":" + q(uuidText16(u)) + u",\"name\":\"\"";
    // Each level but the last opens a children array and stays open; the last closes its own
    // object. The loop below adds the kDepth - 1 closing pairs that are still due.
    deep += i + 1 < kDepth ? u",\"children\":[" : u"}";
  }
  for (std::size_t i = 1; i < kDepth; ++i)
    deep += u"]}";
  Uuid first{};
  first.data[0] = 0xCD;
  deep = text(deep, q(uuidText16(first)));
  runWithSmallStack([&] {
    EXPECT_EQ(refusalOf(arrays), "InvalidValue");
    Model m = Model::create();
    std::vector<ModelElement> parsed = loadJson(m, deep);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(m->size(), kDepth);
    // EXPECT_TRUE with == keeps a failure from printing two texts of this size. To be equal, deep
    // must follow the writer's form: the empty name is written, and the innermost lifeline has no
    // children member.
    EXPECT_TRUE(toJson(parsed) == deep) << "the parsed elements write the text they were read from";
    // The handles and the model are let go inside the lambda, so that taking down a million nested
    // elements also runs on the small stack.
    parsed.clear();
    m = Model();
  });
}

TEST(JsonSerializer, refuses_an_element_that_is_not_valid) {
  Records r;
  ModelElement gone = r.g;
  {
    Transaction t = r.s.records->beginTransaction(false);
    gone->destroy();
    ASSERT_EQ(t.commit(), 0);
  }
  for (ModelElement const& e : {gone, ModelElement()}) {
    // The bad element follows the valid r.a, so one invalid entry refuses the whole list. A handle
    // to a destroyed element and a handle to nothing get the same key.
    auto error = raised([&] { toJson({r.a, e}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->key(), "ElementNotValid");
  }
}

} // namespace
} // namespace iotest
