// The random-edit soak (see SoakDriver.hpp). The bytes are read with libFuzzer's
// FuzzedDataProvider, so that an input replays the same way in the fuzz targets and in the
// replay test.
#include "SoakDriver.hpp"

#include "support/RecordingBackend.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/PotentialBase.hpp>
#include <sd/core/PotentialConditionData.hpp>
#include <sd/core/RestoreDeletedElementsInfo.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>
#include <sd/core/SerializedSequenceDiagram.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <fl/i18n/Utf.hpp>
#include <foundation/core/except/IException.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <fuzzer/FuzzedDataProvider.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sd::soak {
namespace {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using boost::uuids::uuid;
using foundation::core::except::IException;
using qf::zero::ModelElementImpl;
using sd::core::Operations;
using sd::core::SequenceDiagram;
using sd::core::SerializedSequenceDiagram;
using UuidSet = std::unordered_set<uuid, boost::hash<uuid>>;
template <class V> using UuidMap = std::unordered_map<uuid, V, boost::hash<uuid>>;

constexpr char16_t const* kRootUri = u"backend://soak";
// Upper bound on the steps of runEditSoak. A short input stops earlier, because the loop there
// also ends once its bytes are used up.
constexpr std::size_t kMaxEdits = 40;
// The same kind of bound for the edits that follow the load of a damaged text; the edits that
// built the diagram beforehand are counted apart from it.
constexpr std::size_t kMaxTextEdits = 12;

// ---- texts ----------------------------------------------------------------------------------
struct Texts {
  std::u16string syntax;
  std::u16string view;
  // Plain text equality of both parts. The checks on refusals, reloads and restores all rest on
  // it, so two states count as equal exactly when they are written alike.
  friend bool operator==(Texts const& a, Texts const& b) { return a.syntax == b.syntax && a.view == b.view; }
  friend bool operator!=(Texts const& a, Texts const& b) { return !(a == b); }
};

// Takes the first view of the record and no other, which pairs with recordOf, where exactly one
// view is added. A record without views yields an empty view text instead of a dereferenced end
// iterator.
Texts textsOf(SequenceDiagram const& diagram) {
  SerializedSequenceDiagram const record = diagram.serialize();
  return {record.getSyntax(), record.getViews().empty() ? std::u16string() : *record.getViews().begin()};
}

// The inverse of textsOf: it wraps the two texts in a record that the SequenceDiagram constructor
// can load. The texts are copied, so the caller's pair can still be compared afterwards.
SerializedSequenceDiagram recordOf(Texts const& texts) {
  SerializedSequenceDiagram record(u"soak", std::u16string(texts.syntax));
  record.addView(std::u16string(texts.view));
  return record;
}

/// The first line where two texts part, for a report.
std::string firstDifference(std::u16string const& a, std::u16string const& b) {
  std::istringstream x(fl::i18n::to_utf8(a)), y(fl::i18n::to_utf8(b));
  std::string lx, ly;
  for (int line = 1;; ++line) {
    bool const hx = static_cast<bool>(std::getline(x, lx)), hy = static_cast<bool>(std::getline(y, ly));
    if (!hx && !hy)
      return "no difference";
    if (!hx || !hy || lx != ly)
      return "line " + std::to_string(line) + ":\n    " + (hx ? lx : "<end>") + "\n    " +
             (hy ? ly : "<end>");
  }
}

// The syntax texts are compared first, so when they agree the difference is looked for in the view
// texts. Callers use it for pairs already known to differ.
std::string describe(Texts const& a, Texts const& b) {
  return a.syntax != b.syntax ? "syntax text, " + firstDifference(a.syntax, b.syntax)
                              : "view text, " + firstDifference(a.view, b.view);
}

/// The text without its change levels.
std::u16string withoutChangeLevels(std::u16string text) {
  // The key starts with the blank before the attribute, so the whole attribute goes and its
  // neighbours keep their spacing. Key and value ` changeLevel="12"` found at 10: the key is 14
  // long, the closing quote is found at 26, and 26 + 1 - 10 = 17 characters are erased. The search
  // resumes at the same place because the rest of the text has moved up to it.
  std::u16string const key = u" changeLevel=\"";
  for (std::size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at))
    text.erase(at, text.find(u'"', at + key.size()) + 1 - at);
  return text;
}

// Eight hex digits keep the log readable, but they don't identify an element by themselves: uuids
// that differ only in their last bytes print alike. The made-up uuid of Soak::pick, for one,
// prints as 00000000, while nil is spelled out.
std::string shortName(uuid const& id) {
  return id.is_nil() ? "nil" : boost::uuids::to_string(id).substr(0, 8);
}

std::string keyOf(IException const& e) { return e.catalog() + ":" + e.key(); }

// ---- checks -----------------------------------------------------------------------------
/// A failed check: its name (the kind of damage) and what was found.
struct CheckFailure {
  // Not derived from std::exception, so the handlers for std::exception in Soak::attempt and
  // runTextSoak let it pass, and a failed check can't be mistaken for an exception thrown by the
  // diagram. It travels up to the run functions, which turn it into a report.
  std::string check;
  std::string detail;
};

// Being noreturn, it lets the checks go on after an `if` without an else branch: past a failed
// test nothing else of the check runs, so later lines may rely on what was tested.
[[noreturn]] void fail(std::string check, std::string detail) {
  throw CheckFailure{std::move(check), std::move(detail)};
}

/// Every element of a model, found from its top-level elements along containment.
std::vector<ModelElementImpl*> allElements(qf::zero::Model const& model) {
  std::vector<ModelElementImpl*> out;
  // An explicit stack instead of recursion, so that deep nesting of composite fragments costs heap
  // and not call depth. The returned pointers own nothing; they are for use while the model is
  // alive and unchanged.
  std::vector<ModelElementImpl*> stack;
  for (qf::zero::ModelElement const& top : model->getTopLevelElements())
    stack.push_back(top.get());
  while (!stack.empty()) {
    ModelElementImpl* element = stack.back();
    stack.pop_back();
    out.push_back(element);
    for (qf::zero::meta::Property const* property : element->metaClass().getAllProperties()) {
      // Only containment is followed. Plain references, such as the next and previous links of a
      // chain, would lead to the same element more than once and could run in circles.
      if (property->getKind() != qf::zero::meta::PropertyKind::Containment)
        continue;
      if (property->getMultiplicity() == qf::zero::meta::Multiplicity::Many) {
        for (ModelElementImpl* child : *property->list(*element))
          stack.push_back(child);
      } else if (property->getMultiplicity() == qf::zero::meta::Multiplicity::Map) {
        // Containment comes in three shapes: a list, a map whose values are the children, and a
        // single slot. The slot may be empty, which is why the last branch tests the pointer
        // before it pushes it.
        for (auto const& entry : *property->map(*element))
          stack.push_back(entry.second);
      } else if (ModelElementImpl* child = std::get<ModelElementImpl*>(property->getValue(*element))) {
        stack.push_back(child);
      }
    }
  }
  return out;
}

// False for null, so lookups and containers can be passed without a test. Subclasses count as
// well, which is why callers that want ordinary composite fragments have to exclude the root
// fragment explicitly.
template <class T> bool isA(ModelElementImpl const* element) {
  return element && element->isKindOf(T::metaClass());
}

/// What one walk over a diagram found: the elements by role, for the edits to pick from, and
/// where each fragment and operand sits.
struct Survey {
  // Pools of uuids, not handles, so that an edit can be given an id whose element has gone since.
  // The loops are listed among the composites too.
  std::vector<uuid> lifelines, viewLifelines, operands, heads, tails, ends, composites, loops, messages;
  // Elements that fit none of the roles land in the two "other" pools; on the syntax side that
  // includes the interaction and the root fragment.
  std::vector<uuid> backendElements, otherSyntax, otherView;
  UuidMap<uuid> chainOf;             ///< fragment -> the operand whose chain holds it
  UuidMap<std::vector<uuid>> chains; ///< operand -> the fragments of its chain but the tail
  UuidMap<uuid> operandParent;       ///< operand -> its composite fragment
  UuidMap<int> operandDepth;         ///< operand -> levels of composite fragments above it
  UuidMap<uuid> lifelineOf;          ///< view lifeline -> its syntax lifeline
  UuidMap<uuid> viewCollection;      ///< view lifeline -> its syntax lifeline's parent (nil: top)
  // Filled while the lifelines are walked. It serves to find two lifelines with one id, to choose
  // fresh or taken ids, and to tell which ids a delete has freed.
  std::map<std::u16string, uuid> lifelineByBackendId;
  uuid rootFragment;
};

/// How the view lifelines must lie.
enum class Rows {
  /// The lifelines of each collection form one chain of exactly their view lifelines: what
  /// the edits build and keep.
  Exact,
  /// What the load checks accept (texts may hold rows that mix collections or split one):
  /// chains linked both ways without loops, and no chain holding a lifeline together with
  /// one nested in it. The edits must keep that much.
  Loaded,
};

