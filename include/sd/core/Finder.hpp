// Finds every element of one metamodel class (and its subclasses) in one model.
#pragma once

#include <sd/core/FinderResults.hpp>

#include <qf/zero/Model.hpp>
#include <qf/zero/Query.hpp>

#include <memory>

namespace sd::core {

/// Made by `FinderFactory::createFinder<T>()`; `findAll` may run any number of times and
/// sees the model as it is at that moment.
template <class T> class Finder {
public:
  Finder(std::unique_ptr<qf::zero::query::Query<T>> newQuery, qf::zero::Model const& finderModel)
      : query(std::move(newQuery)), model(finderModel) {}

  FinderResults findAll() const {
    FinderResults::Set uuids;
    query->reflective().run([&uuids](qf::zero::ModelElementImpl* element) {
      uuids.insert(element->getUuid());
      return true;
    });
    return FinderResults(std::move(uuids));
  }

private:
  // Destroyed in reverse: the model handle first, then the query.
  std::unique_ptr<qf::zero::query::Query<T>> query;
  qf::zero::Model model;
};

} // namespace sd::core
