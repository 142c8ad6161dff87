// Undefines the metamodel description macros after one generation pass.
#undef QF_ROOT_CLASS
#undef QF_CLASS
#undef QF_ATTR
#undef QF_REF
#undef QF_LINK
#undef QF_CONTAIN
#undef QF_CONTAIN_LIST
#undef QF_CONTAIN_MAP
#undef QF_CONTAINER
#undef QF_OP
#undef QF_END
#undef QF_IMPL_HEAD
#undef QF_PROPERTY_SLOT
#undef QF_HANDLE
#undef QF_GET_SLOT
#undef QF_PASS
