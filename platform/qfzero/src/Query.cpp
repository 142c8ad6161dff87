/*
 * Filters a model's elements by class and, optionally, by the value of one property. The
 * constructor and whereEquals raise on unusable input, so the later steps can rely on a model and
 * a class. Then candidates gathers elements from an index or from class extents, matches decides
 * on one element, and all and single collect what run passes to their callbacks.
 */
#include <qf/zero/Query.hpp>

#include <qf/zero/Errors.hpp>

namespace qf::zero::query {

ReflectiveQuery::ReflectiveQuery(Model model, meta::Class const* cls, ClassMatch match)
    : model_(std::move(model)), class_(cls), match_(match) {
  if (!model_)
    errors::raise(errors::kQuery, "NoModel");
  if (!class_)
    errors::raise(errors::kQuery, "NoDataSourceForQuery");
}

void ReflectiveQuery::whereEquals(meta::Property const& property, Value value) {
  meta::Class const& owner = property.getOwner();
  // The property's owner may be above or below the queried class; if below, matches drops elements
  // that are not of the owner's kind.
  if (!class_->isKindOf(owner) && !owner.isKindOf(*class_))
    errors::raise(errors::kMessages, "ConstraintQueryMismatch");
  ValueType t = valueTypeOf(value);
  bool fits = t == property.getValueType() || (t == ValueType::None && property.isOptional());
  if (!property.isMany() && !fits)
    errors::raise(errors::kMessages, "CannotCastIncompatibleTypes");
  if (property.isMany())
    errors::raise(errors::kMessages, "ConstraintQueryMismatch");
  // Only one constraint is held: a second call replaces the first.
  property_ = &property;
  value_ = std::move(value);
}

std::vector<ModelElementImpl*> ReflectiveQuery::candidates(bool& fromIndex) const {
  fromIndex = false;
  if (property_) {
    // Null falls through to the extents, while an empty hit list is returned as the answer.
    if (auto const* hits = model_->indexLookup(*property_, value_)) {
      fromIndex = true;
      return *hits;
    }
  }
  std::vector<ModelElementImpl*> out;
  if (match_ == ClassMatch::Exact) {
    out = model_->extent(*class_);
    return out;
  }
  for (meta::Class const* c : class_->getSubclassesAndSelf()) {
    auto const& ext = model_->extent(*c);
    out.insert(out.end(), ext.begin(), ext.end());
  }
  return out;
}

bool ReflectiveQuery::matches(ModelElementImpl const& e, bool checkValue) const {
  if (!e.isValid())
    return false;
  if (match_ == ClassMatch::Exact ? &e.metaClass() != class_ : !e.isKindOf(*class_))
    return false;
  if (!property_ || !checkValue)
    return true;
  // Must precede getValue, as the queried class may be wider than the property's owner.
  if (!e.isKindOf(property_->getOwner()))
    return false;
  return property_->getValue(e) == value_;
}

std::vector<ModelElementImpl*> ReflectiveQuery::all() const {
  std::vector<ModelElementImpl*> out;
  run([&](ModelElementImpl* e) {
    out.push_back(e);
    return true;
  });
  return out;
}

ModelElementImpl* ReflectiveQuery::single() const {
  ModelElementImpl* found = nullptr;
  run([&](ModelElementImpl* e) {
    found = e;
    return false;
  });
  return found;
}

} // namespace qf::zero::query