/// Checks the lifeline rows of the loaded kind (see `Rows::Loaded`).
void checkLoadedRows(view::Diagram const& rootDiagram, Survey const& survey) {
  UuidMap<uuid> parentOf; // syntax lifeline -> its parent lifeline (nil: top level)
  // Both maps are filled together for each twin in checkModels, so the lookup with at() finds an
  // entry for each view lifeline here. This function therefore has to run after that walk.
  for (auto const& [viewLifeline, lifeline] : survey.lifelineOf)
    parentOf[lifeline] = survey.viewCollection.at(viewLifeline);
  std::size_t const all = survey.lifelineOf.size();
  for (view::ViewElement const& element : rootDiagram->getViewElements()) {
    view::Lifeline const head = qf::zero::element_cast<view::Lifeline>(element);
    // A row is walked from its head, the view lifeline without a previous one; the others are
    // reached through the next links.
    if (!head || head->getPrevious())
      continue;
    UuidSet row;
    std::vector<uuid> members;
    std::size_t count = 0;
    view::Lifeline previous;
    for (view::Lifeline at = head; at; previous = at, at = at->getNext()) {
      // `previous` starts out null, so the first test also holds for the head. The counter bounds
      // the walk: with three view lifelines in all, a fourth step already fails, so this loop ends
      // however the links are arranged.
      if (at->getPrevious() != previous || ++count > all)
        fail("LifelineChain", "the row from " + shortName(head.getUuid()) + " is not linked both ways");
      auto const lifeline = survey.lifelineOf.find(at.getUuid());
      if (lifeline == survey.lifelineOf.end())
        fail("LifelineChain", "the row from " + shortName(head.getUuid()) + " holds a stray view lifeline");
      row.insert(lifeline->second);
      members.push_back(lifeline->second);
    }
    // Climbs from each member through its parents and looks for them in the same row. If a row
    // holds a and b, b lies under c and c lies under a, the climb from b passes c, which is not in
    // the row, then finds a and fails. Only direct parents would not be enough. The climb ends at
    // nil, the parent of the top-level lifelines.
    for (uuid const& member : members)
      for (auto up = parentOf.find(member); up != parentOf.end() && !up->second.is_nil();
           up = parentOf.find(up->second))
        if (row.count(up->second))
          fail("LifelineChainLeaves", "the row from " + shortName(head.getUuid()) + " holds " +
                                          shortName(member) + " with its ancestor " + shortName(up->second));
  }
}

