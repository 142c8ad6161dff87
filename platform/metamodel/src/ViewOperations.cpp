// The hand-written operations of the view metamodel: the chain of view lifelines.
#include <sequencediagram/lang/view/View.hpp>

namespace sequencediagram::lang::view {

using detail::setSlot;
using detail::slotValue;

void LifelineImpl::detach() { detail::unlinkFromChain(*this, *p_previous, *p_next); }

void LifelineImpl::setNext(Lifeline const& lifeline) {
  LifelineImpl* l = lifeline.get();
  if (!l || l == this)
    return;
  // Leaving the old chain first also covers an l that already follows this lifeline.
  l->detach();
  detail::linkAfter(*this, *l, *p_next);
}

void LifelineImpl::setPrevious(Lifeline const& lifeline) {
  LifelineImpl* l = lifeline.get();
  if (!l || l == this)
    return;
  l->detach();
  // Read only after the detach: in A, l, this, the predecessor is then A. Read earlier it would be
  // l, which would be linked to itself.
  if (qf::zero::ModelElementImpl* before = slotValue(*this, *p_previous))
    detail::linkAfter(*before, *l, *p_next);
  else
    setSlot(*this, *p_previous, l);
}

} // namespace sequencediagram::lang::view
