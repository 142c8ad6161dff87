// Collections as a table of cases: each row is one write against the shared World, what the
// owning lists must read afterwards, or the message id it must be refused with (the model
// then unchanged).
#include "TestModel.hpp"

#include <qf/zero/Collections.hpp>
#include <qf/zero/Transaction.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace qftest {
namespace {

using qf::zero::Transaction;

// Runs a static table of rows through one parameterised test. Each row gets a fresh World; its
// optional setup is committed first, the model is dumped, and the write then runs in a second
// transaction. A row with refusedWith must raise that id and leave the dump unchanged, so its read
// and expected go unused and may be null. Any other row has its read compared with expected, and
// the model must then be consistent and commit with 0. A separate test drives the typed list, map
// and string-set views over the same World.
struct Case {
  // Becomes the generated test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  char const* name;
  std::function<void(World&)> write;
  char const* refusedWith; ///< null: the write goes through
  /// Read back after a successful write: the text it must give.
  std::function<std::string(World&)> read;
  // Compared with a std::string, so it must not be null in a row whose write goes through.
  char const* expected;
  /// Run in a transaction of its own before the model is snapshot.
  std::function<void(World&)> setup = {};
};

// Found by gtest through Case's namespace when it prints a parameter; without it a failure would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, Case const& c) { return out << c.name; }

// The rows call this inside their lambdas, so building the table does not touch the metamodel;
// that waits until a row runs.
Meta const& M() { return mm(); }

// Gives the owner and the property that holds the element, such as "root.children", so a read can
// tell apart two lists of the same owner.
std::string containerOf(ModelElement const& e) {
  // A top-level element has no owner to name, so this test has to come before the line that
  // dereferences the container.
  if (!e->getContainer())
    return "top";
  return nameOf(e->getContainer()) + "." + e->getContainingProperty()->getName();
}

// Despite the name, this joins the names of the elements in root's items map, in the map's own
// order, and not their keys: an untouched World gives "m1,m2".
std::string itemKeys(World& w) {
  std::string out;
  for (auto const& [key, e] : *M().items->map(*w.root))
    out += (out.empty() ? "" : ",") + nameOf(e);
  return out;
}

class Collections : public ::testing::TestWithParam<Case> {};

TEST_P(Collections, Write) {
  Case const& c = GetParam();
  World w;
  if (c.setup) {
    // Committed and closed before the dump is taken, so what the setup changes counts as the
    // starting state and not as an effect of the row's write.
    Transaction prepare = w.model->beginTransaction();
    c.setup(w);
    ASSERT_EQ(prepare.commit(), 0);
  }
  std::string const before = dump(w.model);
  // Both outcomes are judged with this transaction still open; the read therefore sees the write
  // before it is committed.
  Transaction t = w.model->beginTransaction();
  if (c.refusedWith) {
    EXPECT_TRUE(raises(kMessages, c.refusedWith, [&] { c.write(w); }));
    // Nothing has been rolled back yet, so equal dumps show that the refused write itself left no
    // partial change behind.
    EXPECT_EQ(dump(w.model), before);
    return;
  }
  c.write(w);
  EXPECT_EQ(c.read(w), c.expected);
  EXPECT_TRUE(consistent(w.model));
  EXPECT_EQ(t.commit(), 0);
}

// Built once, on first use, and then shared by each row that needs an element from a second model.
// A row must not commit changes to it, or later rows would start from a different state.
Model otherModel() {
  static Model const m = [] {
    Model model = Model::create();
    Transaction t = model->beginTransaction();
    make(model, u"foreign", fixedUuid("foreign"));
    t.commit();
    return model;
  }();
  return m;
}
// Looks the element up by its fixed uuid on each call. The static cast holds because the only
// element put into that model is made as a Node.
Node foreign() { return Node(static_cast<NodeImpl*>(otherModel()->findElement(fixedUuid("foreign")).get())); }

// The reads start from root with children a,b,c, bag x,y, items m1 under K1 and m2 under K2, and s
// in its slot; lone starts at top level. An example with setup: lone is first given K1, which m1
// already holds, so inserting lone into items is refused with UniquenessConstraint. A row that
// leaves setup out gets an empty function, which the test skips.
std::vector<Case> const cases = {
    // ordered lists
    {"ordered_append_keeps_order", [](World& w) { insert(w.root, M().children, w.lone); }, nullptr,
     [](World& w) { return names(w.root, M().children); }, "a,b,c,lone"},
    {"ordered_insert_at_position", [](World& w) { insert(w.root, M().children, w.lone, 1); }, nullptr,
     [](World& w) { return names(w.root, M().children); }, "a,lone,b,c"},
    {"ordered_position_past_the_end_appends", [](World& w) { insert(w.root, M().children, w.lone, 99); }, nullptr,
     [](World& w) { return names(w.root, M().children); }, "a,b,c,lone"},
    {"ordered_insert_of_a_present_element_moves_it", [](World& w) { insert(w.root, M().children, w.c, 0); }, nullptr,
     [](World& w) { return names(w.root, M().children); }, "c,a,b"},
    {"ordered_move_to_the_end", [](World& w) { insert(w.root, M().children, w.a); }, nullptr,
     [](World& w) { return names(w.root, M().children); }, "b,c,a"},
    {"erase_makes_the_element_top_level", [](World& w) { erase(w.root, M().children, w.b); }, nullptr,
     [](World& w) { return names(w.root, M().children) + " " + containerOf(w.b); }, "a,c top"},
    {"erase_of_an_absent_element_changes_nothing", [](World& w) { erase(w.root, M().children, w.lone); }, nullptr,
     [](World& w) { return names(w.root, M().children) + " " + containerOf(w.lone); }, "a,b,c top"},
    {"erase_through_the_wrong_list_changes_nothing", [](World& w) { erase(w.root, M().bag, w.a); }, nullptr,
     [](World& w) { return names(w.root, M().children) + " " + containerOf(w.a); }, "a,b,c root.children"},
    // unordered lists
    {"unordered_insert_of_a_present_element_changes_nothing", [](World& w) { insert(w.root, M().bag, w.x, 0); },
     nullptr, [](World& w) { return names(w.root, M().bag); }, "x,y"},
    {"unordered_insert_holds_other_classes", [](World& w) { insert(w.root, M().bag, w.other); }, nullptr,
     [](World& w) { return std::to_string(list(w.root, M().bag).size()) + " " + containerOf(w.other); }, "3 root.bag"},
    // maps
    {"map_refuses_a_key_held_by_another_element", [](World& w) { mapInsert(w.root, M().items, w.lone); },
     "UniquenessConstraint", nullptr, nullptr, [](World& w) { set(w.lone, M().key, Value(fixedUuid("K1"))); }},
    {"map_insert_of_the_element_under_its_key_changes_nothing", [](World& w) { mapInsert(w.root, M().items, w.m1); },
     nullptr, itemKeys, "m1,m2"},
    {"map_refuses_an_element_without_a_key", [](World& w) { mapInsert(w.root, M().items, w.lone); }, "InvalidValue",
     nullptr, nullptr},
    {"map_erase_makes_the_element_top_level", [](World& w) { erase(w.root, M().items, w.m1); }, nullptr,
     [](World& w) { return itemKeys(w) + " " + containerOf(w.m1); }, "m2 top"},
    {"map_insert_takes_the_element_out_of_a_list",
     [](World& w) {
       set(w.a, M().key, Value(fixedUuid("K0")));
       // Relies on the key set just before, because a map refuses an element without one with
       // InvalidValue. The insert also takes a out of root.children, which leaves "b,c" there.
       mapInsert(w.root, M().items, w.a);
     },
     nullptr, [](World& w) { return names(w.root, M().children) + " " + containerOf(w.a); }, "b,c root.items"},
    {"changing_the_key_of_a_map_item_moves_its_entry", [](World& w) { set(w.m1, M().key, Value(fixedUuid("K0"))); },
     nullptr,
     [](World& w) {
       // The view is made after the write and looks entries up by key, so it finds m1 under K0
       // only if the map entry followed the attribute.
       qf::zero::ElementMap<Node> items(w.root.get(), M().items);
       // The bool prints as 0 or 1. A stale entry left under the old key K1 would turn the
       // expected "m1 0" into "m1 1".
       return nameOf(items.find(fixedUuid("K0")).get()) + " " + std::to_string(items.contains(fixedUuid("K1")));
     },
     "m1 0"},
    {"changing_the_key_to_one_held_by_another_is_refused", [](World& w) { set(w.m1, M().key, Value(fixedUuid("K2"))); },
     "UniquenessConstraint", nullptr, nullptr},
    {"clearing_the_key_of_a_map_item_is_refused", [](World& w) { set(w.m1, M().key, Value()); }, "InvalidValue", nullptr,
     nullptr},
    {"typed_key_write_to_one_held_by_another_is_refused",
     [](World& w) {
       // Calls the typed setAttribute with the element's own key field instead of going through
       // set with a Value. K2 belongs to m2, so the row shows that the uniqueness rule holds on
       // this path too.
       qf::zero::detail::writableModel(*w.m1).setAttribute(*w.m1.get(), *M().key, w.m1->key,
                                                             boost::optional<Uuid>(fixedUuid("K2")));
     },
     "UniquenessConstraint", nullptr, nullptr},
    // containment moves the element out of its old container
    {"list_to_list_of_another_owner", [](World& w) { insert(w.lone, M().children, w.b); }, nullptr,
     [](World& w) { return names(w.root, M().children) + " " + names(w.lone, M().children) + " " + containerOf(w.b); },
     "a,c b lone.children"},
    {"list_to_another_list_of_the_same_owner", [](World& w) { insert(w.root, M().bag, w.a); }, nullptr,
     [](World& w) { return names(w.root, M().children) + " " + names(w.root, M().bag); }, "b,c x,y,a"},
    {"map_item_to_a_single_containment", [](World& w) { setRef(w.lone, M().slot, w.m2); }, nullptr,
     [](World& w) { return itemKeys(w) + " " + containerOf(w.m2); }, "m1 lone.slot"},
    {"single_containment_replaced_leaves_the_old_child_top_level", [](World& w) { setRef(w.root, M().slot, w.lone); },
     nullptr, [](World& w) { return containerOf(w.s) + " " + containerOf(w.lone); }, "top root.slot"},
    {"single_containment_to_a_list", [](World& w) { insert(w.a, M().children, w.s); }, nullptr,
     [](World& w) { return nameOf(ref(w.root, M().slot)) + " " + containerOf(w.s); }, "null a.children"},
    {"setting_the_container_side_inserts_into_the_list", [](World& w) { setRef(w.lone, M().parent, w.root); },
     nullptr, [](World& w) { return names(w.root, M().children); }, "a,b,c,lone"},
    {"setting_the_container_side_to_null_takes_it_out", [](World& w) { setRef(w.a, M().parent, ModelElement()); },
     nullptr, [](World& w) { return names(w.root, M().children) + " " + containerOf(w.a); }, "b,c top"},
    {"setting_the_container_side_to_its_current_owner_keeps_the_order",
     [](World& w) { setRef(w.a, M().parent, w.root); }, nullptr, [](World& w) { return names(w.root, M().children); },
     "a,b,c"},
    {"setting_the_holder_side_fills_the_slot", [](World& w) { setRef(w.lone, M().holder, w.a); }, nullptr,
     [](World& w) { return nameOf(ref(w.a, M().slot)) + " " + containerOf(w.lone); }, "lone a.slot"},
    // refusals
    {"containment_cycle_through_a_descendant", [](World& w) { insert(w.leaf, M().children, w.root); },
     "ContainmentCycle", nullptr, nullptr},
    {"containment_cycle_of_an_element_into_itself", [](World& w) { insert(w.a, M().bag, w.a); }, "ContainmentCycle",
     nullptr, nullptr},
    {"containment_cycle_through_a_slot", [](World& w) { setRef(w.s, M().slot, w.root); }, "ContainmentCycle", nullptr,
     nullptr},
    {"containment_cycle_through_a_map", [](World& w) { setRef(w.m1, M().slot, w.root); }, "ContainmentCycle", nullptr,
     nullptr},
    {"element_of_another_model_into_a_list", [](World& w) { insert(w.root, M().children, foreign()); },
     "CannotCreateCrossModelAssociation", nullptr, nullptr},
    {"element_of_another_model_into_a_slot", [](World& w) { setRef(w.root, M().slot, foreign()); },
     "CannotCreateCrossModelAssociation", nullptr, nullptr},
    {"element_of_another_model_as_a_reference", [](World& w) { setRef(w.a, M().target, foreign()); },
     "CannotCreateCrossModelAssociation", nullptr, nullptr},
    {"element_of_another_model_as_an_opposite_reference", [](World& w) { setRef(w.a, M().next, foreign()); },
     "CannotCreateCrossModelAssociation", nullptr, nullptr},
    {"element_of_another_model_into_a_map",
     [](World& w) {
       (void)w;
       // The key is written on the foreign element, so its own model needs an open transaction
       // besides the one on w.model. It is never committed, which keeps K9 out of the shared
       // model.
       Transaction t = otherModel()->beginTransaction();
       set(foreign(), M().key, Value(fixedUuid("K9")));
       // The foreign element has a key by now, so the refusal comes from its model and not from a
       // missing key.
       mapInsert(w.root, M().items, foreign());
     },
     "CannotCreateCrossModelAssociation", nullptr, nullptr},
    {"element_of_the_wrong_class_into_a_list", [](World& w) { insert(w.root, M().children, w.other); },
     "CannotCastIncompatibleTypes", nullptr, nullptr},
    {"element_of_the_wrong_class_as_a_reference", [](World& w) { setRef(w.a, M().target, w.other); },
     "CannotCastIncompatibleTypes", nullptr, nullptr},
    {"value_of_the_wrong_type", [](World& w) { set(w.a, M().name, Value(std::int32_t{3})); },
     "CannotCastIncompatibleTypes", nullptr, nullptr},
    {"absent_value_for_a_required_attribute", [](World& w) { set(w.a, M().name, Value()); },
     "CannotCastIncompatibleTypes", nullptr, nullptr},
    {"destroyed_element_into_a_list", [](World& w) { insert(w.root, M().children, w.lone); }, "ElementNotValid",
     nullptr, nullptr, [](World& w) { destroy(w.lone); }},
    {"write_to_a_destroyed_element", [](World& w) { setText(w.lone, M().name, u"z"); }, "ElementNotValid", nullptr,
     nullptr, [](World& w) { destroy(w.lone); }},
};

// Names each test after its row, as in Cases/Collections.Write/ordered_move_to_the_end, so a
// filter can run one row alone.
INSTANTIATE_TEST_SUITE_P(Cases, Collections, ::testing::ValuesIn(cases),
                         [](::testing::TestParamInfo<Case> const& row) { return std::string(row.param.name); });

// The typed views over the same lists.
TEST(CollectionViews, ListMapAndStringSetViewsReadAndWriteThroughTheModel) {
  World w;
  Meta const& m = mm();
  // The three views are made once, before any transaction, and read the current state at each
  // call: the same items view gives size 1 after the erase and 2 again after the roll-back.
  qf::zero::ElementList<Node> children(w.root.get(), m.children);
  qf::zero::ElementMap<Node> items(w.root.get(), m.items);
  qf::zero::StringSetRef styles(w.lone.get(), m.styles, &w.lone->styles);
  EXPECT_EQ(children.size(), 3u);
  EXPECT_EQ(children[1], w.b);
  EXPECT_EQ(children.indexOf(w.c), 2u);
  // An absent element gives the list's size, here 3, as its index, so callers must compare with
  // size() before using the result.
  EXPECT_EQ(children.indexOf(w.lone), 3u);
  EXPECT_TRUE(children.contains(w.a));
  EXPECT_FALSE(children.contains(w.x));
  EXPECT_FALSE(children.contains(Node()));
  std::string seen;
  for (Node const& n : children)
    seen += nameOf(n.get());
  EXPECT_EQ(seen, "abc");
  EXPECT_EQ(items.find(fixedUuid("K2")), w.m2);
  EXPECT_TRUE(items.find(fixedUuid("nope")).isNull());
  EXPECT_TRUE(items.contains(fixedUuid("K1")));
  // Reading through a view needs no transaction, but writing does, even for a set of strings.
  EXPECT_TRUE(raises(kMessages, "NoActiveTransaction", [&] { styles.insert(u"s2"); }));

  Transaction t = w.model->beginTransaction();
  // The view takes the position first, while the insert helper takes it last. The list goes from
  // a,b,c to lone,a,b,c, and the erase of b then leaves lone,a,c.
  children.insert(0, w.lone);
  children.erase(w.b);
  items.erase(fixedUuid("K1"));
  // An unknown key is ignored, so only the erase of K1 counts and the size falls from 2 to 1.
  items.erase(fixedUuid("absent"));
  styles.insert(u"s0");
  styles.insert(u"s1");
  styles.erase(u"missing");
  EXPECT_EQ(names(w.root, m.children), "lone,a,c");
  EXPECT_EQ(items.size(), 1u);
  EXPECT_EQ(std::vector<std::u16string>(styles.begin(), styles.end()), (std::vector<std::u16string>{u"s0", u"s1"}));
  styles.erase(u"s0");
  EXPECT_EQ(styles.get(), qf::zero::StringSet{u"s1"});
  // Undoes the edits made through the views as well, including the order of the list.
  t.rollBack();
  EXPECT_EQ(names(w.root, m.children), "a,b,c");
  EXPECT_EQ(items.size(), 2u);
}

} // namespace
} // namespace qftest
