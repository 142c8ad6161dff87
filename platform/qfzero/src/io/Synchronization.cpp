// Model synchronisation over named in-process channels.
//
// Transport: a process-wide registry maps a channel name to the synchronizers started on
// channels of that name. A synchronizer listens to its model; at every outermost commit
// it turns the change report into a change description and hands it, synchronously and on
// the committing thread, to every other started synchronizer of the name, which applies it
// to its own model in a transaction of its own. A rolled-back transaction reports nothing,
// so it sends nothing.
//
// A change description names elements by uuid: the elements created (class and every
// property), the properties changed of the elements modified (their values as they are
// after the commit), whether a modified element is now at the top level, and the uuids of
// the elements deleted. Values are copied; references and contained elements go by uuid.
// Applying it: create what is missing, set the values and references, then the
// containments (lists to the order given), detach what went to the top level, and last
// destroy the deleted elements. A uuid that one commit destroys and creates again (a
// delete followed by a restore that keeps the uuids) is described once, as a created
// element marked as a replacement, and not as deleted: the receiver applies it as a full
// update of the element it holds, or, when that element is of another class, first takes
// the element's children out to the top level, destroys it and then creates the new one,
// so the uuid ends as the created element on every peer. Applying is idempotent, so a description that comes
// back (when it was applied inside a transaction the receiver had open) changes nothing.
//
// While a synchronizer applies a description, the report of that commit is not sent on:
// nothing echoes back. A description that cannot be applied (the models have drifted
// apart) is rolled back and reported as a warning.
//
// On start the content flows once: from the earliest started owner of the name to the
// newcomer; when the newcomer is the only owner, from it to every synchronizer already
// started; with no owner at all, from the earliest started synchronizer to the newcomer.
// The receiving model then holds exactly the sender's elements: what it lacks is created,
// what differs is set, and what the sender does not hold is destroyed.

#include <qf/zero/io/Synchronization.hpp>

#include <qf/zero/Errors.hpp>
#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Transaction.hpp>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qf::zero::io {

using meta::Multiplicity;
using meta::Property;
using meta::PropertyKind;

namespace {

// ---- change descriptions -------------------------------------------------------------------------

struct Setting {
  Property const* property;
  Value value;            ///< attributes
  std::vector<Uuid> ids;  ///< references (none or one) and containments, in order
};

struct Entry {
  Uuid id;
  meta::Class const* cls;
  bool created;  ///< create it when it is missing
  bool topLevel; ///< it has no container after the commit
  bool replaced = false; ///< the commit destroyed an element of this uuid before creating it
  std::vector<Setting> settings;
};

struct Delta {
  std::vector<Entry> entries;
  std::vector<Uuid> deleted;
  bool full = false; ///< the whole content: the receiver drops every element not named
};

Setting settingOf(ModelElementImpl& e, Property const& p) {
  Setting s{&p, Value(), {}};
  switch (p.getKind()) {
  case PropertyKind::Attribute:
    s.value = p.getValue(e);
    break;
  case PropertyKind::Reference:
    if (auto* target = std::get<ModelElementImpl*>(p.getValue(e)))
      s.ids.push_back(target->getUuid());
    break;
  case PropertyKind::Containment:
    if (p.getMultiplicity() == Multiplicity::One) {
      if (auto* child = std::get<ModelElementImpl*>(p.getValue(e)))
        s.ids.push_back(child->getUuid());
    } else if (p.getMultiplicity() == Multiplicity::Many) {
      for (ModelElementImpl* child : *p.list(e))
        s.ids.push_back(child->getUuid());
    } else {
      for (auto const& entry : *p.map(e))
        s.ids.push_back(entry.second->getUuid());
    }
    break;
  case PropertyKind::Container:
    break;
  }
  return s;
}

Entry fullEntry(ModelElementImpl& e) {
  Entry entry{e.getUuid(), &e.metaClass(), true, e.getContainer() == nullptr, false, {}};
  for (Property const* p : e.metaClass().getAllProperties())
    if (p->getKind() != PropertyKind::Container)
      entry.settings.push_back(settingOf(e, *p));
  return entry;
}

Delta deltaOf(ReportData const& report) {
  Delta d;
  std::unordered_map<Uuid, std::size_t, boost::hash<Uuid>> createdAt;
  for (ModelElement const& e : report.getCreated()) {
    createdAt.emplace(e.getUuid(), d.entries.size());
    d.entries.push_back(fullEntry(*e));
  }
  for (ModelElement const& e : report.getModified()) {
    Entry entry{e.getUuid(), &e->metaClass(), false, e->getContainer() == nullptr, false, {}};
    for (Property const* p : report.getChangedProperties(e))
      if (p->getKind() != PropertyKind::Container)
        entry.settings.push_back(settingOf(*e, *p));
    d.entries.push_back(std::move(entry));
  }
  for (ModelElement const& e : report.getDeleted()) {
    auto again = createdAt.find(e.getUuid());
    if (again != createdAt.end())
      d.entries[again->second].replaced = true;
    else
      d.deleted.push_back(e.getUuid());
  }
  return d;
}

/// Every element of `model`, each subtree in pre-order after its root, roots in order.
template <class F> void forEachElement(ModelImpl const& model, F&& f) {
  std::vector<ModelElementImpl*> todo;
  std::vector<ModelElement> top = model.getTopLevelElements();
  for (auto it = top.rbegin(); it != top.rend(); ++it)
    todo.push_back(it->get());
  while (!todo.empty()) {
    ModelElementImpl* e = todo.back();
    todo.pop_back();
    f(*e);
    std::size_t mark = todo.size();
    for (Property const* p : e->metaClass().getAllProperties()) {
      if (p->getKind() != PropertyKind::Containment)
        continue;
      if (p->getMultiplicity() == Multiplicity::One) {
        if (auto* child = std::get<ModelElementImpl*>(p->getValue(*e)))
          todo.push_back(child);
      } else if (p->getMultiplicity() == Multiplicity::Many) {
        for (ModelElementImpl* child : *p->list(*e))
          todo.push_back(child);
      } else {
        for (auto const& entry : *p->map(*e))
          todo.push_back(entry.second);
      }
    }
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(mark), todo.end());
  }
}

