// Queries: the elements of one class (optionally with its subclasses) in one model,
// optionally constrained to one property equal to a value or an element.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <boost/optional.hpp>

#include <vector>

namespace qf::zero::query {

/// Which classes a query searches: exactly its class, or the class and its subclasses.
enum class ClassMatch { Exact = 0, WithSubclasses = 1 };

/// The untyped core of `Query<T>`.
///
/// Cost: a property constraint on an indexed property (indexed attributes and plain
/// references) is served from the model's index, O(matches); any other query walks the
/// extents of the searched classes, O(elements of those classes). Never O(model).
///
/// Failures: "qf0:query" "NoModel" (no model), "NoDataSourceForQuery" (no class),
/// "qf0:messages" "ConstraintQueryMismatch" (the property belongs to an unrelated class),
/// "CannotCastIncompatibleTypes" (the value's type is not the property's).
class QF_ZERO_API ReflectiveQuery {
public:
  ReflectiveQuery(Model model, meta::Class const* cls, ClassMatch match);

  /// Adds the equality constraint (one per query; a second replaces the first).
  void whereEquals(meta::Property const& property, Value value);

  /// Calls `visit(impl)` for every match; stops early when it returns false.
  template <class F> void run(F&& visit) const {
    bool fromIndex = false;
    for (ModelElementImpl* e : candidates(fromIndex))
      if (matches(*e, !fromIndex) && !visit(e))
        return;
  }
  std::vector<ModelElementImpl*> all() const;
  /// The first match, or null.
  ModelElementImpl* single() const;

private:
  /// The elements to test; `fromIndex` tells that they all hold the constrained value.
  std::vector<ModelElementImpl*> candidates(bool& fromIndex) const;
  bool matches(ModelElementImpl const& e, bool checkValue) const;
  Model model_;
  meta::Class const* class_;
  ClassMatch match_;
  meta::Property const* property_ = nullptr;
  Value value_;
};

/// A typed query over class `T` (a generated handle class).
template <class T> class Query {
public:
  explicit Query(Model const& model, ClassMatch match = ClassMatch::WithSubclasses)
      : core_(model, &T::metaClass(), match) {}

  Query& where(meta::Property const& property, Value value) {
    core_.whereEquals(property, std::move(value));
    return *this;
  }
  Query& where(meta::Property const& property, ModelElement const& element) {
    core_.whereEquals(property, Value(element.get()));
    return *this;
  }

  std::vector<T> all() const {
    std::vector<T> out;
    core_.run([&](ModelElementImpl* e) {
      out.emplace_back(static_cast<typename T::Impl*>(e));
      return true;
    });
    return out;
  }
  /// The first match, or a null handle.
  T single() const { return T(static_cast<typename T::Impl*>(core_.single())); }
  template <class F> void forEach(F&& f) const {
    core_.run([&](ModelElementImpl* e) {
      f(T(static_cast<typename T::Impl*>(e)));
      return true;
    });
  }
  ReflectiveQuery const& reflective() const { return core_; }

private:
  ReflectiveQuery core_;
};

} // namespace qf::zero::query