/// The checks on the models of one diagram; fills `survey`. Throws CheckFailure.
void checkModels(SequenceDiagram const& diagram, Survey& survey, Rows rows) {
  // `survey` has to come in empty: the walk uses operandDepth to notice an operand reached twice,
  // so entries from an earlier walk would be reported as damage. The survey is filled along the
  // way, and when a check throws, it holds what was found up to then; refreshSurvey makes use of
  // that.
  qf::zero::Model const syntaxModel = sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(diagram);
  qf::zero::Model const viewModel = sd::core::TestSequenceDiagramModelGetter::getViewModel(diagram);
  syntax::Interaction const interaction = diagram.getInteraction();
  if (!interaction || !interaction->getRootFragment())
    fail("RootFragment", "no interaction or no root fragment");
  view::Diagram const rootDiagram =
      qf::zero::element_cast<view::Diagram>(viewModel->getTopLevelElements().at(0));
  if (!rootDiagram)
    fail("Diagram", "the view model's first element is no diagram");
  // Kept because the root fragment sits on no chain itself; the later check that each fragment is
  // on a chain has to exempt it.
  survey.rootFragment = interaction->getRootFragment().getUuid();
  // Nothing left loose beside the interaction and the view diagram.
  for (qf::zero::Model const* model : {&syntaxModel, &viewModel}) {
    std::vector<qf::zero::ModelElement> const tops = (*model)->getTopLevelElements();
    if (tops.size() > 1)
      fail("LooseElement", std::string("a loose top-level ") + tops[1]->metaClass().getName() + " " +
                               shortName(tops[1].getUuid()));
  }

  // Fragment chains, from the root fragment's operands down.
  UuidSet visited;
  // Operands still to be walked, with their depth. The operands of the root fragment have depth 0;
  // those of a composite fragment on such a chain have depth 1, and so on down.
  std::vector<std::pair<syntax::Operand, int>> work;
  for (syntax::Operand const& operand : interaction->getRootFragment()->getOperands())
    work.emplace_back(operand, 0);
  std::vector<syntax::Operand> operands;
  UuidMap<std::set<ModelElementImpl*>> chainComposites;
  while (!work.empty()) {
    auto const [operand, depth] = work.back();
    work.pop_back();
    uuid const id = operand.getUuid();
    // An operand reachable by two ways would have its chain walked again. Stopping here also
    // bounds the outer loop, since each operand is taken up once at most.
    if (survey.operandDepth.count(id))
      fail("FragmentChain", "operand " + shortName(id) + " reached twice");
    survey.operandDepth[id] = depth;
    operands.push_back(operand);
    syntax::Fragment const head = operand->getHeadFragment(), tail = operand->getTailFragment();
    if (!head || !tail)
      fail("FragmentChain", "operand " + shortName(id) + " lacks its head or tail");
    std::set<ModelElementImpl*> compositesInChain;
    syntax::Fragment previous;
    // The loop has no condition of its own. It ends at the tail, at a null link, or at a fragment
    // already visited, and the last two are failures. As each round adds a new fragment to
    // `visited`, links that run in a circle can't keep it going.
    for (syntax::Fragment fragment = head;; fragment = fragment->getNext()) {
      if (!fragment)
        fail("FragmentChain", "the chain of operand " + shortName(id) + " ends before its tail");
      uuid const f = fragment.getUuid();
      if (!visited.insert(f).second) {
        // A composite fragment met again on the chain of one of its own operands.
        bool own = false;
        // Finds out which kind of double visit this is, by climbing from the current operand to
        // its composite fragment, to the operand whose chain holds that one, and so on. If
        // composite C has operand O and C turns up on the chain of O, the first parent of O is
        // already C, and the failure is named OwnOperandChain. If the climb meets no such parent,
        // it is an ordinary FragmentChain failure.
        for (uuid at = id; survey.operandParent.count(at);) {
          uuid const parent = survey.operandParent[at];
          if (parent == f)
            own = true;
          if (!survey.chainOf.count(parent))
            break;
          at = survey.chainOf[parent];
        }
        fail(own ? "OwnOperandChain" : "FragmentChain",
             "fragment " + shortName(f) + " is on two chains or twice on one");
      }
      survey.chainOf[f] = id;
      // The tail is left out because this list is what pickAnchor draws from: a new fragment goes
      // after its anchor, and nothing may follow the tail. The head stays in.
      if (fragment != tail)
        survey.chains[id].push_back(f);
      if (fragment->getParent() != operand)
        fail("FragmentChain",
             "fragment " + shortName(f) + " in the chain of " + shortName(id) + " names another parent");
      // `previous` is still null in the first round, so a head that has something before it fails
      // here too.
      if (fragment->getPrevious() != previous)
        fail("FragmentChain", "fragment " + shortName(f) + " has a wrong previous link");
      // Leaves only after the parent and previous links of the tail have been checked like those
      // of the others. Its next link is tested after the loop.
      if (fragment == tail)
        break;
      if (fragment != head && (isA<syntax::OperandHeadFragment>(fragment.get()) ||
                               isA<syntax::OperandTailFragment>(fragment.get())))
        fail("FragmentChain",
             "a head or tail fragment " + shortName(f) + " inside the chain of " + shortName(id));
      if (auto const composite = qf::zero::element_cast<syntax::CompositeFragment>(fragment)) {
        compositesInChain.insert(composite.get());
        for (syntax::Operand const& child : composite->getOperands()) {
          if (child->getParent() != composite)
            fail("FragmentChain", "operand " + shortName(child.getUuid()) + " names another parent");
          // Recorded before the child operand is taken from the stack, so that the climb above can
          // already pass through it while the child's chain is walked.
          survey.operandParent[child.getUuid()] = f;
          work.emplace_back(child, depth + 1);
        }
      }
      previous = fragment;
    }
    if (tail->getNext())
      fail("FragmentChain", "tail " + shortName(tail.getUuid()) + " has a next fragment");
    chainComposites[id] = std::move(compositesInChain);
  }
  // A second pass, because it needs chainOf complete: a message held by one operand may have an
  // end in a chain that the first pass walks only later.
  for (syntax::Operand const& operand : operands) {
    // The composite fragments of the operand's collection are exactly those of its chain.
    std::set<ModelElementImpl*> held;
    for (syntax::CompositeFragment const& composite : operand->getCompositeFragments()) {
      held.insert(composite.get());
      // Two failures are kept apart. A composite fragment on no chain at all is reported here; one
      // that is on some other operand's chain passes this test and shows up when the two sets are
      // compared.
      auto const at = survey.chainOf.find(composite.getUuid());
      if (at == survey.chainOf.end())
        fail("FragmentInNoChain", "composite fragment " + shortName(composite.getUuid()) + " held by " +
                                      shortName(operand.getUuid()) + " is on no chain");
    }
    if (held != chainComposites[operand.getUuid()])
      fail("CompositeHolder",
           "operand " + shortName(operand.getUuid()) + " holds other composite fragments than its chain");
    // A message is held by an operand whose chain holds one of its ends: moving one end
    // alone takes the message along, so the other end may lie in another chain.
    for (syntax::Message const& message : operand->getMessages()) {
      // One end in the holder's chain is enough. With the start in the chain of operand A and the
      // end in that of B, the message may be held by A or B, but not by a third operand. Both ends
      // still have to be on some chain.
      bool heldByAnEndsOperand = false;
      for (syntax::MessageEnd const& end : {message->getStart(), message->getEnd()}) {
        if (!end || !survey.chainOf.count(end.getUuid()))
          fail("FragmentInNoChain", "message " + shortName(message.getUuid()) + " has an end in no chain");
        heldByAnEndsOperand = heldByAnEndsOperand || survey.chainOf[end.getUuid()] == operand.getUuid();
      }
      if (!heldByAnEndsOperand)
        fail("MessageOperand", "message " + shortName(message.getUuid()) + " is held by " +
                                   shortName(operand.getUuid()) + " while neither end lies in its chain");
    }
  }

  // Every fragment is on a chain; gather the roles.
  for (ModelElementImpl* element : allElements(syntaxModel)) {
    // Starts from containment, not from the chains, and so finds what the chain walk could not:
    // fragments that are in the model but linked nowhere.
    uuid const id = element->getUuid();
    if (isA<syntax::Fragment>(element) && !visited.count(id) && id != survey.rootFragment)
      fail("FragmentInNoChain", std::string(element->metaClass().getName()) + " " + shortName(id));
    if (isA<syntax::MessageEnd>(element) && !isA<syntax::Message>(element->getContainer()))
      fail("FragmentChain", "message end " + shortName(id) + " outside a message");
    if (isA<syntax::Message>(element) && !isA<syntax::Operand>(element->getContainer()))
      fail("MessageOperand", "message " + shortName(id) + " is held by no operand");
    if (isA<syntax::Lifeline>(element))
      survey.lifelines.push_back(id);
    else if (isA<syntax::Operand>(element))
      survey.operands.push_back(id);
    else if (isA<syntax::OperandHeadFragment>(element))
      survey.heads.push_back(id);
    else if (isA<syntax::OperandTailFragment>(element))
      survey.tails.push_back(id);
    else if (isA<syntax::MessageEnd>(element))
      survey.ends.push_back(id);
    else if (isA<syntax::CompositeFragment>(element) && !isA<syntax::RootCompositeFragment>(element)) {
      // Tested after the head, tail and message end branches and with the root fragment excluded,
      // which has no twin in the view and can't be edited like the others. Loops are added to
      // their own pool on top, so that setLoopBounds often meets one.
      survey.composites.push_back(id);
      if (isA<syntax::LoopCompositeFragment>(element))
        survey.loops.push_back(id);
    } else if (isA<syntax::Message>(element))
      survey.messages.push_back(id);
    else if (isA<syntax::BackendElement>(element))
      survey.backendElements.push_back(id);
    else
      survey.otherSyntax.push_back(id);
  }

  // Lifelines: one view chain per collection, made of exactly the collection's twins.
  auto const twins = rootDiagram->getViewElements();
  // The lifelines level by level: first the top-level collection, filed under a nil uuid, then the
  // children of each lifeline, filed under the lifeline's uuid.
  std::vector<std::pair<uuid, std::vector<syntax::Lifeline>>> collections;
  {
    std::vector<syntax::Lifeline> top;
    for (syntax::Lifeline const& lifeline : interaction->getOwnedLifelines())
      top.push_back(lifeline);
    collections.emplace_back(uuid(), std::move(top));
  }
  // The vector grows inside the loop as lifelines with children are met. That is why it is walked
  // by index and why the parent and the members are copied first: a reference into it could be
  // left dangling by emplace_back.
  for (std::size_t c = 0; c < collections.size(); ++c) {
    uuid const parent = collections[c].first;
    std::vector<syntax::Lifeline> const members = collections[c].second;
    std::set<ModelElementImpl*> chainMembers;
    std::vector<view::Lifeline> heads;
    for (syntax::Lifeline const& lifeline : members) {
      uuid const id = lifeline.getUuid();
      for (syntax::BackendElement const& backend : lifeline->getBackendElements()) {
        // emplace keeps the first holder of an id. The same lifeline may carry the id in two of
        // its backend elements; a second lifeline with it is a failure.
        auto const [it, fresh] = survey.lifelineByBackendId.emplace(backend->getElementID(), id);
        if (!fresh && it->second != id)
          fail("DuplicateBackendId", "lifelines " + shortName(it->second) + " and " + shortName(id) +
                                         " share \"" + fl::i18n::to_utf8(backend->getElementID()) + "\"");
      }
      view::Lifeline const twin = qf::zero::element_cast<view::Lifeline>(twins.find(id));
      if (!twin)
        fail("LifelineTwin", "lifeline " + shortName(id) + " has no view lifeline");
      chainMembers.insert(twin.get());
      survey.lifelineOf[twin.getUuid()] = id;
      survey.viewCollection[twin.getUuid()] = parent;
      // Counts the starts of chains. Exactly one per collection is asked for below, which rules
      // out a collection split in two as well as one closed to a ring, where nothing is without a
      // previous one.
      if (!twin->getPrevious())
        heads.push_back(twin);
      std::vector<syntax::Lifeline> children;
      for (syntax::Lifeline const& child : lifeline->getChildren())
        children.push_back(child);
      if (!children.empty())
        collections.emplace_back(id, std::move(children));
    }
    // Loaded rows may mix collections, so the stricter test doesn't apply to them. The loop still
    // has to run for them up to here, as it fills the maps that checkLoadedRows reads.
    if (members.empty() || rows == Rows::Loaded)
      continue;
    if (heads.size() != 1)
      fail("LifelineChain",
           "the lifelines under " + shortName(parent) + " form " + std::to_string(heads.size()) + " chains");
    // The walk has to meet all the members. Take three members of which one stands alone and two
    // link to each other in a ring: there is one head, but the walk counts 1, not 3, and the final
    // comparison fails.
    std::size_t count = 0;
    view::Lifeline previous;
    for (view::Lifeline at = heads[0]; at; previous = at, at = at->getNext()) {
      // Tested before the links, so that a chain which runs on into another collection is reported
      // as such and not as a wrong link or a wrong count.
      if (!chainMembers.count(at.get()))
        fail("LifelineChainLeaves",
             "the chain under " + shortName(parent) + " runs into " + shortName(at.getUuid()));
      if (at->getPrevious() != previous || ++count > members.size())
        fail("LifelineChain", "the chain under " + shortName(parent) + " is not linked both ways");
    }
    if (count != members.size())
      fail("LifelineChain", "the chain under " + shortName(parent) + " misses lifelines");
  }

  if (rows == Rows::Loaded)
    checkLoadedRows(rootDiagram, survey);

  // View twins: registered under their syntax element, of a kind that has one; finite figures.
  for (ModelElementImpl* element : allElements(viewModel)) {
    if (isA<view::Lifeline>(element))
      survey.viewLifelines.push_back(element->getUuid());
    else
      survey.otherView.push_back(element->getUuid());
  }
  for (view::ViewElement const& twin : twins) {
    boost::optional<uuid> const& of = twin->getSyntaxElement();
    // The twin names its syntax element by uuid across two models, so nothing but this lookup ties
    // them together. Both an id that finds nothing and an element that is found but no longer
    // valid count as showing nothing.
    ModelElementImpl const* shown = of ? syntaxModel->findImpl(*of) : nullptr;
    if (!shown || !shown->isValid())
      fail("ViewTwin", "view element " + shortName(twin.getUuid()) + " shows nothing");
    bool const twinned =
        isA<syntax::Lifeline>(shown) || isA<syntax::MessageEnd>(shown) || isA<syntax::Message>(shown) ||
        isA<syntax::Operand>(shown) ||
        (isA<syntax::CompositeFragment>(shown) && !isA<syntax::RootCompositeFragment>(shown));
    if (!twinned)
      fail("TwinKind",
           "view element " + shortName(twin.getUuid()) + " shows a " + shown->metaClass().getName());
  }
}

bool finite(double v) { return std::isfinite(v); }

void checkFiniteFigures(SequenceDiagram const& diagram) {
  qf::zero::Model const viewModel = sd::core::TestSequenceDiagramModelGetter::getViewModel(diagram);
  for (ModelElementImpl* element : allElements(viewModel)) {
    // The walk yields raw elements of any class; the handle is made only to cast it, and elements
    // that are not view elements are skipped.
    view::ViewElement const twin = qf::zero::element_cast<view::ViewElement>(qf::zero::ModelElement(element));
    if (!twin)
      continue;
    // Position, size and z-order are optional, and one that is not set passes. A lifeline has its
    // tail position tested besides.
    bool ok = true;
    if (auto const& p = twin->getPosition())
      ok = ok && finite(p->x) && finite(p->y);
    if (auto const& s = twin->getSize())
      ok = ok && finite(s->width) && finite(s->height);
    if (auto const& z = twin->getZOrder())
      ok = ok && finite(*z);
    if (auto const lifeline = qf::zero::element_cast<view::Lifeline>(twin))
      ok = ok && finite(lifeline->getTailPosition());
    if (!ok)
      fail("NonFinite", "view element " + shortName(twin.getUuid()) + " has a non-finite figure");
  }
}