Delta snapshotOf(ModelImpl const& model) {
  Delta d;
  d.full = true;
  forEachElement(model, [&](ModelElementImpl& e) { d.entries.push_back(fullEntry(e)); });
  return d;
}

ModelElementImpl* required(ModelImpl& model, Uuid const& id) {
  ModelElementImpl* e = model.findImpl(id);
  if (!e)
    errors::raise(errors::kMessages, "UnresolvedReference");
  return e;
}

void setList(ModelImpl& model, ModelElementImpl& owner, Property const& p, std::vector<ModelElementImpl*> const& want) {
  std::vector<ModelElementImpl*> const& have = *p.list(owner);
  if (have == want)
    return;
  std::unordered_set<ModelElementImpl*> keep(want.begin(), want.end());
  for (ModelElementImpl* child : std::vector<ModelElementImpl*>(have))
    if (!keep.count(child))
      model.erase(owner, p, *child);
  for (std::size_t i = 0; i < want.size(); ++i)
    model.insert(owner, p, *want[i], i);
  if (have != want) { // an unordered list keeps its members where they are: lay it out anew
    for (ModelElementImpl* child : std::vector<ModelElementImpl*>(have))
      model.erase(owner, p, *child);
    for (ModelElementImpl* child : want)
      model.insert(owner, p, *child);
  }
}

void setMap(ModelImpl& model, ModelElementImpl& owner, Property const& p, std::vector<ModelElementImpl*> const& want) {
  std::unordered_set<ModelElementImpl*> keep(want.begin(), want.end());
  std::vector<ModelElementImpl*> have;
  for (auto const& entry : *p.map(owner))
    have.push_back(entry.second);
  for (ModelElementImpl* child : have)
    if (!keep.count(child))
      model.erase(owner, p, *child);
  for (ModelElementImpl* child : want)
    model.mapInsert(owner, p, *child);
}

void setContainment(ModelImpl& model, ModelElementImpl& owner, Setting const& s) {
  std::vector<ModelElementImpl*> children;
  for (Uuid const& id : s.ids)
    children.push_back(required(model, id));
  Property const& p = *s.property;
  switch (p.getMultiplicity()) {
  case Multiplicity::One:
    model.setValue(owner, p, Value(children.empty() ? nullptr : children.front()));
    return;
  case Multiplicity::Many:
    setList(model, owner, p, children);
    return;
  case Multiplicity::Map:
    setMap(model, owner, p, children);
    return;
  }
}

