/*
 * Builds a sample of three models full of boundary values and turns models into lines of text that
 * tests can compare. buildSample registers the classes, opens a transaction per model, fills
 * syntax, view and records in that order and expects each commit to return 0; the view comes after
 * the syntax because it stores uuids of syntax elements. describe starts at the top-level
 * elements, follows containment only and writes one line per element, so two models compare as
 * vectors of strings. The load helpers parse inside a transaction of their own, and the
 * serializing helpers return UTF-16 text.
 */
#include "IoFixtures.hpp"

#include <qf/zero/Collections.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

namespace iotest {

using namespace qf::zero;
namespace md = qf::zero::meta::detail;

// ---- the record class ---------------------------------------------------------------------------

namespace {

// Leaves kind and mapKeyName at their defaults; recordClass sets them afterwards where a property
// needs something else.
meta::Property::Spec spec(char const* name, char const* type = "", char const* opposite = "", bool ordered = false) {
  meta::Property::Spec s;
  s.name = name;
  s.typeName = type;
  s.oppositeName = opposite;
  s.ordered = ordered;
  return s;
}

} // namespace

// Built once, on the first call, by the lambda. The class object inside is itself static, so the
// returned reference stays valid after the lambda has ended.
meta::Class const& recordClass() {
  static meta::Class* cls = [] {
    static meta::Class c("iotest.Record", "Record", &ModelElement::metaClass(),
                         [] { return static_cast<ModelElementImpl*>(new RecordImpl()); }, false);
    // Deduces T from the member pointer, so the C++ type of the field alone decides the type of
    // the property.
    auto attr = [&](char const* name, auto RecordImpl::*field) {
      using T = std::remove_reference_t<decltype(std::declval<RecordImpl&>().*field)>;
      c.addProperty(std::make_unique<md::AttributeProperty<RecordImpl, T>>(spec(name), field));
    };
    attr("flag", &RecordImpl::flag);
    attr("i32", &RecordImpl::i32);
    attr("u32", &RecordImpl::u32);
    attr("u64", &RecordImpl::u64);
    attr("real", &RecordImpl::real);
    attr("maybeReal", &RecordImpl::maybeReal);
    attr("text", &RecordImpl::text);
    // The property name differs from the field name here: recordProperty must be asked for "tag",
    // not "id".
    attr("tag", &RecordImpl::id);
    attr("key", &RecordImpl::key);
    attr("list", &RecordImpl::list);
    attr("set", &RecordImpl::set);
    attr("pair", &RecordImpl::pair);
    attr("maybePair", &RecordImpl::maybePair);
    // A plain reference does not own its target, which lets buildRecords link two records to each
    // other in a cycle.
    meta::Property::Spec link = spec("link", "iotest.Record");
    link.kind = meta::PropertyKind::Reference;
    c.addProperty(std::make_unique<md::SlotProperty<RecordImpl>>(link, &RecordImpl::link));
    meta::Property::Spec single = spec("single", "iotest.Record");
    single.kind = meta::PropertyKind::Containment;
    c.addProperty(std::make_unique<md::SlotProperty<RecordImpl>>(single, &RecordImpl::single));
    // "items" names "owner" as its opposite and the container property below names "items" in
    // return; the two strings have to stay in step.
    c.addProperty(std::make_unique<md::ListProperty<RecordImpl>>(spec("items", "iotest.Record", "owner", true),
                                                                 &RecordImpl::items));
    c.addProperty(std::make_unique<md::ListProperty<RecordImpl>>(spec("bag", "iotest.Record"), &RecordImpl::bag));
    meta::Property::Spec byKey = spec("byKey", "iotest.Record");
    // The map key is read from the child's own "key" property, which is why the mapInsert in
    // buildRecords passes no key.
    byKey.mapKeyName = "key";
    c.addProperty(std::make_unique<md::MapProperty<RecordImpl>>(byKey, &RecordImpl::byKey));
    c.addProperty(std::make_unique<md::ContainerProperty>(spec("owner", "iotest.Record", "items")));
    // Comes after the last addProperty, so that the class is complete when it is sealed.
    meta::Package::seal({&c});
    return &c;
  }();
  return *cls;
}

// Dereferences the lookup unchecked, so the name must be one of the properties added in
// recordClass.
meta::Property const& recordProperty(char const* name) { return *recordClass().findProperty(name); }

// The calls are made for what their first use sets up, and the results are dropped. buildSample
// does this before it creates a model.
void registerMetamodel() {
  (void)syn::Interaction::metaClass();
  (void)vw::Diagram::metaClass();
  (void)recordClass();
}

// Puts the low 16 bits of n into the last two bytes, high byte first: 1001 is 0x03e9 and gives 03
// and e9. Higher bits are lost, so 65536 yields the same id as 0.
Uuid uuidOf(unsigned n) {
  Uuid id{};
  id.data[14] = static_cast<std::uint8_t>(n >> 8);
  id.data[15] = static_cast<std::uint8_t>(n);
  return id;
}

// Writes two lowercase digits per byte, high half first, with hyphens before bytes 4, 6, 8 and 10:
// 32 digits and 4 hyphens make 36 characters. classesOf relies on that length.
std::u16string uuidText16(Uuid const& id) {
  static char const digits[] = "0123456789abcdef";
  std::u16string s;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      s.push_back(u'-');
    s.push_back(static_cast<char16_t>(digits[id.data[i] >> 4]));
    s.push_back(static_cast<char16_t>(digits[id.data[i] & 15]));
  }
  return s;
}

