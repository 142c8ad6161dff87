// Figures of the text forms: XML save and load of whole models and JSON save and load of
// element lists, each beside pugixml or RapidJSON alone on the same bytes in the same run.
// Counters: bytes_per_second (of the UTF-16 text), MBps_utf8 (of the same text in UTF-8),
// items_per_second and ns_per_element (elements).
#include <qf/zero/Collections.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include "Utf8Size.hpp"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qf::zero;
namespace syn = sequencediagram::lang::syntax;

/// A diagram of about `n` elements: lifelines with backend elements, and messages (a
/// message, two events and a definition each) chained in the root operand and in the
/// operands of alt fragments, with covered lifelines, chain links and parents set.
struct Diagram {
  Model model = Model::create();
  std::vector<ModelElement> messages;
  std::u16string xml;
  // Left empty by build(); diagram() fills it once from the messages list, so it holds the
  // messages and what they contain, while xml holds the whole model.
  std::u16string json;
};

// Builds the fixed part first (50 lifelines with backends, the root fragment and its operand),
// then adds messages until the model reaches n. A small n therefore still gets the fixed part.
Diagram build(std::size_t n) {
  Diagram d;
  Model const& m = d.model;
  Transaction t = m->beginTransaction(false);
  auto interaction = syn::Interaction::create(m);
  std::vector<syn::Lifeline> lifelines;
  for (int i = 0; i < 50; ++i) {
    auto l = syn::Lifeline::create(m);
    // Letters repeat after 26 lifelines, so lifeline 26 is again "lifeline A"; names are not
    // unique here and nothing below looks a lifeline up by name.
    l->setName(u"lifeline " + std::u16string(1, char16_t(u'A' + i % 26)));
    auto b = syn::BackendElement::create(m);
    b->setElementID(u"model/block" + std::u16string(1, char16_t(u'a' + i % 26)));
    l->getBackendElementsMutable().insert(b);
    interaction->getOwnedLifelinesMutable().insert(l);
    lifelines.push_back(l);
  }
  auto root = syn::RootCompositeFragment::create(m);
  interaction->setRootFragment(root);
  auto operand = syn::Operand::create(m);
  root->getOperandsMutable().insert(operand);
  // Comes before any use of the operand's tail: the loop below hangs new fragments before
  // getTailFragment(). The alt operands get the same call for the same reason.
  operand->setUp();
  operand->setOperandInfo(syn::RootOperandInfo::create(m));
  syn::Operand current = operand;
  // The size is tested before each message, so the model ends at n or slightly above it, by at
  // most one message and, on every twentieth pass, one alt with its operand.
  for (std::size_t i = 0; m->size() < n; ++i) {
    // Since i = 0 already opens an alt, every message lands in an alt's operand: messages 0 to 19
    // in the first, 20 to 39 in the second. The root operand's own chain receives the alts.
    if (i % 20 == 0) { // every twentieth message opens an alt in the root operand
      auto alt = syn::AltCompositeFragment::create(m);
      alt->setName(u"alt");
      operand->getCompositeFragmentsMutable().insert(alt);
      operand->getTailFragment()->getPrevious()->setNext(alt);
      current = syn::Operand::create(m);
      alt->getOperandsMutable().insert(current);
      current->setUp();
      auto info = syn::AltOperandInfo::create(m);
      info->setCondition(u"x > 1");
      current->setOperandInfo(info);
    }
    auto msg = syn::Message::create(m);
    msg->setName(u"message");
    current->getMessagesMutable().insert(msg);
    auto from = syn::MessageEvent::create(m);
    from->setCoveredLifeline(lifelines[i % 50]);
    auto to = syn::MessageEvent::create(m);
    // The offset of 7 keeps the two ends on different lifelines for every i and wraps at the end
    // of the row: i = 45 goes from lifeline 45 to lifeline 2.
    to->setCoveredLifeline(lifelines[(i + 7) % 50]);
    msg->setStart(from);
    msg->setEnd(to);
    // The tail is asked for its predecessor on each pass instead of remembering the last event, so
    // the same line serves a fresh operand and one that already holds messages.
    current->getTailFragment()->getPrevious()->setNext(from);
    from->setNext(to);
    auto def = syn::MessageDefinition::create(m);
    def->setCondition(u"rising(signal)");
    def->setDefinitionType(syn::MessageType::SignalTriggered);
    msg->setDefinition(def);
    d.messages.push_back(msg);
    if (i % 1000 == 999) { // keep the undo log short
      t.commit();
      t = m->beginTransaction(false);
    }
  }
  // Commits the messages added since the last full thousand; the text is written only after this.
  t.commit();
  io::XmlSerializer().serialize(m, io::SerializationOutput::forUTF16String(d.xml));
  return d;
}

