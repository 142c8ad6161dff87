// Makes finders over one model.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/Finder.hpp>

#include <qf/zero/Model.hpp>
#include <qf/zero/Query.hpp>

#include <memory>

namespace sd::core {

/// A diagram holds one per model (`SequenceDiagram::syntaxFinderFactory` and
/// `viewFinderFactory`).
class SD_CORE_API FinderFactory {
public:
  explicit FinderFactory(qf::zero::Model const& model);

  /// A finder for the elements of class T and of its subclasses.
  template <class T> Finder<T> createFinder() const {
    return Finder<T>(std::make_unique<qf::zero::query::Query<T>>(model, qf::zero::query::ClassMatch::WithSubclasses),
                     model);
  }

private:
  qf::zero::Model model;
};

} // namespace sd::core