// Widens char by char without decoding UTF-8, so it suits ASCII text only.
std::u16string u16(std::string const& text) { return std::u16string(text.begin(), text.end()); }

// ---- the sample ---------------------------------------------------------------------------------

namespace {

// Texts that every form must carry exactly.
std::u16string const kMarkup = u"<a href=\"x\">&amp; 'q' </a>";
// The NUL is appended as a character because a string built from a literal would stop at it. The
// space after \x1f ends the escape; without it the "e" would be taken as another hex digit.
std::u16string const kControls = std::u16string(u"tab\tlf\ncr\rnul") + char16_t(0) + u"\x01\x1f end";
// The first character needs a surrogate pair in UTF-16, the others take two or three bytes in
// UTF-8. The U+FFFD at the end is real content, not a sign of a failed conversion.
std::u16string const kAstral = u"\U0001F600 caf\u00e9 \u4e2d\u6587 \uFFFD";
std::u16string const kLoneHigh = std::u16string(u"high ") + char16_t(0xD800) + u" end";
std::u16string const kLoneLow = std::u16string(1, char16_t(0xDC00));
// XML 1.0 does not allow these two code points in a document, so they cannot simply be written as
// they are.
std::u16string const kNonChars = std::u16string(u"x") + char16_t(0xFFFE) + char16_t(0xFFFF);
// Leading, trailing and doubled spaces show up any whitespace normalisation.
std::u16string const kSpaces = u"  two  spaces  ";

syn::ConditionElement conditionElement(Model const& m, std::u16string name, StringList fqn) {
  auto e = syn::ConditionElement::create(m);
  e->setName(name);
  e->setElementFQN(fqn);
  return e;
}

// Info selects the kind of operand. A guarded info gets the condition twice, as its own text and
// as the expression of a constraint; for other kinds the argument is ignored, and if constexpr
// keeps the calls they lack from being compiled.
template <class Info> void addOperand(Model const& m, syn::CompositeFragment const& owner, std::u16string condition) {
  auto op = syn::Operand::create(m);
  owner->getOperandsMutable().insert(op);
  op->setUp();
  auto info = Info::create(m);
  if constexpr (std::is_base_of_v<syn::GuardedOperandInfo, Info>) {
    info->setCondition(condition);
    auto c = syn::ConditionConstraint::create(m);
    c->setExpression(condition);
    info->setConstraint(c);
  }
  op->setOperandInfo(info);
}

// Places the fragment twice: in the operand's set of composite fragments and in the chain of
// fragments, just before the tail. It then gets a first operand with the guard text, such as "alt
// guard".
template <class Fragment, class Info>
Fragment composite(Model const& m, syn::Operand const& in, std::u16string const& name) {
  auto f = Fragment::create(m);
  f->setName(name);
  in->getCompositeFragmentsMutable().insert(f);
  in->getTailFragment()->getPrevious()->setNext(f);
  addOperand<Info>(m, f, name + u" guard");
  return f;
}

syn::Message message(Model const& m, syn::Operand const& in, std::u16string const& name, syn::MessageEnd const& from,
                     syn::MessageEnd const& to) {
  auto msg = syn::Message::create(m);
  msg->setName(name);
  in->getMessagesMutable().insert(msg);
  msg->setStart(from);
  msg->setEnd(to);
  // The tail's predecessor is looked up afresh for each end, so that the second is placed by the
  // chain as it stands after the first.
  in->getTailFragment()->getPrevious()->setNext(from);
  in->getTailFragment()->getPrevious()->setNext(to);
  return msg;
}

syn::MessageEvent event(Model const& m, syn::Lifeline const& on) {
  auto e = syn::MessageEvent::create(m);
  e->setCoveredLifeline(on);
  return e;
}

void backend(Model const& m, syn::NamedElement const& e, std::u16string id) {
  auto b = syn::BackendElement::create(m);
  b->setElementID(id);
  e->getBackendElementsMutable().insert(b);
}

// Also stores the lifelines, the message and the alt fragment in the sample; buildView reads the
// lifelines and the message later.
void buildSyntax(Sample& s) {
  Model const& m = s.syntax;
  s.interaction = syn::Interaction::create(m);
  // The largest 64-bit value has more digits than a double can hold exactly, so a number passed
  // through double would come back changed.
  s.interaction->setChangeLevel(std::numeric_limits<std::uint64_t>::max());
  auto lifeline = [&](std::u16string name) {
    auto l = syn::Lifeline::create(m);
    l->setName(name);
    return l;
  };
  s.car = lifeline(kMarkup);
  s.engine = lifeline(kControls);
  s.starter = lifeline(kAstral);
  s.bus = lifeline(kLoneHigh);
  // Only car and bus belong to the interaction directly. Engine sits below car and starter below
  // engine, which gives three levels of nesting.
  s.interaction->getOwnedLifelinesMutable().insert(s.car);
  s.interaction->getOwnedLifelinesMutable().insert(s.bus);
  s.car->getChildrenMutable().insert(s.engine);
  s.engine->getChildrenMutable().insert(s.starter);
  backend(m, s.car, u"backend/car");
  backend(m, s.car, kLoneLow);
  backend(m, s.bus, u"");

  auto root = syn::RootCompositeFragment::create(m);
  root->setName(u"root");
  s.interaction->setRootFragment(root);
  addOperand<syn::RootOperandInfo>(m, root, u"");
  // The operand that addOperand has just inserted; the messages and fragments that follow hang on
  // it.
  s.rootOperand = root->getOperands()[0];

  // A message between two lifelines, with a signal-triggered definition.
  s.message = message(m, s.rootOperand, kSpaces, event(m, s.car), event(m, s.bus));
  auto def = syn::MessageDefinition::create(m);
  def->setCondition(u"rising(x) && y > 2");
  def->setDefinitionType(syn::MessageType::SignalTriggered);
  auto trigger = syn::SignalTrigger::create(m);
  trigger->setType(-3);
  // -2147483648 has no positive counterpart in 32 bits, so reading the digits first and negating
  // afterwards would overflow.
  trigger->setSign(std::numeric_limits<std::int32_t>::min());
  trigger->setPositiveReal(0.1);
  // The repeated "a" and the empty last entry must both survive, which tells a list apart from a
  // set. The element "z" below has no entries at all.
  trigger->setElement(conditionElement(m, u"x", {u"a", u"b", u"a", u""}));
  def->setTrigger(trigger);
  auto constraint = syn::ConditionConstraint::create(m);
  constraint->setExpression(u"y > 2");
  constraint->setParsedExpression(kNonChars);
  constraint->getElementMutable().insert(conditionElement(m, u"y", {u"sig", u"y"}));
  constraint->getElementMutable().insert(conditionElement(m, u"z", {}));
  def->setConstraint(constraint);
  s.message->setDefinition(def);

  // A message-triggered one from a formal gate, and a message to an actual gate.
  auto fromGate = message(m, s.rootOperand, u"from gate", syn::FormalGate::create(m), event(m, s.starter));
  auto def2 = syn::MessageDefinition::create(m);
  def2->setDefinitionType(syn::MessageType::MessageTriggered);
  auto mt = syn::MessageTrigger::create(m);
  def2->setTrigger(mt);
  fromGate->setDefinition(def2);
  message(m, s.rootOperand, u"to gate", event(m, s.engine), syn::ActualGate::create(m));
  s.rootOperand->getTailFragment()->getPrevious()->setNext(syn::TimingConstraint::create(m));

  // One composite fragment of every kind, each with an operand of the matching kind.
  s.alt = composite<syn::AltCompositeFragment, syn::AltOperandInfo>(m, s.rootOperand, u"alt");
  // composite has already added the first operand, so the alt ends up with three: "alt guard",
  // "else" and "third".
  addOperand<syn::AltOperandInfo>(m, s.alt, u"else");
  addOperand<syn::AltOperandInfo>(m, s.alt, u"third");
  composite<syn::SeqCompositeFragment, syn::SeqOperandInfo>(m, s.rootOperand, u"seq");
  composite<syn::OptCompositeFragment, syn::OptOperandInfo>(m, s.rootOperand, u"opt");
  composite<syn::BreakCompositeFragment, syn::BreakOperandInfo>(m, s.rootOperand, u"break");
  composite<syn::ParCompositeFragment, syn::ParOperandInfo>(m, s.rootOperand, u"par");
  composite<syn::StrictCompositeFragment, syn::StrictOperandInfo>(m, s.rootOperand, u"strict");
  auto loop = composite<syn::LoopCompositeFragment, syn::LoopOperandInfo>(m, s.rootOperand, u"loop");
  loop->setMin(2);
  loop->setMax(std::numeric_limits<std::uint32_t>::max());
  composite<syn::CriticalCompositeFragment, syn::CriticalOperandInfo>(m, s.rootOperand, u"critical");
  composite<syn::NegCompositeFragment, syn::NegOperandInfo>(m, s.rootOperand, u"neg");
  composite<syn::AssertCompositeFragment, syn::AssertOperandInfo>(m, s.rootOperand, u"assert");
  composite<syn::IgnoreCompositeFragment, syn::IgnoreOperandInfo>(m, s.rootOperand, u"ignore");
  composite<syn::ConsiderCompositeFragment, syn::ConsiderOperandInfo>(m, s.rootOperand, u"consider");
  // Built by hand instead of through composite: its operand gets no operand info, and the
  // reference is not linked before the tail.
  auto ref = syn::InteractionReference::create(m);
  ref->setName(u"ref");
  s.rootOperand->getCompositeFragmentsMutable().insert(ref);
  auto refOperand = syn::Operand::create(m);
  ref->getOperandsMutable().insert(refOperand);
  refOperand->setUp();
  // A message nested inside the alt's first operand.
  auto inner = s.alt->getOperands()[0];
  message(m, inner, u"inner", event(m, s.car), event(m, s.engine));

  // Elements left at the top level, in an order of their own.
  auto looseLifeline = lifeline(u"loose");
  backend(m, looseLifeline, u"loose/backend");
  (void)syn::ConditionTrigger::create(m);
}

// Must run after buildSyntax. The views refer to syntax elements of another model by uuid value
// only.
void buildView(Sample& s) {
  Model const& m = s.view;
  auto diagram = vw::Diagram::create(m);
  diagram->setChangeLevel(7);
  vw::Lifeline previous;
  double x = 0;
  // x takes the values 0, 1.25, 2.5 and 3.75. The first view has no z-order and an infinite tail
  // position; the second has 1.25 / 3 and -1.25.
  for (syn::Lifeline const& l : {s.car, s.engine, s.starter, s.bus}) {
    auto v = vw::Lifeline::create(m);
    v->setSyntaxElement(l.getUuid());
    // -0.0 compares equal to 0.0, so only a text that keeps the sign, as doubleText does, can show
    // that it was lost.
    v->setPosition(vw::Position{x, -0.0});
    // 1e-310 lies below the smallest normal double and is stored as a subnormal, next to the
    // largest finite value.
    v->setSize(vw::Size{1e-310, std::numeric_limits<double>::max()});
    v->setZOrder(x == 0 ? boost::optional<double>() : boost::optional<double>(x / 3));
    v->setTailPosition(x == 0 ? std::numeric_limits<double>::infinity() : -x);
    v->getStylesMutable().insert(u"selected");
    v->getStylesMutable().insert(kAstral);
    diagram->getViewElementsMutable().insert(v);
    // Empty on the first pass; afterwards each view is linked to the next, forming one chain of
    // four.
    if (previous)
      previous->setNext(v);
    previous = v;
    x += 1.25;
  }
  auto plain = vw::ViewElement::create(m);
  plain->setSyntaxElement(s.message.getUuid());
  diagram->getViewElementsMutable().insert(plain);
  auto bare = vw::ViewElement::create(m); // no syntax element: stays at the top level
  // NaN is unequal even to itself, so a comparison of values would fail here; describe compares
  // its text instead.
  bare->setZOrder(std::numeric_limits<double>::quiet_NaN());
}

void buildRecords(Sample& s) {
  Model const& m = s.records;
  // Values sit close to the limits of their types and vary with n: for n = 1, i32 is -2147483647,
  // u32 is 4294967294 and flag is true.
  auto record = [&](std::uint8_t n) {
    ModelElementImpl* e = m->createElement(recordClass(), {});
    // The cast holds because the factory given to recordClass creates a RecordImpl.
    auto* r = static_cast<RecordImpl*>(e);
    auto set = [&](char const* name, Value v) { m->setValue(*r, recordProperty(name), v); };
    set("flag", Value(n % 2 == 1));
    set("i32", Value(std::int32_t(-2147483647 - 1 + n)));
    set("u32", Value(std::uint32_t(4294967295u - n)));
    set("u64", Value(std::uint64_t(18446744073709551615ull - n)));
    set("real", Value(n == 1 ? -std::numeric_limits<double>::infinity()
                             : n == 2 ? std::numeric_limits<double>::denorm_min() : 1.0 / 3 + n));
    if (n != 3) // -0.0 in an optional: the write of -0.0 over 0.0 is no change
      set("maybeReal", Value(n == 1 ? -0.0 : 0.5));
    set("text", Value(n == 1 ? kControls : n == 2 ? kLoneLow : kNonChars));
    Uuid tag{};
    tag.data[0] = n;
    set("tag", Value(tag));
    set("key", Value(uuidOf(1000u + n)));
    set("list", Value(StringList{kLoneHigh, u"", u"b", u"b"}));
    set("set", Value(StringSet{u"z", kMarkup, u""}));
    set("pair", Value(DoublePair{n * 1.5, -n * 2.5}));
    // Record 2 leaves this optional unset, as record 3 does with maybeReal, so both states occur.
    if (n != 2)
      set("maybePair", Value(DoublePair{0, 1e300}));
    return r;
  };
  RecordImpl* a = record(1);
  RecordImpl* b = record(2);
  RecordImpl* c = record(3);
  RecordImpl* d = record(4);
  RecordImpl* e = record(5);
  RecordImpl* f = record(6);
  // Ownership from here on: a holds b in "single", c and d in "items" and f in "bag", while c
  // holds e in "byKey". That leaves a and the seventh record at the top level.
  m->setValue(*a, recordProperty("single"), Value(static_cast<ModelElementImpl*>(b)));
  m->insert(*a, recordProperty("items"), *c);
  // Index 0 puts d before c, so the order of the list differs from the order of creation.
  m->insert(*a, recordProperty("items"), *d, 0);
  m->insert(*a, recordProperty("bag"), *f);
  m->mapInsert(*c, recordProperty("byKey"), *e);
  m->setValue(*e, recordProperty("link"), Value(static_cast<ModelElementImpl*>(a)));  // backward
  m->setValue(*a, recordProperty("link"), Value(static_cast<ModelElementImpl*>(e)));  // forward
  record(7); // a second top-level element
}

} // namespace