// One diagram per size is shared by all benchmarks of the run, and the first one to ask pays for
// building it, before its timed loop. A benchmark that changes the model must put it back, as
// JsonLoad does with its rollback.
Diagram& diagram(std::size_t n) {
  // Never destroyed: the models must not outlive the metaclasses at exit.
  static auto* cache = new std::map<std::size_t, std::unique_ptr<Diagram>>();
  // Creates an empty slot for a new size. If building throws, the slot stays null and the next
  // call tries again.
  auto& slot = (*cache)[n];
  if (!slot) {
    slot = std::make_unique<Diagram>(build(n));
    io::JSONSerializer().serialize(slot->messages, io::SerializationOutput::forUTF16String(slot->json));
  }
  return *slot;
}

std::int64_t bytes(std::u16string const& text) {
  return static_cast<std::int64_t>(text.size() * sizeof(char16_t));
}

/// MB/s of the UTF-16 text (bytes_per_second) and of the same text in UTF-8 (MBps_utf8),
/// elements per second and the time per element.
void count(benchmark::State& state, std::u16string const& text, std::size_t elements) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes(text));
  // The value is in bytes per second; kIs1024 only sets the step of the printed prefix.
  state.counters["MBps_utf8"] = benchmark::Counter(
      static_cast<double>(benchtext::utf8Size(text)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1024);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * elements));
  // A rate with kInvert is elapsed seconds divided by elements, so 200 ns per element is the value
  // 2e-7.
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(elements) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- XML ---------------------------------------------------------------------------------------

constexpr unsigned kPugiOptions =
    (pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment) & ~pugi::parse_escapes;

// Collects pugixml's output in a string it only refers to, so the string must outlive the writer.
class Utf16Writer final : public pugi::xml_writer {
public:
  explicit Utf16Writer(std::u16string& out) : out_(out) {}
  void write(void const* data, std::size_t size) override {
    // pugixml passes a size in bytes, and encoding_utf16 means the native byte order, so the bytes
    // can be taken as code units directly: 6 bytes append 3 units.
    out_.append(static_cast<char16_t const*>(data), size / sizeof(char16_t));
  }

private:
  std::u16string& out_;
};

void XmlSave(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  std::u16string text;
  for (auto _ : state) {
    io::XmlSerializer().serialize(d.model, io::SerializationOutput::forUTF16String(text));
    benchmark::DoNotOptimize(text.data());
  }
  count(state, d.xml, d.model->size());
}

void XmlLoad(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Model m = Model::create();
    {
      Transaction t = m->beginTransaction(false);
      io::XmlParser(io::ParseCustomizer(), m).parse(d.xml);
      t.commit();
    }
    state.PauseTiming();
    // Drops the handle to the loaded model while the clock is stopped.
    m = Model();
    state.ResumeTiming();
  }
  count(state, d.xml, d.model->size());
}

void PugiParse(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document doc;
    // The length is in bytes, two per code unit. The document is local to the pass, so its
    // teardown is timed too, unlike the model's in XmlLoad.
    auto result = doc.load_buffer(d.xml.data(), d.xml.size() * 2, kPugiOptions, pugi::encoding_utf16);
    benchmark::DoNotOptimize(result.status);
  }
  count(state, d.xml, d.model->size());
}

void PugiWrite(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  pugi::xml_document doc;
  doc.load_buffer(d.xml.data(), d.xml.size() * 2, kPugiOptions, pugi::encoding_utf16);
  std::u16string text;
  for (auto _ : state) {
    // clear() keeps the capacity, so later passes write into memory the string already has.
    text.clear();
    Utf16Writer writer(text);
    // An empty indent string with format_indent gives line breaks without leading blanks.
    doc.save(writer, "", pugi::format_indent, pugi::encoding_utf16);
    benchmark::DoNotOptimize(text.data());
  }
  count(state, d.xml, d.model->size());
}

