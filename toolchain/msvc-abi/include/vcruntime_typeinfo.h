// vcruntime's type_info, laid out as MSVC's: a vftable pointer, then the cached undecorated name
// and the decorated name the compiler's RTTI records hold; compared and named by the runtime.
#pragma once
#include <vcruntime_exception.h>

#pragma pack(push, _CRT_PACKING)
extern "C" {
// Gives typeid its result type and the casts their exceptions. The compiler emits a record for
// each type it needs, and type_info wraps that record's data, passing it to the C functions
// declared here for comparison, hashing and naming. Those functions share one root node, through
// which the runtime keeps track of the readable names it has built. The exception classes hand
// their message down to std::exception.
struct __type_info_node;
extern __type_info_node __type_info_root_node;
struct __std_type_info_data {
  char const* _UndecoratedName;
  // Only the start of the name: the compiler's record continues past this one element to the
  // terminating zero. sizeof therefore does not cover the whole object, and a copy would cut the
  // name short, hence the deleted members.
  char const _DecoratedName[1];
  __std_type_info_data() = delete;
  __std_type_info_data(__std_type_info_data const&) = delete;
  __std_type_info_data& operator=(__std_type_info_data const&) = delete;
};
_VCRTIMP int __cdecl __std_type_info_compare(__std_type_info_data const* left,
                                             __std_type_info_data const* right);
_VCRTIMP size_t __cdecl __std_type_info_hash(__std_type_info_data const* data);
_VCRTIMP char const* __cdecl __std_type_info_name(__std_type_info_data* data,
                                                  __type_info_node* root);
}

extern "C++" class type_info {
 public:
  type_info(type_info const&) = delete;
  type_info& operator=(type_info const&) = delete;
  size_t hash_code() const noexcept { return __std_type_info_hash(&_Data); }
  bool operator==(type_info const& other) const noexcept {
    // Asks the runtime instead of comparing addresses, since two modules can each hold a record
    // for the same type.
    return __std_type_info_compare(&_Data, &other._Data) == 0;
  }
  bool before(type_info const& other) const noexcept {
    return __std_type_info_compare(&_Data, &other._Data) < 0;
  }
  // The first call may build the readable name and store it in _UndecoratedName, which is why
  // _Data is mutable although this method is const.
  char const* name() const noexcept { return __std_type_info_name(&_Data, &__type_info_root_node); }
  char const* raw_name() const noexcept { return _Data._DecoratedName; }
  // Being virtual, it gives the object the vftable pointer that has to precede _Data.
  virtual ~type_info() noexcept;

 private:
  mutable __std_type_info_data _Data;
};

namespace std {
using ::type_info;

class bad_cast : public exception {
 public:
  bad_cast() noexcept : exception("bad cast", 1) {}
  // The public way to the private constructor, whose int parameter is unnamed and serves only to
  // select the overload.
  static bad_cast __construct_from_string_literal(char const* const message) noexcept {
    return bad_cast(message, 1);
  }

 private:
  bad_cast(char const* const message, int) noexcept : exception(message, 1) {}
};

class bad_typeid : public exception {
 public:
  bad_typeid() noexcept : exception("bad typeid", 1) {}
  static bad_typeid __construct_from_string_literal(char const* const message) noexcept {
    return bad_typeid(message, 1);
  }

 private:
  // Lets the derived class reach the private constructor that takes a message.
  friend class __non_rtti_object;
  bad_typeid(char const* const message, int) noexcept : exception(message, 1) {}
};

class __non_rtti_object : public bad_typeid {
 public:
  static __non_rtti_object __construct_from_string_literal(char const* const message) noexcept {
    return __non_rtti_object(message, 1);
  }

 private:
  __non_rtti_object(char const* const message, int) noexcept : bad_typeid(message, 1) {}
};
}  // namespace std
#pragma pack(pop)