Sample buildSample() {
  registerMetamodel();
  Sample s;
  s.syntax = Model::create();
  s.view = Model::create();
  s.records = Model::create();
  // Opened before any builder runs, since the builders change the models without starting
  // transactions themselves.
  Transaction ts = s.syntax->beginTransaction(false);
  Transaction tv = s.view->beginTransaction(false);
  Transaction tr = s.records->beginTransaction(false);
  buildSyntax(s);
  buildView(s);
  buildRecords(s);
  EXPECT_EQ(ts.commit(), 0);
  EXPECT_EQ(tv.commit(), 0);
  EXPECT_EQ(tr.commit(), 0);
  return s;
}

// ---- the oracle ---------------------------------------------------------------------------------

namespace {

// Four digits per UTF-16 unit, so "b" becomes 0062, and control characters and lone surrogates
// stay visible and distinct.
std::string hexUnits(std::u16string const& s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

std::string uuidString(Uuid const& id) {
  std::u16string t = uuidText16(id);
  return std::string(t.begin(), t.end());
}

// The %a format writes the exact bits in hexadecimal, so different finite values give different
// texts and -0.0 keeps its sign. NaN is handled first because its printf spelling varies between
// platforms.
std::string doubleText(double d) {
  if (std::isnan(d))
    return std::signbit(d) ? "-nan" : "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", d);
  return buf;
}

std::string valueText(Value const& v) {
  return std::visit(
      [](auto const& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // The order of the branches matters: bool is an integral type too, so it has to be tested
        // before is_integral_v, or true would print as 1.
        if constexpr (std::is_same_v<T, std::monostate>)
          return "none";
        else if constexpr (std::is_same_v<T, bool>)
          return x ? "true" : "false";
        else if constexpr (std::is_same_v<T, double>)
          return doubleText(x);
        else if constexpr (std::is_integral_v<T>)
          return std::to_string(x);
        else if constexpr (std::is_same_v<T, std::u16string>)
          return "t:" + hexUnits(x);
        else if constexpr (std::is_same_v<T, Uuid>)
          return uuidString(x);
        else if constexpr (std::is_same_v<T, StringList> || std::is_same_v<T, StringSet>) {
          // Each item is followed by a comma, so empty ones still count: an empty text and "b"
          // give [,0062,].
          std::string out = "[";
          for (auto const& item : x)
            out += hexUnits(item) + ",";
          return out + "]";
        } else if constexpr (std::is_same_v<T, DoublePair>)
          return doubleText(x[0]) + " " + doubleText(x[1]);
        else
          return x ? uuidString(x->getUuid()) : "null";
      },
      v);
}

void describeElement(ModelElementImpl& e, std::vector<std::string>& out, std::vector<ModelElementImpl*>& todo) {
  std::string line = uuidString(e.getUuid()) + " " + e.metaClass().getQualifiedName();
  for (meta::Property const* p : e.metaClass().getAllProperties()) {
    line += " " + p->getName() + "=";
    switch (p->getKind()) {
    case meta::PropertyKind::Attribute:
    case meta::PropertyKind::Reference:
    case meta::PropertyKind::Container:
      line += valueText(p->getValue(e));
      break;
    case meta::PropertyKind::Containment:
      if (p->getMultiplicity() == meta::Multiplicity::One) {
        auto* c = std::get<ModelElementImpl*>(p->getValue(e));
        line += c ? uuidString(c->getUuid()) : "null";
        if (c)
          todo.push_back(c);
      } else if (p->getMultiplicity() == meta::Multiplicity::Many) {
        for (ModelElementImpl* c : *p->list(e)) {
          line += uuidString(c->getUuid()) + ",";
          todo.push_back(c);
        }
      } else {
        // The remaining case is a map; each child is written with its key in front, so a wrong key
        // shows up as well.
        for (auto const& [k, c] : *p->map(e)) {
          line += uuidString(k) + ":" + uuidString(c->getUuid()) + ",";
          todo.push_back(c);
        }
      }
      break;
    }
  }
  out.push_back(line);
}

} // namespace

