// Pass 6: the out-of-line definitions of every generated class (static members, destructor,
// `create`, `metaClass`). Expects `ensureBuilt()` in the enclosing namespace.
#define QF_DEFINE_CLASS(Name)                                                                     \
  ::qf::zero::meta::Class const* Name##Impl::s_class = nullptr;                                  \
  Name##Impl::~Name##Impl() = default;                                                           \
  ::qf::zero::meta::Class const& Name::metaClass() {                                             \
    ensureBuilt();                                                                               \
    return *Name##Impl::s_class;                                                                 \
  }                                                                                              \
  Name Name::create(::qf::zero::Model const& model, ::qf::zero::Uuid const& uuid) {               \
    return Name(static_cast<Name##Impl*>(metaClass().instantiate(model, uuid).get()));           \
  }
// `abstract` is dropped: an abstract class gets a create() too, and instantiate() refuses the call
// at run time.
#define QF_ROOT_CLASS(Name, abstract) QF_DEFINE_CLASS(Name)
#define QF_CLASS(Name, Super, abstract) QF_DEFINE_CLASS(Name)
// The pointer stays null until the build pass assigns it. A null initializer is constant
// initialization, so it is in place before any dynamic initializer runs and cannot overwrite a
// pointer set by an early build.
#define QF_PROPERTY_DEF(C, f) ::qf::zero::meta::Property const* C##Impl::p_##f = nullptr;
#define QF_ATTR(C, f, Acc, T, flags) QF_PROPERTY_DEF(C, f)
#define QF_PACKED_ATTR(C, f, Acc, T, flags, bit) QF_PROPERTY_DEF(C, f)
// present_ is a field of each element, not a static member, so it needs no definition here.
#define QF_PRESENCE(C)
#define QF_REF(C, f, Acc, Target, opp, flags) QF_PROPERTY_DEF(C, f)
#define QF_LINK(C, f, Acc, Target, opp, flags) QF_PROPERTY_DEF(C, f)
#define QF_CONTAIN(C, f, Acc, Target, opp) QF_PROPERTY_DEF(C, f)
#define QF_CONTAIN_LIST(C, f, Acc, Target, opp, ordered) QF_PROPERTY_DEF(C, f)
#define QF_CONTAIN_MAP(C, f, Acc, Target, key) QF_PROPERTY_DEF(C, f)
// A container property has a static description like the others, although the build pass binds no
// field to it.
#define QF_CONTAINER(C, f, Acc, Target, opp) QF_PROPERTY_DEF(C, f)
#define QF_OP(C, ...)
// These definitions stand at namespace scope, so there is no block to close.
#define QF_END(C)