// ---- the soak -----------------------------------------------------------------------------
/// Condition texts: port references, edge triggers, constraints, keywords used as port names
/// and text that does not parse.
constexpr char16_t const* kConditions[] = {
    u"p",     u"p.s",        u"rising(p.s)",  u"falling(p.s - 2)", u"crossing(p.s + 1)", u"p[x > 1]",
    u"x > 1", u"x > 1 && y", u"risingEdge.s", u"rising",           u"falling.x",         u"q.r.s[p.s < 3]",
    u"((",    u"",           u"p[",           u"rising(q)[x == 1]"};
constexpr char16_t const* kStyles[] = {u"viewElementOrphaned", u"messageLabelOrphaned",
                                       u"operandLabelOrphaned", u"executing", u"s"};

struct Edit {
  std::string text;
  // Empty for an edit that can't be carried out: run then logs the text and leaves the diagram
  // alone.
  std::function<void(Operations&)> fn;
};

struct Pending {
  // Kept after the delete so that the restore can come many edits later, on a diagram that has
  // changed in between.
  sd::core::RestoreDeletedElementsInfo info;
  std::string what;
  std::vector<std::u16string> lifelineBackendIds; ///< of the lifelines it holds
};

class Soak {
public:
  // Without checks the soak is a mere builder: refusals are logged but not compared, and the
  // survey is refreshed only so that the next edits have something to pick from. `lifelineRows`
  // has to be Loaded for a diagram that came from a damaged text.
  Soak(FuzzedDataProvider& input, bool withChecks, Rows lifelineRows = Rows::Exact)
      : in(input), checked(withChecks), rows(lifelineRows) {}

  // Declared before the diagram, which is given its address, so it is created first and destroyed
  // last.
  sd::test::RecordingBackend backend;
  std::optional<SequenceDiagram> diagram;

  void start() {
    diagram.emplace(u"soak", kRootUri, &backend);
    note("new diagram");
    survey = Survey();
    if (checked)
      checkAll();
    else
      checkModels(*diagram, survey, rows);
  }

  /// Loads `texts`; false when they are refused with a message id.
  bool load(Texts const& texts) {
    // The cached texts belong to the diagram about to be replaced. emplace destroys that diagram
    // before it builds the new one, so after a refusal `diagram` is empty and no further step may
    // be taken on this soak. Exceptions other than IException pass on to the caller.
    saved.reset();
    try {
      diagram.emplace(recordOf(texts), kRootUri, &backend);
    } catch (IException const& e) {
      note("load refused: " + keyOf(e));
      return false;
    }
    note("loaded");
    viewSync = false;
    return true;
  }

  /// One edit from the input, then the checks. Throws CheckFailure.
  void step() {
    // Counts the steps tried, refused ones included, so the bound on a run holds even if no edit
    // goes through.
    ++edits;
    backend.clear();
    // Kinds by weight: building edits come more often than the rest.
    static constexpr unsigned char kinds[] = {0, 0, 0, 0, 1, 2, 2,  3,  4,  4,  4,  4,  5,  5,  5,  6, 6,
                                              7, 7, 8, 9, 9, 9, 10, 11, 12, 12, 13, 14, 15, 16, 17, 18};
    // The table has 33 entries, so kind 0, listed four times, has 4 chances in 33; index 8 gives
    // kind 4, a message. The five kinds named here have functions of their own, because they need
    // more than one call in the bracket or none. Kinds 17 and 18 reach the layout edits through
    // the default. A change to the table changes what an existing input replays.
    switch (unsigned const kind = kinds[index(std::size(kinds))]) {
    case 9: return deleteElements();
    case 10: return restore();
    case 11: return style();
    case 12: return saveAndLoad();
    case 16: return diagramViewSync();
    default: run(edit(kind));
    }
  }

  /// The report of a run: what failed (when a check did), then every edit.
  std::string report(CheckFailure const* failure) const {
    std::ostringstream out;
    if (failure)
      out << "soak check failed: " << failure->check << ": " << failure->detail << "\n";
    out << "edits (" << log.size() << "):\n";
    for (std::size_t i = 0; i < log.size(); ++i)
      out << "  " << (i + 1) << ". " << log[i] << "\n";
    return out.str();
  }

  void note(std::string text) { log.push_back(std::move(text)); }
  std::vector<std::string> const& editLog() const { return log; }

  /// The saved texts of the diagram as it is; kept from the last save while nothing changed.
  Texts const& current() {
    // Saves the cost of writing the texts again when nothing has changed. The reference is into
    // the cache and goes stale with the next saved.reset(), so a caller that changes or replaces
    // the diagram takes a copy first.
    if (!saved)
      saved = textsOf(*diagram);
    return *saved;
  }

  /// The checks that every state must pass; refreshes the survey.
  void checkAll() {
    // The cache has to go first, since current() below must describe the diagram as it is now.
    saved.reset();
    survey = Survey();
    checkModels(*diagram, survey, rows);
    // The pool of ids seen is only added to, so ids of deleted elements stay in it and pick can
    // hand them out later. The set beside it keeps the entries distinct, and the vector gives them
    // an order that can be indexed.
    for (std::vector<uuid> const* pool :
         {&survey.lifelines, &survey.operands, &survey.ends, &survey.composites, &survey.messages,
          &survey.viewLifelines, &survey.otherSyntax})
      for (uuid const& id : *pool)
        if (seenSet.insert(id).second)
          seen.push_back(id);
    // From here on the work is done on copies loaded from these texts, so the forced layout can't
    // alter the diagram that the next edits go to.
    Texts const texts = current();
    std::optional<SequenceDiagram> copy;
    try {
      copy.emplace(recordOf(texts), kRootUri, &backend);
    } catch (IException const& e) {
      fail("Reload", "the saved texts are refused: " + keyOf(e));
    }
    // Saving the reloaded copy must give the same texts to the letter. Whatever the load drops,
    // reorders or adds shows up here.
    Texts const again = textsOf(*copy);
    if (again != texts)
      fail("Reload", "save, load, save differs: " + describe(texts, again));
    try {
      copy->modify([](Operations* ops) { ops->forceFullLayout(); });
    } catch (IException const& e) {
      fail("Layout", "a forced layout of the reloaded diagram is refused: " + keyOf(e));
    }
    checkFiniteFigures(*copy);
    Texts const laidOut = textsOf(*copy);
    try {
      // Only loaded, not compared: what matters is that the texts written after a layout are
      // accepted.
      SequenceDiagram const third(recordOf(laidOut), kRootUri, &backend);
    } catch (IException const& e) {
      fail("Reload", "the texts after a layout are refused: " + keyOf(e));
    }
  }

  std::size_t edits = 0;
  Survey survey;

private:
  // ---- picking ----------------------------------------------------------------------------
  std::size_t index(std::size_t size) { return in.ConsumeIntegralInRange<std::size_t>(0, size - 1); }

  /// A uuid for an argument: mostly one of `pool`, sometimes nil, one seen before (perhaps
  /// gone, perhaps of another class) or one that never named anything.
  uuid pick(std::vector<uuid> const& pool) {
    // Of 32 values, 0 gives nil, 1 an id seen before, 2 a made-up id, and the other 29 an id from
    // the pool; 1 falls through to the pool while nothing has been seen. When the input has run
    // out, the provider returns the lower bound, so the late arguments of a last edit come out as
    // nil.
    unsigned const r = in.ConsumeIntegralInRange<unsigned>(0, 31);
    if (r == 0)
      return uuid();
    if (r == 1 && !seen.empty())
      return seen[index(seen.size())];
    if (r == 2) {
      uuid ghost{};
      ghost.data[15] = 7;
      return ghost;
    }
    // An empty pool doesn't mean nil at once: an old id is tried instead, which makes an edit
    // refer to an element of another class or to one that is gone.
    if (pool.empty())
      return seen.empty() ? uuid() : seen[index(seen.size())];
    return pool[index(pool.size())];
  }

  /// An anchor for the operand `operand`: nil (its head), mostly a fragment of its chain,
  /// sometimes any fragment at all (a tail, one of another chain).
  uuid pickAnchor(uuid const& operand) {
    // One chance in eight for nil, one for any fragment of the diagram, and six for the chain of
    // the operand in question.
    unsigned const r = in.ConsumeIntegralInRange<unsigned>(0, 7);
    if (r == 0)
      return uuid();
    if (r == 1)
      return pickFrom({&survey.ends, &survey.composites, &survey.heads, &survey.tails});
    auto const chain = survey.chains.find(operand);
    // An operand that is nil, gone or made up has no chain in the survey. pick with an empty pool
    // then falls back on an id seen before.
    if (chain == survey.chains.end())
      return pick({});
    return pick(chain->second);
  }

  uuid pickFrom(std::initializer_list<std::vector<uuid> const*> pools) {
    std::vector<uuid> all;
    // Joins the pools before drawing, so each element weighs the same, not each pool: with ten
    // lifelines and one message, the message has one chance in eleven.
    for (auto const* pool : pools)
      all.insert(all.end(), pool->begin(), pool->end());
    return pick(all);
  }

  /// Up to `most` uuids, distinct but for an occasional repeat.
  std::vector<uuid> pickList(std::initializer_list<std::vector<uuid> const*> pools, unsigned most) {
    std::vector<uuid> out;
    // Decided once for the whole list. Without repeats a second draw of the same id is dropped,
    // not replaced, so the list can be shorter than the number drawn, or empty.
    bool const repeats = in.ConsumeIntegralInRange<unsigned>(0, 7) == 0;
    for (unsigned n = in.ConsumeIntegralInRange<unsigned>(0, most); n > 0; --n) {
      uuid const id = pickFrom(pools);
      if (repeats || std::find(out.begin(), out.end(), id) == out.end())
        out.push_back(id);
    }
    return out;
  }

