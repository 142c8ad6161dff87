// A short tour of the modeling framework as a host would use it: a model, syntax elements
// made inside a transaction, and queries over them.
#include <qf/zero/Model.hpp>
#include <qf/zero/Query.hpp>
#include <qf/zero/Transaction.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <boost/uuid/uuid_io.hpp>

#include <fl/i18n/Utf.hpp>

#include <iostream>

namespace syntax = sequencediagram::lang::syntax;
using qf::zero::query::Query;

int main() {
  qf::zero::Model model = qf::zero::Model::create();

  // Opened before the first element is created, so all the creations and links below belong to one
  // transaction, committed before the queries run.
  qf::zero::Transaction t = model->beginTransaction();
  syntax::Interaction interaction = syntax::Interaction::create(model);
  syntax::Lifeline car = syntax::Lifeline::create(model);
  car->setName(u"Car");
  interaction->getOwnedLifelinesMutable().insert(car);
  for (char16_t const* name : {u"Engine", u"Brakes"}) {
    syntax::Lifeline part = syntax::Lifeline::create(model);
    part->setName(name);
    // The parts are inserted under car only, so the interaction reaches them through car and not
    // through its own list.
    car->getChildrenMutable().insert(part);
  }
  syntax::BackendElement backend = syntax::BackendElement::create(model);
  backend->setElementID(u"car-42");
  backend->setSyntaxElement(car);
  t.commit();

  std::cout << "model " << model->getUuid() << " holds " << model->size() << " elements, "
            << model->getTopLevelElements().size() << " of them at the top level\n";
  // Queries the model by type rather than walking the tree, so the nested Engine and Brakes are
  // found as well as Car.
  for (syntax::Lifeline const& l : Query<syntax::Lifeline>(model).all())
    std::cout << "lifeline " << fl::i18n::to_utf8(l->getDerivedName()) << "\n";

  // single() fits because exactly one backend element was given this id above.
  syntax::BackendElement found = Query<syntax::BackendElement>(model)
                                     .where(*syntax::BackendElementImpl::p_elementID, std::u16string(u"car-42"))
                                     .single();
  // Follows the reference set before the commit back to the lifeline, which prints "Car".
  std::cout << "backend id car-42 belongs to "
            << fl::i18n::to_utf8(found->getSyntaxElement()->getName()) << "\n";
  return 0;
}