std::vector<std::string> describe(std::vector<ModelElement> const& roots) {
  std::vector<std::string> out;
  for (ModelElement const& root : roots) {
    std::vector<ModelElementImpl*> todo{root.get()};
    // An explicit stack replaces recursion. The child pushed last is described first, so the order
    // of the lines depends on the order of properties and children, and nothing is sorted.
    while (!todo.empty()) {
      ModelElementImpl* e = todo.back();
      todo.pop_back();
      describeElement(*e, out, todo);
    }
  }
  return out;
}

std::vector<std::string> describe(Model const& model) {
  std::vector<std::string> out = describe(model->getTopLevelElements());
  // An element that the walk misses or meets twice makes the two numbers differ.
  EXPECT_EQ(out.size(), model->size()) << "every element is reachable from the top level";
  return out;
}

std::vector<std::string> classesOf(Model const& model) {
  std::set<std::string> names;
  // A line starts with a 36-character uuid and a space, so the class name begins at index 37 and
  // ends at the next space. The set sorts the names and removes repeats.
  for (std::string const& line : describe(model))
    names.insert(line.substr(37, line.find(' ', 37) - 37));
  return std::vector<std::string>(names.begin(), names.end());
}

// ---- helpers ----------------------------------------------------------------------------------------

std::u16string toXml(Model const& model) {
  std::u16string text;
  io::XmlSerializer().serialize(model, io::SerializationOutput::forUTF16String(text));
  return text;
}