// The same DOM built node by node with pugixml (a copy of the parsed document) and written:
// what any serializer on pugixml's DOM pays before it looks at a model.
void PugiBuildAndWrite(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  pugi::xml_document parsed;
  parsed.load_buffer(d.xml.data(), d.xml.size() * 2, kPugiOptions, pugi::encoding_utf16);
  std::u16string text;
  for (auto _ : state) {
    pugi::xml_document doc;
    // A deep copy of the root element alone; nodes beside it in the parsed document, such as a
    // doctype, are not copied.
    doc.append_copy(parsed.document_element());
    text.clear();
    Utf16Writer writer(text);
    doc.save(writer, "", pugi::format_indent, pugi::encoding_utf16);
    benchmark::DoNotOptimize(text.data());
  }
  count(state, d.xml, d.model->size());
}

// The model work of a load without any text: every element of the diagram made again in a
// fresh model through the same reflective calls the parsers make (create, set each value,
// attach each child, set each reference), in one child of an outer transaction.
void ModelCopy(benchmark::State& state) {
  using meta::Multiplicity;
  using meta::PropertyKind;
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Model m = Model::create();
    {
      Transaction outer = m->beginTransaction(false);
      Transaction t = m->beginTransaction(false);
      // One element on the walk, visited twice. The first visit makes the copy and pushes the
      // children; the second, when entered is set and all children are done, attaches the copy to
      // owner through the property via. Top-level elements have neither owner nor via.
      struct Frame {
        ModelElementImpl* from;
        ModelElementImpl* copy;
        ModelElementImpl* owner;
        meta::Property const* via;
        bool entered;
      };
      std::vector<Frame> stack;
      // Copy, property and target uuid of each reference, kept until the walk ends because the
      // target may not have been made yet.
      std::vector<std::pair<ModelElementImpl*, std::pair<meta::Property const*, Uuid>>> references;
      std::vector<ModelElement> top = d.model->getTopLevelElements();
      for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({it->get(), nullptr, nullptr, nullptr, false});
      while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.entered) {
          // Copied out because pop_back() destroys the frame f refers to.
          Frame done = f;
          stack.pop_back();
          if (!done.owner)
            continue;
          if (done.via->getMultiplicity() == Multiplicity::One)
            m->setValue(*done.owner, *done.via, Value(done.copy));
          else if (done.via->getMultiplicity() == Multiplicity::Many)
            m->insert(*done.owner, *done.via, *done.copy);
          else
            m->mapInsert(*done.owner, *done.via, *done.copy);
          continue;
        }
        f.entered = true;
        ModelElementImpl& from = *f.from;
        // The copy keeps the source's uuid, which is what lets findImpl() resolve the references
        // at the end.
        ModelElementImpl* copy = m->createElement(from.metaClass(), from.getUuid());
        // Must be stored before any child is pushed: push_back may move the stack's storage and
        // leave f dangling. The code below uses the locals from and copy instead.
        f.copy = copy;
        std::size_t mark = stack.size();
        for (meta::Property const* p : from.metaClass().getAllProperties()) {
          switch (p->getKind()) {
          case PropertyKind::Attribute: m->setValue(*copy, *p, p->getValue(from)); break;
          case PropertyKind::Reference:
            if (auto* target = std::get<ModelElementImpl*>(p->getValue(from)))
              references.push_back({copy, {p, target->getUuid()}});
            break;
          case PropertyKind::Containment:
            if (p->getMultiplicity() == Multiplicity::One) {
              if (auto* c = std::get<ModelElementImpl*>(p->getValue(from)))
                stack.push_back({c, nullptr, copy, p, false});
            } else if (p->getMultiplicity() == Multiplicity::Many) {
              for (ModelElementImpl* c : *p->list(from))
                stack.push_back({c, nullptr, copy, p, false});
            } else {
              for (auto const& entry : *p->map(from))
                stack.push_back({entry.second, nullptr, copy, p, false});
            }
            break;
          // Nothing to set: the copy gets its place when its own second visit attaches it.
          case PropertyKind::Container: break;
          }
        }
        // Turns round only the children just pushed, so that the first is popped first and
        // attached in source order. With an interaction alone on the stack, mark is 1; pushed
        // lifelines L0, L1 become L1, L0 and L0 is on top.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
      }
      // Every element exists by now, so forward references and cycles resolve like any other.
      for (auto const& [e, r] : references)
        m->setValue(*e, *r.first, Value(m->findImpl(r.second)));
      // The nested transaction is committed before the one around it.
      t.commit();
      outer.commit();
    }
    state.PauseTiming();
    m = Model();
    state.ResumeTiming();
  }
  count(state, d.xml, d.model->size());
}

// ---- JSON --------------------------------------------------------------------------------------