  // One counter serves all prefixes, so no two names from one soak have the same number: a first
  // lifeline gets L1, and its fresh backend id is be:2.
  std::u16string name(char const* prefix) { return fl::i18n::to_utf16(prefix + std::to_string(++counter)); }

  /// A backend id that no lifeline holds (a loaded diagram may hold any).
  std::u16string freshBackendId() {
    // A soak that starts from a loaded diagram counts from zero again while the diagram may
    // already hold be:2. The loop then goes on to the next number that is free.
    std::u16string id = name("be:");
    while (survey.lifelineByBackendId.count(id))
      id = name("be:");
    return id;
  }

  /// A backend id: usually a new one, sometimes one that a lifeline holds already or one
  /// that a deleted lifeline held.
  std::u16string backendId() {
    // The number is drawn before the list is tested, so the draw takes place whether or not a
    // delete has happened. If the chosen delete freed no ids, control goes on to the other
    // choices.
    if (in.ConsumeIntegralInRange<unsigned>(0, 7) == 0 && !pendings.empty()) {
      std::vector<std::u16string> const& ids = pendings[index(pendings.size())].lifelineBackendIds;
      if (!ids.empty())
        return ids[index(ids.size())];
    }
    if (in.ConsumeIntegralInRange<unsigned>(0, 7) == 0 && !survey.lifelineByBackendId.empty()) {
      // The map is ordered by id, so the same number selects the same id in each replay.
      auto it = survey.lifelineByBackendId.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(index(survey.lifelineByBackendId.size())));
      return it->first;
    }
    return freshBackendId();
  }

  std::string text(std::u16string const& s) { return "\"" + fl::i18n::to_utf8(s) + "\""; }

  std::string list(std::vector<uuid> const& ids) {
    std::string out = "[";
    for (uuid const& id : ids)
      out += (out.size() > 1 ? " " : "") + shortName(id);
    return out + "]";
  }

  ModelElementImpl* syntaxElement(uuid const& id) const {
    ModelElementImpl* element =
        sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*diagram)->findImpl(id);
    return element && element->isValid() ? element : nullptr;
  }

  // ---- edits ------------------------------------------------------------------------------
  Edit edit(unsigned kind) {
    // Draws all the arguments and writes the log text, but does nothing to the diagram yet; run
    // carries out the result. The kinds that step handles itself don't come here.
    switch (kind) {
    case 0: return addLifeline();
    case 1: return moveLifelines();
    case 2: return renames();
    case 3: return setLoopBounds();
    case 4: return createMessage();
    case 5: return createCompositeFragment();
    case 6: return createOperand();
    case 7: return moveFragments();
    case 8: return setCondition();
    case 13: return createOperandInfo();
    case 14: return orphanState();
    case 15: return viewSyncEdit();
    default: return layoutEdit();
    }
  }

  Edit addLifeline() {
    std::u16string const lifelineName = name("L"), id = backendId();
    uuid const parent = in.ConsumeBool() ? uuid() : pick(survey.viewLifelines);
    uuid const sibling = in.ConsumeBool() ? uuid() : pick(survey.viewLifelines);
    std::string const what = "addLifeline(" + text(lifelineName) + ", " + text(id) + ", parent " +
                             shortName(parent) + ", sibling " + shortName(sibling) + ")";
    // The lambda copies its arguments, so it doesn't depend on the survey, which is replaced after
    // the edit.
    return {what, [=](Operations& ops) { ops.addLifeline(lifelineName, id, parent, sibling); }};
  }

  Edit moveLifelines() {
    std::vector<uuid> const moved = pickList({&survey.viewLifelines}, 3);
    uuid const after = in.ConsumeBool() ? uuid() : pick(survey.viewLifelines);
    uuid const parent = in.ConsumeBool() ? uuid() : pick(survey.viewLifelines);
    std::string const what = "moveLifelines(" + list(moved) + ", after " + shortName(after) + ", parent " +
                             shortName(parent) + ")";
    return {what, [=](Operations& ops) { ops.moveLifelines(moved, after, parent); }};
  }

  Edit renames() {
    // The pool mixes lifelines, message ends and messages, so either rename may get an element of
    // a class it doesn't take. A refusal is fine then, as long as the texts stay the same.
    uuid const element = pickFrom({&survey.lifelines, &survey.ends, &survey.messages});
    std::u16string const newName = name("n");
    switch (in.ConsumeIntegralInRange<unsigned>(0, 2)) {
    case 0:
      return {"renameLifeline(" + shortName(element) + ", " + text(newName) + ")",
              [=](Operations& ops) { ops.renameLifeline(element, newName); }};
    case 1:
      return {"namedElementNameChangedFromBackend(" + shortName(element) + ", " + text(newName) + ")",
              [=](Operations& ops) { ops.namedElementNameChangedFromBackend(element, newName); }};
    default: {
      // Any backend id for a backend element (or for something else), one that a lifeline
      // holds included.
      uuid const backendElement = pick(survey.backendElements);
      // May be an id that another lifeline holds. If such a change went through, the
      // DuplicateBackendId check would catch it right after.
      std::u16string const id = backendId();
      return {"changeUri(" + shortName(backendElement) + ", " + text(id) + ")",
              [=](Operations& ops) { ops.changeUri(backendElement, id); }};
    }
    }
  }

  Edit createMessage() {
    std::u16string const m = name("m");
    uuid const start = in.ConsumeIntegralInRange<unsigned>(0, 5) == 0 ? uuid() : pick(survey.lifelines);
    unsigned const endKind = in.ConsumeIntegralInRange<unsigned>(0, 5);
    // Of six values one leaves the end open, one makes the message end on the lifeline it starts
    // from, and four pick a lifeline of their own. With an open start, the second case leaves both
    // open.
    uuid const end = endKind == 0 ? uuid() : endKind == 1 ? start : pick(survey.lifelines);
    uuid const operand = in.ConsumeBool() ? rootOperand() : pick(survey.operands);
    uuid const anchor = pickAnchor(operand);
    std::string const what = "createMessage(" + text(m) + ", start " + shortName(start) + ", end " +
                             shortName(end) + ", anchor " + shortName(anchor) + ", operand " +
                             shortName(operand) + ")";
    // The strings for the two ends are derived from that of the message: m5 gives m5.s and m5.e,
    // so they differ from each other and from those of other messages of this soak.
    return {what, [=](Operations& ops) {
              ops.createMessage(m, m, m + u".s", m + u".s", start, m + u".e", m + u".e", end, anchor,
                                operand);
            }};
  }

  // An operand at depth 0, which is one held by the root fragment itself. Nil before a survey has
  // been filled.
  uuid rootOperand() const {
    for (auto const& [operand, depth] : survey.operandDepth)
      if (depth == 0)
        return operand;
    return uuid();
  }

  Edit createCompositeFragment() {
    static qf::zero::meta::Class const* const kinds[] = {
        &syntax::SeqCompositeFragment::metaClass(),    &syntax::AltCompositeFragment::metaClass(),
        &syntax::OptCompositeFragment::metaClass(),    &syntax::BreakCompositeFragment::metaClass(),
        &syntax::ParCompositeFragment::metaClass(),    &syntax::StrictCompositeFragment::metaClass(),
        &syntax::LoopCompositeFragment::metaClass(),   &syntax::CriticalCompositeFragment::metaClass(),
        &syntax::NegCompositeFragment::metaClass(),    &syntax::AssertCompositeFragment::metaClass(),
        &syntax::IgnoreCompositeFragment::metaClass(), &syntax::ConsiderCompositeFragment::metaClass(),
        &syntax::InteractionReference::metaClass()};
    qf::zero::meta::Class const& kind = *kinds[index(std::size(kinds))];
    std::u16string const fragmentName = name("f");
    uuid const operand = in.ConsumeBool() ? rootOperand() : pick(survey.operands);
    uuid const anchor = pickAnchor(operand);
    bool const withOperands = in.ConsumeBool();
    std::string const what = "createCompositeFragment(" + text(fragmentName) + ", " + kind.getName() +
                             ", anchor " + shortName(anchor) + ", operand " + shortName(operand) + ")" +
                             (withOperands ? " with two operands" : "");
    // Up to three calls in one bracket. If the second createOperand is refused, the refusal covers
    // the whole edit: attempt then expects the texts as they were before, without the new
    // composite fragment and its first operand.
    return {what, [=, &kind](Operations& ops) {
              uuid const fragment = ops.createCompositeFragment(fragmentName, kind, anchor, operand);
              if (withOperands) {
                uuid const first = ops.createOperand(uuid(), fragment);
                ops.createOperand(first, fragment); // refused for the one-operand kinds
              }
            }};
  }

  Edit createOperand() {
    uuid const fragment = pickFrom({&survey.composites});
    // Drawn from all operands, so it may belong to another composite fragment than the one chosen.
    uuid const preceding = in.ConsumeBool() ? uuid() : pick(survey.operands);
    return {"createOperand(after " + shortName(preceding) + ", fragment " + shortName(fragment) + ")",
            [=](Operations& ops) { ops.createOperand(preceding, fragment); }};
  }

  Edit createOperandInfo() {
    uuid const operand = pick(survey.operands);
    std::string const what = "createOperandInfo(" + shortName(operand) + ")";
    auto const found = qf::zero::element_cast<syntax::Operand>(
        sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(*diagram)->findElement(operand));
    // createOperandInfo takes a handle and not a uuid, so an id that names no operand can't be
    // passed at all. The step is logged as skipped and still counts as an edit.
    if (!found)
      return {what + " skipped (takes an operand handle)", nullptr};
    return {what, [=](Operations& ops) {
              // Looked up again through the operations of the open bracket; the handle found
              // before only decided whether the edit can run.
              auto const handle =
                  qf::zero::element_cast<syntax::Operand>(ops.getSyntaxModel()->findElement(operand));
              ops.createOperandInfo(handle);
            }};
  }

  Edit setLoopBounds() {
    // A loop is in both pools and so has twice the weight of another composite fragment, which
    // setLoopBounds gets now and then as well.
    uuid const loop = pickFrom({&survey.loops, &survey.composites});
    // The two bounds are drawn independently, so the lower one may be the greater, as in 3 and 1.
    unsigned const min = in.ConsumeIntegralInRange<unsigned>(0, 4),
                   max = in.ConsumeIntegralInRange<unsigned>(0, 4);
    return {"setLoopBounds(" + shortName(loop) + ", " + std::to_string(min) + ", " + std::to_string(max) +
                ")",
            [=](Operations& ops) { ops.setLoopBounds(loop, min, max); }};
  }

  Edit moveFragments() {
    // Any fragments, heads and tails included, with the occasional repeat.
    std::vector<uuid> const moved =
        pickList({&survey.ends, &survey.composites, &survey.heads, &survey.tails}, 3);
    uuid const operand = in.ConsumeBool() ? rootOperand() : pick(survey.operands);
    uuid const anchor = pickAnchor(operand);
    return {"moveFragments(" + list(moved) + ", anchor " + shortName(anchor) + ", operand " +
                shortName(operand) + ")",
            [=](Operations& ops) { ops.moveFragments(moved, anchor, operand); }};
  }

  Edit setCondition() {
    std::u16string const condition = kConditions[index(std::size(kConditions))];
    bool const onMessage = in.ConsumeBool();
    uuid const target = onMessage ? pick(survey.messages) : pick(survey.operands);
    return {std::string(onMessage ? "setMessageCondition(" : "setOperandCondition(") + shortName(target) +
                ", " + text(condition) + ")",
            [=](Operations& ops) {
              // Known port names p, q, x, y, rising, risingEdge, falling; candidates p, p.s, q.
              std::vector<sd::core::PotentialBase> candidates{
                  {u"p", u"be:p"}, {u"p.s", u"be:p.s"}, {u"q", u"be:q"}};
              std::map<std::u16string, std::u16string> const ports{
                  {u"p", u"be:p"},       {u"q", u"be:q"},           {u"x", u"be:x"},
                  {u"y", u"be:y"},       {u"rising", u"be:rising"}, {u"risingEdge", u"be:re"},
                  {u"falling", u"be:fa"}};
              // Built inside the lambda from local lists, so each run of the edit gets its own
              // data and nothing has to outlive the bracket.
              sd::core::PotentialConditionData const data(candidates, u"0", ports);
              if (onMessage)
                ops.setMessageCondition(target, condition, data);
              else
                ops.setOperandCondition(target, condition, data);
            }};
  }

  Edit orphanState() {
    uuid const element = pickFrom({&survey.lifelines, &survey.ends, &survey.messages, &survey.otherSyntax});
    bool const on = in.ConsumeBool();
    return {"updateReferencedElementOrphanState(" + shortName(element) + ", " + (on ? "true" : "false") + ")",
            [=](Operations& ops) { ops.updateReferencedElementOrphanState(element, on); }};
  }

  Edit viewSyncEdit() {
    bool const on = in.ConsumeBool();
    return {std::string("keepViewInSync(") + (on ? "true" : "false") + ")", [this, on](Operations& ops) {
              ops.keepViewInSync(on);
              viewSync = on;
            }};
  }

  Edit layoutEdit() {
    switch (in.ConsumeIntegralInRange<unsigned>(0, 2)) {
    case 0: return {"forceFullLayout()", [](Operations& ops) { ops.forceFullLayout(); }};
    case 1: return {"syncView()", [](Operations& ops) { ops.syncView(); }};
    default: return {"updateModelChangeLevel()", [](Operations& ops) { ops.updateModelChangeLevel(); }};
    }
  }

  /// Runs one edit in the diagram's bracket: a refusal must leave the texts as they were; an
  /// edit that goes through must leave a diagram that passes the checks.
  /// True when the edit went through.
  bool run(Edit const& edit) {
    // Logged before the edit runs, so a report names the edit that failed as its last one, and
    // attempt can add the refusal to that very line.
    note(edit.text);
    if (!edit.fn)
      return false;
    bool const syncBefore = viewSync;
    bool const done = attempt("edit", [&] { diagram->modify([&edit](Operations* ops) { edit.fn(*ops); }); });
    if (!done)
      viewSync = syncBefore;
    return done;
  }

  /// Runs `call`: a refusal (logged with its message id) must leave the texts as they were,
  /// anything else it throws is a failure, and a call that goes through must leave a diagram
  /// that passes the checks. `what` names the call in a failure. True when it went through.
  template <class Call> bool attempt(char const* what, Call&& call) {
    std::optional<Texts> before;
    // Taken before the call, from the cache if it is still good. Unchecked soaks skip it, as
    // writing the texts is the costly part.
    if (checked)
      before = current();
    try {
      call();
    } catch (IException const& e) {
      // Appends to the last line of the log, so each caller has to note its call before it comes
      // here.
      log.back() += " refused " + keyOf(e);
      if (!checked)
        return false;
      // Written afresh on purpose: current() could still return the cached texts from before the
      // call, and the comparison would then hold whatever the call had done. Since the texts must
      // be equal, the cache stays good after a refusal.
      Texts const after = textsOf(*diagram);
      if (after != *before)
        fail("Refusal", std::string("a refused ") + what + " changed the " + describe(*before, after));
      return false;
    } catch (std::exception const& e) {
      fail("Refusal", std::string("the ") + what + " threw without a message id: " + e.what());
    }
    // Outside the try block, so that an exception from the checks is not taken for a refusal of
    // the call.
    afterChange();
    return true;
  }

  void afterChange() {
    saved.reset();
    if (checked)
      checkAll();
    else
      refreshSurvey();
  }

  void refreshSurvey() {
    // Fills a survey of its own and takes it over even when a check fails halfway: the ids found
    // until then are enough to pick from, and an unchecked soak doesn't report damage.
    Survey fresh;
    try {
      checkModels(*diagram, fresh, rows);
    } catch (CheckFailure const&) {
    }
    survey = std::move(fresh);
  }

  void deleteElements() {
    std::set<uuid> syntaxSet, viewSet;
    for (uuid const& id :
         pickList({&survey.lifelines, &survey.ends, &survey.composites, &survey.messages, &survey.operands,
                   &survey.otherSyntax, &survey.heads, &survey.backendElements},
                  3))
      syntaxSet.insert(id);
    for (uuid const& id : pickList({&survey.viewLifelines, &survey.otherView}, 2))
      viewSet.insert(id);
    std::string what = "deleteElements(syntax " + list({syntaxSet.begin(), syntaxSet.end()}) + ", view " +
                       list({viewSet.begin(), viewSet.end()}) + ")";
    // Copied because run replaces the survey, and the comparison below needs the ids from before
    // the delete.
    std::map<std::u16string, uuid> const backendIdsBefore = survey.lifelineByBackendId;
    Texts const before = checked ? current() : Texts();
    Pending pending;
    // Captures by reference so that the result lands in `pending`. That works because run calls
    // the edit before it returns, and `pending` is moved away only at the end.
    Edit const edit{what, [&](Operations& ops) { pending.info = ops.deleteElements(syntaxSet, viewSet); }};
    if (!run(edit))
      return;
    pending.what = what;
    // Ids that were held before and are not any more: with be:2 and be:4 before and be:4 after,
    // be:2 is kept. backendId can then give it to a new lifeline, so that a later restore meets an
    // id that is taken.
    for (auto const& [id, lifeline] : backendIdsBefore)
      if (!survey.lifelineByBackendId.count(id))
        pending.lifelineBackendIds.push_back(id);
    if (checked)
      checkRestoreGivesBack(before, syntaxSet, viewSet);
    pendings.push_back(std::move(pending));
  }

  /// Deletes the same elements from a copy loaded from `before` and restores them at once:
  /// the texts must come back (apart from the change levels).
  void checkRestoreGivesBack(Texts const& before, std::set<uuid> const& syntaxSet,
                             std::set<uuid> const& viewSet) {
    // Works on a copy, because the diagram of the soak has to stay without the deleted elements:
    // its own restore may come later, after other edits.
    std::optional<SequenceDiagram> copy;
    copy.emplace(recordOf(before), kRootUri, &backend);
    sd::core::RestoreDeletedElementsInfo info;
    try {
      copy->modify([&](Operations* ops) { info = ops->deleteElements(syntaxSet, viewSet); });
    } catch (IException const& e) {
      // The same delete has just gone through on the live diagram, so a refusal here means that
      // the diagram and its saved texts behave differently.
      fail("Restore", "the delete is refused on a reloaded copy: " + keyOf(e));
    }
    try {
      copy->modify([&](Operations* ops) { ops->restoreDeletedElements(info); });
    } catch (IException const& e) {
      fail("Restore", "the restore right after the delete is refused: " + keyOf(e));
    }
    Texts const after = textsOf(*copy);
    Texts const expected{withoutChangeLevels(before.syntax), withoutChangeLevels(before.view)};
    Texts const got{withoutChangeLevels(after.syntax), withoutChangeLevels(after.view)};
    if (got == expected)
      return;
    fail("Restore", "a delete and its restore change the " + describe(expected, got));
  }

  void restore() {
    if (pendings.empty() || in.ConsumeIntegralInRange<unsigned>(0, 7) == 0) {
      // Restoring a default-made record is tried as well, and always when there is no delete to
      // restore. Like any edit it may be refused, but not with a change to the texts.
      sd::core::RestoreDeletedElementsInfo empty;
      run({"restoreDeletedElements(empty)",
           [&empty](Operations& ops) { ops.restoreDeletedElements(empty); }});
      return;
    }
    std::size_t const which = index(pendings.size());
    // A reference into the list; it stays good during run, which adds no entries to it. The entry
    // is erased only after the last use.
    Pending& pending = pendings[which];
    std::string const what = "restoreDeletedElements(of edit \"" + pending.what + "\")";
    // One time in four the record is kept, whether the restore went through or was refused, and it
    // may be drawn again. Otherwise it is dropped in both cases.
    bool const keep = in.ConsumeIntegralInRange<unsigned>(0, 3) == 0; // to restore it twice
    run({what, [&pending](Operations& ops) { ops.restoreDeletedElements(pending.info); }});
    if (!keep)
      pendings.erase(pendings.begin() + static_cast<std::ptrdiff_t>(which));
  }

  void style() {
    std::u16string const styleName = kStyles[index(std::size(kStyles))];
    unsigned const op = in.ConsumeIntegralInRange<unsigned>(0, 4);
    // The first two operations take elements of the view, the others elements of the syntax. A
    // target is drawn for removeAll too, which makes no use of it, so the input is read the same
    // way for each operation above 1.
    uuid const target =
        op < 2 ? pickFrom({&survey.viewLifelines, &survey.otherView})
               : pickFrom({&survey.lifelines, &survey.messages, &survey.ends, &survey.composites});
    static char const* const names[] = {"addViewStyle", "removeViewStyle", "addSyntaxStyle",
                                        "removeSyntaxStyle", "removeAll"};
    note(std::string("styler ") + names[op] + "(" + (op == 4 ? "" : shortName(target) + ", ") +
         text(styleName) + ")");
    attempt("styler call", [&] {
      // The styler is made inside the attempt, so a refusal to make one is held to the same rule
      // as a refused call. It is gone again before the checks run.
      std::unique_ptr<sd::core::SequenceDiagramStyler> styler = diagram->createStyler();
      switch (op) {
      case 0: styler->addViewStyle(target, styleName); break;
      case 1: styler->removeViewStyle(target, styleName); break;
      case 2: styler->addSyntaxStyle(target, styleName); break;
      case 3: styler->removeSyntaxStyle(target, styleName); break;
      default: styler->removeAll(styleName);
      }
    });
  }

  /// The diagram's own view-sync switch, outside any edit: with no transaction open, the
  /// layout's first write is refused, and that must change nothing.
  void diagramViewSync() {
    bool const on = in.ConsumeBool();
    note(std::string("SequenceDiagram::keepViewInSync(") + (on ? "true" : "false") + ")");
    attempt("view-sync switch", [&] { diagram->keepViewInSync(on); });
  }

  void saveAndLoad() {
    // Has to be a copy: load clears the cache before it reads its argument, and a reference from
    // current() would point into what has just been cleared.
    Texts const texts = current();
    note("save and load");
    // The texts come from a diagram in use, so unlike damaged ones they must not be refused.
    // Records of earlier deletes are kept over the load, and a later restore applies them to the
    // reloaded diagram.
    if (!load(texts))
      fail("Reload", "the diagram's own texts are refused");
    afterChange();
  }

  // Shared, not owned. In runTextSoak two soaks and the damage draw from one provider in turn, so
  // the order of their draws is part of how an input replays.
  FuzzedDataProvider& in;
  bool checked;
  Rows rows;
  bool viewSync = false;
  unsigned counter = 0;
  std::vector<std::string> log;
  std::vector<uuid> seen;
  UuidSet seenSet;
  std::vector<Pending> pendings;
  std::optional<Texts> saved;
};

