// The typed lookups of the edit operations: an element of one class by uuid, or the
// message id "InvalidModelElement".
#pragma once

#include "main/CommandErrors.hpp"

#include <sd/core/Operations.hpp>

#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/uuid/uuid.hpp>

#include <type_traits>

namespace sd::core {

namespace detail {
/// View classes are looked up in the view model, every other class in the syntax model.
template <class T>
inline constexpr bool isViewClass = std::is_base_of_v<sequencediagram::lang::view::ViewElement, T> ||
                                    std::is_same_v<T, sequencediagram::lang::view::Diagram>;
} // namespace detail

/// The valid element of class T (a subclass counts) with that uuid in T's model; nothing
/// found, or an element of another class, raises "InvalidModelElement". For T =
/// `qf::zero::ModelElement` any valid element of the syntax model is taken.
template <class T> T Operations::getElementOrThrow(boost::uuids::uuid const& uuid) const {
  qf::zero::Model const& model = detail::isViewClass<T> ? viewModel : syntaxModel;
  qf::zero::ModelElement found = model->findElement(uuid, 1);
  if constexpr (std::is_same_v<T, qf::zero::ModelElement>) {
    if (!found)
      raiseInvalidModelElement();
    return found;
  } else {
    T element = qf::zero::element_cast<T>(found);
    if (!element)
      raiseInvalidModelElement();
    return element;
  }
}

/// The syntax uuid that a view element stands for; a view element whose `syntaxElement` is
/// empty names no element, which raises "InvalidModelElement".
inline boost::uuids::uuid syntaxElementOrThrow(sequencediagram::lang::view::ViewElement const& viewElement) {
  if (!viewElement || !viewElement->getSyntaxElement())
    raiseInvalidModelElement();
  return *viewElement->getSyntaxElement();
}

} // namespace sd::core
