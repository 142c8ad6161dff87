// Defines the metamodel description macros for one generation pass; QF_PASS selects it.
//   1  forward declarations        3  handle classes
//   2  impl classes                4  out-of-class accessor bodies (inline)
// The package sources expand pass 5 (metaclass construction) themselves.
// The description macros:
//   QF_ROOT_CLASS(Name, abstract)        a class directly below qf::zero::ModelElement
//   QF_CLASS(Name, Super, abstract)      a class below Super of the same package
//   QF_ATTR(C, field, Acc, Type, flags)  an attribute held by value
//   QF_PACKED_ATTR(C, field, Acc, Type, flags, bit)   an optional attribute of a padding-free
//                                        Type, held as a plain field and bit `bit` of the
//                                        class's presence byte; get gives the optional by value
//   QF_PRESENCE(C)                       the presence byte of the class's packed attributes
//   QF_REF(C, field, Acc, Target, opposite, flags)     a plain reference with get/set/has
//   QF_LINK(C, field, Acc, Target, opposite, flags)    a plain reference with get/has only; the
//                                        class writes it through its own chain operations
//   QF_CONTAIN(C, field, Acc, Target, opposite)        a single containment
//   QF_CONTAIN_LIST(C, field, Acc, Target, opposite, ordered)
//   QF_CONTAIN_MAP(C, field, Acc, Target, keyField)
//   QF_CONTAINER(C, field, Acc, Target, opposite)      the owner, seen from the contained side
//   QF_OP(C, declaration...)             a hand-written member of the impl class
//   QF_END(C)
// flags: QF_PLAIN, QF_INDEXED (served from an index) and QF_PRESENTATION (the property flag).

#define QF_PLAIN 0
#define QF_INDEXED 1
#define QF_PRESENTATION 2

#if QF_PASS == 1
#define QF_ROOT_CLASS(Name, abstract) class Name; class Name##Impl;
#define QF_CLASS(Name, Super, abstract) class Name; class Name##Impl;
#define QF_ATTR(C, f, Acc, T, flags)
#define QF_PACKED_ATTR(C, f, Acc, T, flags, bit)
#define QF_PRESENCE(C)
#define QF_REF(C, f, Acc, Target, opp, flags)
#define QF_LINK(C, f, Acc, Target, opp, flags)
#define QF_CONTAIN(C, f, Acc, Target, opp)
#define QF_CONTAIN_LIST(C, f, Acc, Target, opp, ordered)
#define QF_CONTAIN_MAP(C, f, Acc, Target, key)
#define QF_CONTAINER(C, f, Acc, Target, opp)
#define QF_OP(C, ...)
#define QF_END(C)

#elif QF_PASS == 2
#define QF_IMPL_HEAD(Name, Base)                                                                  \
  class SDLANG_API Name##Impl : public Base {                                                    \
    friend struct PackageBuilder;                                                                \
                                                                                                 \
  public:                                                                                        \
    using Handle = Name;                                                                         \
    Name##Impl() = default;                                                                      \
    ~Name##Impl() override;                                                                      \
    static ::qf::zero::meta::Class const* s_class;
#define QF_ROOT_CLASS(Name, abstract) QF_IMPL_HEAD(Name, ::qf::zero::ModelElementImpl)
// The impl of the superclass becomes the base: QF_CLASS(Message, Element, false) opens MessageImpl
// deriving from ElementImpl. A base must be complete, so a superclass has to be described before
// its subclasses.
#define QF_CLASS(Name, Super, abstract) QF_IMPL_HEAD(Name, Super##Impl)
// One static pointer per feature, shared by all instances of the class; a field called label gets
// p_label. Setters dereference it, so it must be filled in before the first write.
#define QF_PROPERTY_SLOT(f) static ::qf::zero::meta::Property const* p_##f;
// The setter hands the field to the model instead of assigning it, so the write goes through the
// model. The Mutable accessor is a template so that its body is compiled only when called:
// StringSetRef takes the address of a string set, and an ordinary member would fail to compile for
// other attribute types. The braces on the field give a number the initial value 0. A type
// containing a comma outside parentheses would be split into two macro arguments and needs an
// alias.
#define QF_ATTR(C, f, Acc, T, flags)                                                              \
  QF_PROPERTY_SLOT(f)                                                                            \
  T const& get##Acc() const noexcept { return f##_; }                                            \
  void set##Acc(T const& v) {                                                                    \
    ::qf::zero::detail::writableModel(*this).setAttribute(*this, *p_##f, f##_, v);               \
  }                                                                                              \
  bool has##Acc() const noexcept { return ::sequencediagram::lang::detail::present(f##_); }     \
  template <class S = C##Impl> ::qf::zero::StringSetRef get##Acc##Mutable() {                    \
    return ::qf::zero::StringSetRef(static_cast<S*>(this), p_##f, &f##_);                        \
  }                                                                                              \
                                                                                                 \