/// Destroys `e` alone: its children are first taken out to the top level, where the rest
/// of the description puts them back in place or destroys them.
void destroyKeepingChildren(ModelImpl& model, ModelElementImpl& e) {
  for (Property const* p : e.metaClass().getAllProperties()) {
    if (p->getKind() != PropertyKind::Containment)
      continue;
    std::vector<ModelElementImpl*> children;
    if (p->getMultiplicity() == Multiplicity::One) {
      if (auto* child = std::get<ModelElementImpl*>(p->getValue(e)))
        children.push_back(child);
    } else if (p->getMultiplicity() == Multiplicity::Many) {
      children = *p->list(e);
    } else {
      for (auto const& entry : *p->map(e))
        children.push_back(entry.second);
    }
    for (ModelElementImpl* child : children) {
      if (p->getMultiplicity() == Multiplicity::One)
        model.setValue(e, *p, Value(static_cast<ModelElementImpl*>(nullptr)));
      else
        model.erase(e, *p, *child);
    }
  }
  model.destroyElement(e);
}

/// Applies `d` to `model` inside the transaction open at the call.
void apply(ModelImpl& model, Delta const& d) {
  for (Entry const& entry : d.entries) {
    ModelElementImpl* e = model.findImpl(entry.id);
    if (e && entry.replaced && &e->metaClass() != entry.cls) {
      destroyKeepingChildren(model, *e);
      e = nullptr;
    }
    if (!e && entry.created)
      model.createElement(*entry.cls, entry.id);
    else if (!e || &e->metaClass() != entry.cls)
      errors::raise(errors::kMessages, "UnresolvedReference");
  }
  for (Entry const& entry : d.entries) {
    ModelElementImpl& e = *model.findImpl(entry.id);
    for (Setting const& s : entry.settings) {
      if (s.property->getKind() == PropertyKind::Attribute)
        model.setValue(e, *s.property, s.value);
      else if (s.property->getKind() == PropertyKind::Reference)
        model.setValue(e, *s.property, Value(s.ids.empty() ? nullptr : required(model, s.ids.front())));
    }
  }
  for (Entry const& entry : d.entries) {
    ModelElementImpl& e = *model.findImpl(entry.id);
    for (Setting const& s : entry.settings)
      if (s.property->getKind() == PropertyKind::Containment)
        setContainment(model, e, s);
  }
  for (Entry const& entry : d.entries) {
    ModelElementImpl& e = *model.findImpl(entry.id);
    if (entry.topLevel && e.getContainer())
      model.erase(*e.getContainer(), *e.getContainingProperty(), e);
  }
  for (Uuid const& id : d.deleted)
    if (ModelElementImpl* e = model.findImpl(id))
      model.destroyElement(*e);
  if (d.full) {
    std::unordered_set<Uuid, boost::hash<Uuid>> named;
    for (Entry const& entry : d.entries)
      named.insert(entry.id);
    // Every named element sits where the sender has it, so whatever is not named is at the
    // top level or inside something not named.
    for (ModelElement const& e : model.getTopLevelElements())
      if (!named.count(e.getUuid()))
        e->destroy();
  }
}

// ---- the registry --------------------------------------------------------------------------------

struct Core;

/// The shared part of a channel: it outlives the channel object while a synchronizer
/// still refers to it.
struct Endpoint {
  std::string name;
  std::string endpoint;
  bool alive = true;
  std::vector<std::weak_ptr<Core>> synchronizers;
};

class Registry {
public:
  static Registry& instance() {
    static Registry* r = new Registry(); // never destroyed: channels may close at exit
    return *r;
  }
  std::vector<std::shared_ptr<Core>> started(std::string const& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<Core>> out;
    auto it = groups_.find(name);
    if (it == groups_.end())
      return out;
    for (auto const& w : it->second)
      if (auto c = w.lock())
        out.push_back(std::move(c));
    return out;
  }
  void join(std::string const& name, std::shared_ptr<Core> const& core) {
    std::lock_guard<std::mutex> lock(mutex_);
    groups_[name].push_back(core);
  }
  void leave(std::string const& name, Core const* core) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = groups_.find(name);
    if (it == groups_.end())
      return;
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](std::weak_ptr<Core> const& w) {
                             auto c = w.lock();
                             return !c || c.get() == core;
                           }),
            v.end());
    if (v.empty())
      groups_.erase(it);
  }
  std::mutex& mutex() { return mutex_; }

