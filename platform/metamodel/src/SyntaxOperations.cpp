// The hand-written operations of the syntax metamodel: the fragment chain, the operand
// set-up and the lifeline's derived name.
#include <sequencediagram/lang/syntax/Syntax.hpp>

#include <vector>

namespace sequencediagram::lang::syntax {

using detail::setSlot;
using detail::slotValue;

void FragmentImpl::unlink() {
  detail::unlinkFromChain(*this, *p_previous, *p_next);
  setSlot(*this, *p_parent, nullptr);
}

void FragmentImpl::setNext(Fragment const& fragment) {
  FragmentImpl* f = fragment.get();
  if (!f || f == this)
    return;
  // `linkAfter` expects a fragment outside any chain. If f already follows this one, it is taken
  // out and put back in the same place.
  f->unlink();
  detail::linkAfter(*this, *f, *p_next);
  // Unlinking cleared the operand, so it is set again from this fragment, and stays null if this
  // one has none.
  setSlot(*f, *p_parent, parent_);
}

void OperandImpl::setUp() {
  qf::zero::Model model = getModel();
  if (!headFragment_) {
    OperandHeadFragment head = OperandHeadFragment::create(model);
    setHeadFragment(head);
    // The head needs its operand before the linking below, because `setNext` copies it to the
    // tail.
    setSlot(*head.get(), *FragmentImpl::p_parent, this);
  }
  if (!tailFragment_) {
    OperandTailFragment tail = OperandTailFragment::create(model);
    setTailFragment(tail);
    setSlot(*tail.get(), *FragmentImpl::p_parent, this);
  }
  auto* head = static_cast<FragmentImpl*>(headFragment_);
  // With head, F, tail already chained, linking again would pull the tail in front of F.
  if (!head->hasNext())
    head->setNext(getTailFragment());
}

std::u16string LifelineImpl::getDerivedName() const {
  std::vector<LifelineImpl const*> path;
  // Climbs until a parent slot is null, collecting names from the innermost outwards, hence the
  // reversed loop below.
  for (LifelineImpl const* l = this; l; l = static_cast<LifelineImpl const*>(slotValue(*l, *p_parent)))
    path.push_back(l);
  std::u16string text;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it != path.rbegin())
      text += u'/';
    text += (*it)->getName();
  }
  return text;
}

} // namespace sequencediagram::lang::syntax
