// vcruntime's declarations of the allocation and deallocation functions and std::nothrow.
#pragma once
#include <vcruntime.h>

extern "C++" {
namespace std {
// Declares the global operator new and delete in plain, nothrow, sized and aligned forms, and
// defines the placement forms inline. A new-expression picks an overload by its arguments and the
// type's alignment, and the delete that follows must belong to the same family, aligned or not.
// The alignment has an enum class of its own so that overload resolution cannot take it for a
// size.
enum class align_val_t : size_t {};
// The explicit constructor keeps a bare {} argument from converting to nothrow_t and so choosing a
// nothrow overload by accident.
struct nothrow_t {
  explicit nothrow_t() = default;
};
extern nothrow_t const nothrow;
}  // namespace std

// Reports failure by throwing, so the result is never null; the nothrow forms return null instead.
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size,
                                                         std::nothrow_t const&) noexcept;
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size,
                                                           std::nothrow_t const&) noexcept;
void __cdecl operator delete(void* block) noexcept;
// An ordinary delete-expression does not choose this form. The compiler calls it when a
// constructor throws inside new (std::nothrow) T.
void __cdecl operator delete(void* block, std::nothrow_t const&) noexcept;
void __cdecl operator delete[](void* block) noexcept;
void __cdecl operator delete[](void* block, std::nothrow_t const&) noexcept;
void __cdecl operator delete(void* block, size_t size) noexcept;
void __cdecl operator delete[](void* block, size_t size) noexcept;

[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size, std::align_val_t align);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size, std::align_val_t align,
                                                         std::nothrow_t const&) noexcept;
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size, std::align_val_t align);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size, std::align_val_t align,
                                                           std::nothrow_t const&) noexcept;
// For blocks from the aligned operator new only: those come from a different allocator in
// new_delete.cpp, and releasing one through the unaligned form would corrupt the heap.
void __cdecl operator delete(void* block, std::align_val_t align) noexcept;
void __cdecl operator delete(void* block, std::align_val_t align, std::nothrow_t const&) noexcept;
void __cdecl operator delete[](void* block, std::align_val_t align) noexcept;
void __cdecl operator delete[](void* block, std::align_val_t align, std::nothrow_t const&) noexcept;
void __cdecl operator delete(void* block, size_t size, std::align_val_t align) noexcept;
void __cdecl operator delete[](void* block, size_t size, std::align_val_t align) noexcept;

#ifndef __PLACEMENT_NEW_INLINE
#define __PLACEMENT_NEW_INLINE
[[nodiscard]] inline void* __cdecl operator new(size_t, void* where) noexcept { return where; }
// Called when a constructor throws during placement new. It releases nothing, because the storage
// belongs to the caller.
inline void __cdecl operator delete(void*, void*) noexcept {}
#endif
#ifndef __PLACEMENT_VEC_NEW_INLINE
#define __PLACEMENT_VEC_NEW_INLINE
[[nodiscard]] inline void* __cdecl operator new[](size_t, void* where) noexcept { return where; }
inline void __cdecl operator delete[](void*, void*) noexcept {}
#endif
}