// ---- structural damage to saved texts -----------------------------------------------------
/// Damages a pair of parsed texts, one mutation at a time, with choices from the input.
class TextDamage {
public:
  TextDamage(FuzzedDataProvider& input, std::vector<std::string>& damageLog) : in(input), log(damageLog) {}

  void mutate(pugi::xml_document& doc, pugi::xml_document const& other, char const* which) {
    std::vector<pugi::xml_node> nodes;
    // collect leaves out the element it starts from, so the root element of the text is not
    // deleted, moved or copied. A text with nothing below its root is left alone, without any
    // draw.
    collect(doc.document_element(), nodes);
    if (nodes.empty())
      return;
    // Ids from both texts, so a reference can be pointed at an element of the other model too.
    std::vector<std::string> ids = idsOf(doc);
    for (std::string const& id : idsOf(other))
      ids.push_back(id);
    // Two independent draws that may give the same node; the cases that would be upset by that
    // test for it.
    pugi::xml_node node = nodes[index(nodes.size())];
    pugi::xml_node target = nodes[index(nodes.size())];
    std::string const at = std::string(which) + " <" + node.name() + " " + node.attribute("id").value() + ">";
    switch (in.ConsumeIntegralInRange<unsigned>(0, 11)) {
    case 0:
      log.push_back("delete element " + at);
      node.parent().remove_child(node);
      return;
    case 1:
      log.push_back("duplicate element " + at);
      // Copies the element with all below it, ids included, so the text then holds each of those
      // ids twice.
      node.parent().insert_copy_after(node, node);
      return;
    case 2: { // a copy under a new id
      log.push_back("duplicate element under a new id " + at);
      pugi::xml_node copy = node.parent().insert_copy_after(node, node);
      // Only the top element of the copy gets a new id; those below it keep the ids of the
      // originals. The counter supplies the last digit, 1 for the first copy, and the result has
      // the 36 characters that pickReference looks for.
      copy.attribute("id").set_value(
          ("00000000-0000-4000-8000-00000000000" + std::to_string(++fresh % 10)).c_str());
      return;
    }
    case 3:
      // Neither node may contain the other, or a node would have to be moved into itself. When
      // they are related, the mutation is passed over and nothing is logged.
      if (!related(node, target)) {
        log.push_back(std::string("swap elements ") + at + " and <" + target.name() + " " +
                      target.attribute("id").value() + ">");
        swapNodes(node, target);
      }
      return;
    case 4:
      if (!related(node, target)) { // move under another element, under its own property name
        log.push_back(std::string("move element ") + at + " under <" + target.name() + " " +
                      target.attribute("id").value() + ">");
        target.append_move(node);
      }
      return;
    case 5:
      if (pugi::xml_attribute attribute = pickAttribute(node)) {
        log.push_back("delete attribute " + std::string(attribute.name()) + " of " + at);
        node.remove_attribute(attribute);
      }
      return;
    case 6:
      if (pugi::xml_attribute attribute = pickAttribute(target)) {
        log.push_back("copy attribute " + std::string(attribute.name()) + " to " + at);
        // Overwrites the attribute if the node has it already, since the same attribute twice in
        // one element would no longer be well-formed XML.
        if (pugi::xml_attribute mine = node.attribute(attribute.name()))
          mine.set_value(attribute.value());
        else
          node.append_attribute(attribute.name()).set_value(attribute.value());
      }
      return;
    case 7: {
      pugi::xml_attribute a = pickAttribute(node), b = pickAttribute(target);
      if (a && b) {
        log.push_back("swap values of " + std::string(a.name()) + " of " + at + " and " + b.name() + " of <" +
                      target.name() + ">");
        // The value is copied first, because the next line replaces the text that a.value() points
        // to. The two attributes may have different names, so a number can end up where a uuid
        // belongs.
        std::string const value = a.value();
        a.set_value(b.value());
        b.set_value(value.c_str());
      }
      return;
    }
    case 8: // point a reference elsewhere
      // The element's own id counts as a reference here, so this can also give two elements the
      // same id. The list of ids has to be non-empty before index is called.
      if (pugi::xml_attribute attribute = pickReference(node); attribute && !ids.empty()) {
        std::string const& id = ids[index(ids.size())];
        log.push_back("point " + std::string(attribute.name()) + " of " + at + " at " + id.substr(0, 8));
        attribute.set_value(id.c_str());
      }
      return;
    case 9: // a cycle: the reference names its own element, or a chain closes on itself
      if (pugi::xml_attribute attribute = pickReference(node)) {
        bool const self = in.ConsumeBool();
        std::string const id = self ? node.attribute("id").value() : target.attribute("id").value();
        log.push_back("close " + std::string(attribute.name()) + " of " + at + " on " +
                      (self ? "itself" : id.substr(0, 8)));
        attribute.set_value(id.c_str());
      }
      return;
    case 10: { // an odd value
      static char const* const odd[] = {"nan", "inf", "-inf", "-1",    "1e308", "",          "4294967296",
                                        "0",   "x",   "2",    "nan 0", "0 inf", "-inf -inf", "1e308 -1e308",
                                        "1"};
      if (pugi::xml_attribute attribute = pickAttribute(node)) {
        // Single values, pairs and an empty text, put into whichever attribute was drawn. Refusing
        // such a text is a good outcome; if it is loaded, checkFiniteFigures must not find a nan
        // or an infinity in the view.
        char const* value = odd[index(std::size(odd))];
        log.push_back("set " + std::string(attribute.name()) + " of " + at + " to \"" + value + "\"");
        attribute.set_value(value);
      }
      return;
    }
    default: { // another class
      pugi::xml_attribute attribute = node.attribute("class");
      pugi::xml_attribute replacement = target.attribute("class");
      if (attribute && replacement) {
        log.push_back("class of " + at + " to " + replacement.value());
        // Only the class name changes. The attributes and children of the old class stay, so the
        // loader meets properties that the new class may not have.
        attribute.set_value(replacement.value());
      }
      return;
    }
    }
  }

private:
  // `size` must not be 0: size - 1 would wrap around to the largest value and the result would
  // index past the end. Each caller tests for an empty list first.
  std::size_t index(std::size_t size) { return in.ConsumeIntegralInRange<std::size_t>(0, size - 1); }