using Encoding = rapidjson::UTF16<char16_t>;
// Iterative parsing keeps nesting depth off the call stack. Accepting NaN and Inf here matches the
// write flag in RapidJsonWrite.
constexpr unsigned kRapidFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNanAndInfFlag;

// The minimal output stream RapidJSON's Writer asks for: a character type, Put and Flush. Units go
// straight into the string, so Flush has nothing to do.
struct Utf16Out {
  using Ch = char16_t;
  std::u16string& out;
  void Put(Ch c) { out.push_back(c); }
  void Flush() {}
};

// A message, its two events and its definition make four elements. The JSON figures divide by this
// and not by the model's size, since lifelines and fragments are not in the list.
std::size_t listed(Diagram const& d) { return d.messages.size() * 4; }

void JsonSave(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  std::u16string text;
  for (auto _ : state) {
    io::JSONSerializer().serialize(d.messages, io::SerializationOutput::forUTF16String(text));
    benchmark::DoNotOptimize(text.data());
  }
  count(state, d.json, listed(d));
}

// Parsed with fresh uuids into the model the elements came from, so that references to
// lifelines and chain neighbours resolve; the caller's transaction is rolled back untimed.
void JsonLoad(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Transaction outer = d.model->beginTransaction(false);
    io::JSONParser parser(d.model);
    parser.parseString(d.json);
    benchmark::DoNotOptimize(parser.getParsedElements().data());
    state.PauseTiming();
    // Returns the shared model to its former size, so each pass and each later benchmark starts
    // from the same diagram. The parser and the transaction object are destroyed after the clock
    // resumes.
    outer.rollBack();
    state.ResumeTiming();
  }
  count(state, d.json, listed(d));
}

void RapidJsonParse(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    rapidjson::GenericDocument<Encoding> doc;
    // The stream has no length and reads up to the terminating zero, hence c_str().
    rapidjson::GenericStringStream<Encoding> in(d.json.c_str());
    doc.ParseStream<kRapidFlags, Encoding>(in);
    benchmark::DoNotOptimize(doc.IsObject());
  }
  count(state, d.json, listed(d));
}

void RapidJsonWrite(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  rapidjson::GenericDocument<Encoding> doc;
  rapidjson::GenericStringStream<Encoding> in(d.json.c_str());
  doc.ParseStream<kRapidFlags, Encoding>(in);
  std::u16string text;
  for (auto _ : state) {
    text.clear();
    Utf16Out out{text};
    // Made anew for each pass, because a RapidJSON writer takes one root value and would need a
    // Reset before the next.
    rapidjson::Writer<Utf16Out, Encoding, Encoding, rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>
        writer(out);
    doc.Accept(writer);
    benchmark::DoNotOptimize(text.data());
  }
  count(state, d.json, listed(d));
}

// The cost of writing 100 messages (400 elements) in models of 10^3 to 10^6 elements.
void JsonSaveHundredMessages(benchmark::State& state) {
  Diagram& d = diagram(static_cast<std::size_t>(state.range(0)));
  // Needs at least 100 messages. The smallest size, 1000, has about 200: the lifelines and their
  // backends take 100 elements, and the rest go at four per message plus what each alt adds.
  std::vector<ModelElement> some(d.messages.begin(), d.messages.begin() + 100);
  std::u16string text;
  for (auto _ : state) {
    io::JSONSerializer().serialize(some, io::SerializationOutput::forUTF16String(text));
    benchmark::DoNotOptimize(text.data());
  }
  // Uses the text written in the loop, as d.json covers all the messages; 400 is 100 messages of
  // four elements.
  count(state, text, 400);
}

void sizes(benchmark::internal::Benchmark* b) {
  // UseRealTime bases the rates on wall-clock time instead of CPU time.
  b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(XmlSave)->Apply(sizes);
BENCHMARK(PugiWrite)->Apply(sizes);
BENCHMARK(PugiBuildAndWrite)->Apply(sizes);
BENCHMARK(XmlLoad)->Apply(sizes);
BENCHMARK(PugiParse)->Apply(sizes);
BENCHMARK(ModelCopy)->Apply(sizes);
BENCHMARK(JsonSave)->Apply(sizes);
BENCHMARK(RapidJsonWrite)->Apply(sizes);
BENCHMARK(JsonLoad)->Apply(sizes);
BENCHMARK(RapidJsonParse)->Apply(sizes);
// Registered without sizes(): the two extreme models are enough to show whether the time depends
// on the model around the 100 messages. Its rates use CPU time, unlike those above.
BENCHMARK(JsonSaveHundredMessages)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