protected:                                                                                       \
  T f##_{};                                                                                      \
                                                                                                 \
public:
#define QF_PACKED_ATTR(C, f, Acc, T, flags, bit)                                                 \
  QF_PROPERTY_SLOT(f)                                                                            \
  boost::optional<T> get##Acc() const noexcept {                                                 \
    return has##Acc() ? boost::optional<T>(f##_) : boost::optional<T>();                         \
  }                                                                                              \
  void set##Acc(boost::optional<T> const& v) {                                                   \
    ::qf::zero::ModelImpl& model = ::qf::zero::detail::writableModel(*this);                     \
    if (has##Acc() == static_cast<bool>(v) && (!v || ::qf::zero::meta::detail::sameBits(f##_, *v)))\
      return;                                                                                    \
    auto const store = [&] {                                                                     \
      if (v)                                                                                     \
        f##_ = *v;                                                                               \
      present_ = static_cast<std::uint8_t>(v ? present_ | (1u << (bit)) : present_ & ~(1u << (bit)));\
    };                                                                                           \
    model.storeAttribute(*this, *p_##f, ::qf::zero::ValueTraits<boost::optional<T>>::to(get##Acc()), store);\
  }                                                                                              \
  bool has##Acc() const noexcept { return (present_ & (1u << (bit))) != 0; }                     \
                                                                                                 \
protected:                                                                                       \
  T f##_{};                                                                                      \
                                                                                                 \
public:
#define QF_PRESENCE(C)                                                                           \
protected:                                                                                       \
  std::uint8_t present_ = 0;                                                                     \
                                                                                                 \
public:
#define QF_REF(C, f, Acc, Target, opp, flags)                                                     \
  QF_PROPERTY_SLOT(f)                                                                            \
  Target get##Acc() const;                                                                       \
  void set##Acc(Target const& v);                                                                \
  bool has##Acc() const noexcept { return f##_ != nullptr; }                                     \
                                                                                                 \
protected:                                                                                       \
  ::qf::zero::ModelElementImpl* f##_ = nullptr;                                                  \
                                                                                                 \
public:
#define QF_LINK(C, f, Acc, Target, opp, flags)                                                    \
  QF_PROPERTY_SLOT(f)                                                                            \
  Target get##Acc() const;                                                                       \
  bool has##Acc() const noexcept { return f##_ != nullptr; }                                     \
                                                                                                 \
protected:                                                                                       \
  ::qf::zero::ModelElementImpl* f##_ = nullptr;                                                  \
                                                                                                 \
public:
#define QF_CONTAIN(C, f, Acc, Target, opp) QF_REF(C, f, Acc, Target, opp, 0)
#define QF_CONTAIN_LIST(C, f, Acc, Target, opp, ordered)                                          \
  QF_PROPERTY_SLOT(f)                                                                            \
  ::qf::zero::ElementList<Target> get##Acc##Mutable();                                           \
  ::qf::zero::ElementList<Target> get##Acc() const;                                              \
  bool has##Acc() const noexcept { return !f##_.empty(); }                                       \
                                                                                                 \
protected:                                                                                       \
  std::vector<::qf::zero::ModelElementImpl*> f##_;                                               \
                                                                                                 \
public:
#define QF_CONTAIN_MAP(C, f, Acc, Target, key)                                                    \
  QF_PROPERTY_SLOT(f)                                                                            \
  ::qf::zero::ElementMap<Target> get##Acc##Mutable();                                            \
  ::qf::zero::ElementMap<Target> get##Acc() const;                                               \
  bool has##Acc() const noexcept { return !f##_.empty(); }                                       \
                                                                                                 \
protected:                                                                                       \
  ::qf::zero::UuidElementMap f##_;                                                               \
                                                                                                 \
public:
#define QF_CONTAINER(C, f, Acc, Target, opp)                                                      \
  QF_PROPERTY_SLOT(f)                                                                            \
  Target get##Acc() const;                                                                       \
  void set##Acc(Target const& v);                                                                \
  bool has##Acc() const noexcept {                                                               \
    return ::sequencediagram::lang::detail::slotValue(*this, *p_##f) != nullptr;                 \
  }
#define QF_OP(C, ...) __VA_ARGS__;
#define QF_END(C) };

#elif QF_PASS == 3
#define QF_HANDLE(Name, Base)                                                                     \
  class SDLANG_API Name : public Base {                                                          \
  public:                                                                                        \
    using Impl = Name##Impl;                                                                     \
    Name() noexcept = default;                                                                   \
    explicit Name(Name##Impl* impl) noexcept : Base(impl) {}                                     \
    Name##Impl* get() const noexcept { return static_cast<Name##Impl*>(ModelElement::get()); }   \
    Name##Impl* operator->() const noexcept { return get(); }                                    \
    Name##Impl& operator*() const noexcept { return *get(); }                                    \
    /** A new element in `model`; a nil uuid draws a fresh one. */                               \
    static Name create(::qf::zero::Model const& model, ::qf::zero::Uuid const& uuid = {});       \
    static ::qf::zero::meta::Class const& metaClass();                                           \
  };
#define QF_ROOT_CLASS(Name, abstract) QF_HANDLE(Name, ::qf::zero::ModelElement)
#define QF_CLASS(Name, Super, abstract) QF_HANDLE(Name, Super)
#define QF_ATTR(C, f, Acc, T, flags)
#define QF_PACKED_ATTR(C, f, Acc, T, flags, bit)
#define QF_PRESENCE(C)
#define QF_REF(C, f, Acc, Target, opp, flags)
#define QF_LINK(C, f, Acc, Target, opp, flags)
#define QF_CONTAIN(C, f, Acc, Target, opp)
#define QF_CONTAIN_LIST(C, f, Acc, Target, opp, ordered)
#define QF_CONTAIN_MAP(C, f, Acc, Target, key)
#define QF_CONTAINER(C, f, Acc, Target, opp)
#define QF_OP(C, ...)
#define QF_END(C)

#elif QF_PASS == 4
#define QF_ROOT_CLASS(Name, abstract)
#define QF_CLASS(Name, Super, abstract)
#define QF_ATTR(C, f, Acc, T, flags)
#define QF_PACKED_ATTR(C, f, Acc, T, flags, bit)
#define QF_PRESENCE(C)
#define QF_GET_SLOT(C, f, Acc, Target)                                                            \
  inline Target C##Impl::get##Acc() const {                                                      \
    return ::sequencediagram::lang::detail::handle<Target>(f##_);                                \
  }
#define QF_REF(C, f, Acc, Target, opp, flags)                                                     \
  QF_GET_SLOT(C, f, Acc, Target)                                                                 \
  inline void C##Impl::set##Acc(Target const& v) {                                               \
    ::sequencediagram::lang::detail::setSlot(*this, *p_##f, v.get());                            \
  }
#define QF_LINK(C, f, Acc, Target, opp, flags) QF_GET_SLOT(C, f, Acc, Target)
#define QF_CONTAIN(C, f, Acc, Target, opp) QF_REF(C, f, Acc, Target, opp, 0)
#define QF_CONTAIN_LIST(C, f, Acc, Target, opp, ordered)                                          \
  inline ::qf::zero::ElementList<Target> C##Impl::get##Acc##Mutable() {                          \
    return ::qf::zero::ElementList<Target>(this, p_##f);                                         \
  }                                                                                              \
  inline ::qf::zero::ElementList<Target> C##Impl::get##Acc() const {                             \
    return ::qf::zero::ElementList<Target>(const_cast<C##Impl*>(this), p_##f);                   \
  }
#define QF_CONTAIN_MAP(C, f, Acc, Target, key)                                                    \
  inline ::qf::zero::ElementMap<Target> C##Impl::get##Acc##Mutable() {                           \
    return ::qf::zero::ElementMap<Target>(this, p_##f);                                          \
  }                                                                                              \
  inline ::qf::zero::ElementMap<Target> C##Impl::get##Acc() const {                              \
    return ::qf::zero::ElementMap<Target>(const_cast<C##Impl*>(this), p_##f);                    \
  }
#define QF_CONTAINER(C, f, Acc, Target, opp)                                                      \
  inline Target C##Impl::get##Acc() const {                                                      \
    return ::sequencediagram::lang::detail::handle<Target>(                                      \
        ::sequencediagram::lang::detail::slotValue(*this, *p_##f));                              \
  }                                                                                              \
  inline void C##Impl::set##Acc(Target const& v) {                                               \
    ::sequencediagram::lang::detail::setSlot(*this, *p_##f, v.get());                            \
  }
#define QF_OP(C, ...)
#define QF_END(C)

#elif QF_PASS == 5
// Defined by the package source.
#else
#error "QF_PASS must be 1 to 5"
#endif