  static void collect(pugi::xml_node root, std::vector<pugi::xml_node>& out) {
    // Walks with a stack of its own, in an order that depends only on the document, so the same
    // draw selects the same node in a replay. Nodes that are no elements, such as text, are
    // skipped.
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
      pugi::xml_node node = stack.back();
      stack.pop_back();
      for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) {
          out.push_back(child);
          stack.push_back(child);
        }
    }
  }

  static std::vector<std::string> idsOf(pugi::xml_document const& doc) {
    std::vector<pugi::xml_node> nodes;
    collect(doc.document_element(), nodes);
    std::vector<std::string> ids;
    for (pugi::xml_node const& node : nodes)
      if (pugi::xml_attribute id = node.attribute("id"))
        ids.emplace_back(id.value());
    return ids;
  }

  // Climbs from b in search of a, then the other way round. A node is related to itself, as each
  // climb starts at the node and not at its parent.
  static bool related(pugi::xml_node a, pugi::xml_node b) {
    for (pugi::xml_node at = b; at; at = at.parent())
      if (at == a)
        return true;
    for (pugi::xml_node at = a; at; at = at.parent())
      if (at == b)
        return true;
    return false;
  }

  static void swapNodes(pugi::xml_node a, pugi::xml_node b) {
    // Empty text nodes mark both places before anything moves, so the swap also works for
    // neighbours. From a, b the children become markA, a, markB, b; moving b gives markA, b, a,
    // markB; moving a gives markA, b, markB, a; without the marks b, a remains. Both parents have
    // to be taken first, since they change with the moves.
    pugi::xml_node parentA = a.parent(), parentB = b.parent();
    pugi::xml_node markA = parentA.insert_child_before(pugi::node_pcdata, a);
    pugi::xml_node markB = parentB.insert_child_before(pugi::node_pcdata, b);
    parentA.insert_move_after(b, markA);
    parentB.insert_move_after(a, markB);
    parentA.remove_child(markA);
    parentB.remove_child(markB);
  }

  pugi::xml_attribute pickAttribute(pugi::xml_node node) {
    // Gathered into a vector because the attributes form a linked list that can't be indexed. A
    // node without any gives an empty handle, which tests false at the callers, and nothing is
    // drawn from the input.
    std::vector<pugi::xml_attribute> attributes;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      attributes.push_back(a);
    return attributes.empty() ? pugi::xml_attribute() : attributes[index(attributes.size())];
  }

  /// An attribute that holds a uuid (a reference, a twin's syntax element, the element's id).
  pugi::xml_attribute pickReference(pugi::xml_node node) {
    // Goes by length alone: a uuid is written as 32 hex digits and 4 hyphens, 36 characters. No
    // list of property names is needed, so new reference properties are covered without a change
    // here.
    std::vector<pugi::xml_attribute> attributes;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      if (std::string(a.value()).size() == 36)
        attributes.push_back(a);
    return attributes.empty() ? pugi::xml_attribute() : attributes[index(attributes.size())];
  }

  FuzzedDataProvider& in;
  std::vector<std::string>& log;
  unsigned fresh = 0;
};