std::u16string toJson(std::vector<ModelElement> const& elements) {
  std::u16string text;
  io::JSONSerializer().serialize(elements, io::SerializationOutput::forUTF16String(text));
  return text;
}

// An exception from the parser leaves before the commit and reaches the caller, where raised can
// pick it up.
std::vector<ModelElement> loadXml(Model const& target, std::u16string const& text, bool evolve) {
  Transaction t = target->beginTransaction(false);
  io::ParseCustomizer customizer;
  customizer.setEvolveIfNeeded(evolve);
  io::XmlParser parser(customizer, target);
  std::vector<ModelElement> top = parser.parse(text);
  EXPECT_EQ(t.commit(), 0);
  return top;
}

std::vector<ModelElement> loadJson(Model const& target, std::u16string const& text, bool remap) {
  Transaction t = target->beginTransaction(false);
  io::JSONParser parser(target);
  parser.setShouldRemapUuids(remap);
  // The parser keeps the elements it has read, so they are fetched from it after the commit.
  parser.parseString(text);
  EXPECT_EQ(t.commit(), 0);
  return parser.getParsedElements();
}

// Returns a copy of the exception, cut down to IException, or nullopt if f ends normally.
// Exceptions of other types pass through.
std::optional<foundation::core::except::IException> raised(std::function<void()> const& f) {
  try {
    f();
  } catch (foundation::core::except::IException const& e) {
    return e;
  }
  return std::nullopt;
}

// The model holds the address of this object until the destructor takes it off again, so the
// counter has to stay in one place. Its own model handle is kept for that removal.
ReportCounter::ReportCounter(Model model) : model_(std::move(model)) { model_->addShallowListener(this); }
ReportCounter::~ReportCounter() { model_->removeListener(this); }
void ReportCounter::modelChanged(ReportData const& report) {
  ++reports;
  // Adds up over all reports, so one report with three new elements raises created by 3 and
  // reports by 1.
  created += report.getCreated().size();
}

} // namespace iotest
