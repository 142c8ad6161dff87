// The hand-written operations of the view metamodel: the chain of view lifelines.
#include <sequencediagram/lang/view/View.hpp>

namespace sequencediagram::lang::view {

using detail::setSlot;

void LifelineImpl::detach() {
  qf::zero::ModelElementImpl* before = previous_;
  qf::zero::ModelElementImpl* after = next_;
  setSlot(*this, *p_previous, nullptr);
  setSlot(*this, *p_next, nullptr);
  if (before && after)
    setSlot(*before, *p_next, after);
}

void LifelineImpl::setNext(Lifeline const& lifeline) {
  LifelineImpl* l = lifeline.get();
  if (!l || l == this)
    return;
  l->detach();
  qf::zero::ModelElementImpl* after = next_;
  setSlot(*this, *p_next, l);
  if (after)
    setSlot(*l, *p_next, after);
}

void LifelineImpl::setPrevious(Lifeline const& lifeline) {
  LifelineImpl* l = lifeline.get();
  if (!l || l == this)
    return;
  l->detach();
  qf::zero::ModelElementImpl* before = previous_;
  setSlot(*this, *p_previous, l);
  if (before)
    setSlot(*before, *p_next, l);
}

} // namespace sequencediagram::lang::view