std::string toText(pugi::xml_document const& doc) {
  std::ostringstream out;
  // Raw format adds no indentation or line breaks, so the writer brings no layout of its own into
  // the damaged text.
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

SoakOutcome outcomeOf(Soak const& soak, CheckFailure const& failure) {
  SoakOutcome outcome;
  // Each failed run passes through here, so that the report starts with the failed check, followed
  // by the edits that led to it.
  outcome.passed = false;
  outcome.edits = soak.edits;
  outcome.report = soak.report(&failure);
  return outcome;
}

} // namespace

SoakOutcome runEditSoak(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Soak soak(in, true);
  try {
    soak.start();
    // The bytes may run out in the middle of a step. That step still completes, with the lower
    // bound for each draw that is left, and the loop ends after it.
    while (in.remaining_bytes() > 0 && soak.edits < kMaxEdits)
      soak.step();
  } catch (CheckFailure const& failure) {
    return outcomeOf(soak, failure);
  }
  SoakOutcome outcome;
  outcome.edits = soak.edits;
  outcome.report = soak.report(nullptr);
  return outcome;
}

SoakOutcome runTextSoak(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Unchecked, as this soak only builds the diagram to be damaged. It also takes the first load of
  // the damaged texts, which sorts out the refused ones.
  Soak soak(in, false);
  SoakOutcome outcome;
  try {
    soak.start();
    // Up to 24 edits, fewer when the input ends. Zero is possible, and then the texts of a new
    // diagram are damaged.
    std::size_t const buildEdits = in.ConsumeIntegralInRange<std::size_t>(0, 24);
    while (in.remaining_bytes() > 0 && soak.edits < buildEdits)
      soak.step();
    Texts const saved = textsOf(*soak.diagram);
    pugi::xml_document syntaxDoc, viewDoc;
    syntaxDoc.load_string(fl::i18n::to_utf8(saved.syntax).c_str());
    viewDoc.load_string(fl::i18n::to_utf8(saved.view).c_str());
    std::vector<std::string> damage;
    TextDamage damager(in, damage);
    // At least one mutation is drawn, but it may come to nothing, for instance when the chosen
    // node has no attribute to change. The log then has no damage line for it.
    unsigned const mutations = in.ConsumeIntegralInRange<unsigned>(1, 4);
    for (unsigned i = 0; i < mutations; ++i) {
      // The first document is the one that gets damaged; the second only lends its ids.
      if (in.ConsumeBool())
        damager.mutate(syntaxDoc, viewDoc, "syntax");
      else
        damager.mutate(viewDoc, syntaxDoc, "view");
    }
    for (std::string& line : damage)
      soak.note("damage: " + line);
    Texts const damaged{fl::i18n::to_utf16(toText(syntaxDoc)), fl::i18n::to_utf16(toText(viewDoc))};
    bool loaded = false;
    try {
      // A refusal with a message id comes back as false, because load catches IException itself.
      // What reaches the handler is any other exception, and that is a failure.
      loaded = soak.load(damaged);
    } catch (std::exception const& e) {
      fail("Load", std::string("a damaged text is refused without a message id: ") + e.what());
    }
    if (!loaded) {
      // A refusal is an expected end of the run, so it is reported through its own flag and not as
      // a failure.
      outcome.refusedText = true;
      outcome.edits = soak.edits;
      outcome.report = soak.report(nullptr);
      return outcome;
    }
    // The checks and the edits run on a soak of their own, whose report begins with the
    // edits that built and damaged the texts.
    Soak checkedSoak(in, true, Rows::Loaded);
    checkedSoak.note("the edits that built and damaged the texts:");
    for (std::string const& line : soak.editLog())
      checkedSoak.note("  " + line);
    try {
      checkedSoak.diagram.emplace(recordOf(damaged), kRootUri, &checkedSoak.backend);
      // Has to come before checkAll, which looks at the figures of a copy after a forced layout
      // only. A nan taken over from the text could be gone by then.
      checkFiniteFigures(*checkedSoak.diagram);
      // Besides checking the loaded diagram, this fills the survey. Without it the first step
      // would find all pools empty.
      checkedSoak.checkAll();
      while (in.remaining_bytes() > 0 && checkedSoak.edits < kMaxTextEdits)
        checkedSoak.step();
    } catch (CheckFailure const& failure) {
      // Caught here and not by the outer handler, so that the report is that of the second soak,
      // which holds both the building edits and its own.
      return outcomeOf(checkedSoak, failure);
    }
    outcome.edits = soak.edits + checkedSoak.edits;
    outcome.report = checkedSoak.report(nullptr);
  } catch (CheckFailure const& failure) {
    // Failures from building the diagram or from the first load; the second soak has handled its
    // own by now.
    return outcomeOf(soak, failure);
  }
  return outcome;
}

} // namespace sd::soak