private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::weak_ptr<Core>>> groups_;
};

/// The working part of a synchronizer, shared so that it stays alive while a delivery to
/// it or from it is under way.
struct Core : std::enable_shared_from_this<Core> {
  struct Watcher final : Listener {
    Core* core = nullptr;
    void modelChanged(ReportData const& report) override { core->committed(report); }
  };

  Model model;
  std::shared_ptr<Endpoint> endpoint;
  bool owner = false;
  bool running = false;
  bool applying = false;
  Watcher watcher;

  void start() {
    if (running || !endpoint->alive)
      return;
    std::vector<std::shared_ptr<Core>> peers = Registry::instance().started(endpoint->name);
    running = true;
    watcher.core = this;
    model->addShallowListener(&watcher);
    Registry::instance().join(endpoint->name, shared_from_this());
    if (peers.empty())
      return;
    auto source = std::find_if(peers.begin(), peers.end(), [](auto const& p) { return p->owner; });
    if (source != peers.end()) {
      receive(snapshotOf(*(*source)->model));
    } else if (owner) {
      Delta content = snapshotOf(*model);
      for (auto const& peer : peers)
        peer->receive(content);
    } else {
      receive(snapshotOf(*peers.front()->model));
    }
  }

  void stop() {
    if (!running)
      return;
    running = false;
    Registry::instance().leave(endpoint->name, this);
    model->removeListener(&watcher);
  }

  void committed(ReportData const& report) {
    if (!running || applying)
      return;
    std::shared_ptr<Core> keep = shared_from_this();
    Delta d = deltaOf(report);
    for (auto const& peer : Registry::instance().started(endpoint->name))
      if (peer.get() != this)
        peer->receive(d);
  }

  void receive(Delta const& d) {
    if (!running)
      return;
    std::shared_ptr<Core> keep = shared_from_this();
    applying = true;
    try {
      Transaction t = model->beginTransaction(false);
      apply(*model, d);
      t.commit();
    } catch (...) {
      reportException(std::current_exception());
    }
    applying = false;
  }
};

} // namespace

// ---- the public classes ----------------------------------------------------------------------------

struct ConnectorChannelMS::State {
  std::shared_ptr<Endpoint> endpoint;
};

struct ModelSynchronizer::State {
  std::shared_ptr<Core> core;
};

ConnectorChannelMS::ConnectorChannelMS(std::string name, std::string endpoint) : state_(std::make_unique<State>()) {
  state_->endpoint = std::make_shared<Endpoint>();
  state_->endpoint->name = std::move(name);
  state_->endpoint->endpoint = std::move(endpoint);
}

ConnectorChannelMS::~ConnectorChannelMS() {
  std::vector<std::weak_ptr<Core>> attached;
  {
    std::lock_guard<std::mutex> lock(Registry::instance().mutex());
    state_->endpoint->alive = false;
    attached.swap(state_->endpoint->synchronizers);
  }
  for (auto const& w : attached)
    if (auto core = w.lock())
      core->stop();
}

std::string const& ConnectorChannelMS::getName() const noexcept { return state_->endpoint->name; }

ModelSynchronizer::ModelSynchronizer(Model model, ConnectorChannelMS& channel, bool owner)
    : state_(std::make_unique<State>()) {
  if (!model)
    errors::raise(errors::kQuery, "NoModel");
  auto core = std::make_shared<Core>();
  core->model = std::move(model);
  core->endpoint = channel.state().endpoint;
  core->owner = owner;
  {
    std::lock_guard<std::mutex> lock(Registry::instance().mutex());
    core->endpoint->synchronizers.push_back(core);
  }
  state_->core = std::move(core);
}

ModelSynchronizer::~ModelSynchronizer() {
  Core& core = *state_->core;
  core.stop();
  std::lock_guard<std::mutex> lock(Registry::instance().mutex());
  auto& v = core.endpoint->synchronizers;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](std::weak_ptr<Core> const& w) {
                           auto c = w.lock();
                           return !c || c.get() == &core;
                         }),
          v.end());
}

void ModelSynchronizer::start() { state_->core->start(); }
void ModelSynchronizer::stop() { state_->core->stop(); }
bool ModelSynchronizer::isRunning() const noexcept { return state_->core->running; }

} // namespace qf::zero::io
