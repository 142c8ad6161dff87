// Pass 5: builds the metaclasses with their properties. Expanded inside
// `PackageBuilder::build`, where `builder` is a `detail::Builder`.
#define QF_BUILD_CLASS(Name, SuperClass, abstract)                                                \
  {                                                                                              \
    using Self = Name##Impl;                                                                     \
    ::qf::zero::meta::Class* cls = builder.makeClass<Self>(#Name, SuperClass, abstract);         \
    Self::s_class = cls;
// The superclass comes from a call for a root class, but QF_CLASS reads Super##Impl::s_class
// directly. That pointer is null until the block of Super has run, so a superclass must be listed
// before its subclasses.
#define QF_ROOT_CLASS(Name, abstract) QF_BUILD_CLASS(Name, &::qf::zero::ModelElement::metaClass(), abstract)
#define QF_CLASS(Name, Super, abstract) QF_BUILD_CLASS(Name, Super##Impl::s_class, abstract)
#define QF_ATTR(C, f, Acc, T, flags) Self::p_##f = builder.attribute<Self, T>(cls, #f, flags, &Self::f##_);
// `bit` is an index into present_, not a mask, so each packed attribute of a class needs its own.
#define QF_PACKED_ATTR(C, f, Acc, T, flags, bit)                                                  \
  Self::p_##f = builder.packedAttribute<Self, T>(cls, #f, flags, &Self::f##_, &Self::present_, bit);
#define QF_PRESENCE(C)
// Target is passed as text, so it may name a class that is built later; sealing resolves it.
#define QF_REF(C, f, Acc, Target, opp, flags)                                                     \
  Self::p_##f = builder.slot<Self>(cls, #f, ::qf::zero::meta::PropertyKind::Reference, #Target, opp, flags, &Self::f##_);
#define QF_LINK(C, f, Acc, Target, opp, flags) QF_REF(C, f, Acc, Target, opp, flags)
// Passes 0 for the flags, so a containment is neither indexed nor marked as presentation only.
#define QF_CONTAIN(C, f, Acc, Target, opp)                                                        \
  Self::p_##f = builder.slot<Self>(cls, #f, ::qf::zero::meta::PropertyKind::Containment, #Target, opp, 0, &Self::f##_);
#define QF_CONTAIN_LIST(C, f, Acc, Target, opp, ordered)                                          \
  Self::p_##f = builder.list<Self>(cls, #f, #Target, opp, ordered, &Self::f##_);
#define QF_CONTAIN_MAP(C, f, Acc, Target, key) Self::p_##f = builder.map<Self>(cls, #f, #Target, key, &Self::f##_);
// No field is passed here, unlike for the other properties.
#define QF_CONTAINER(C, f, Acc, Target, opp) Self::p_##f = builder.container(cls, #f, #Target, opp);
#define QF_OP(C, ...)
// Closes the block opened by QF_BUILD_CLASS, which keeps Self and cls local so that the next class
// can reuse both names.
#define QF_END(C) }
