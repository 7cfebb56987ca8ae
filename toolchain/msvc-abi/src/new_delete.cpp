// The global allocation functions over the C runtime's heap, with the new handler
// (_callnewh) and std::bad_alloc on failure; the aligned forms over _aligned_malloc.
//
// Each function is built into an object of its own (CORVELLE_ALLOCATION_PIECE picks it; see
// cmake/MsvcAbiRuntime.cmake), as the runtime library has them, so that a program replacing
// some of them takes only the others from the library.
#include <malloc.h>
#include <stdlib.h>

#include <new>

// Implements the replaceable operator new and delete, one per object file. The throwing and
// nothrow forms of new share two helpers that retry through the new handler, one over malloc and
// one over _aligned_malloc. Each delete form calls the release function that matches its helper,
// free or _aligned_free, so the pairing of the two families must be kept when either side changes.
extern "C" int __cdecl _callnewh(size_t size);

namespace {
// The deallocation pieces use neither helper, hence maybe_unused. The unnamed namespace gives each
// object a private copy, so the pieces do not clash when linked together.
[[maybe_unused]] void* Allocate(size_t size) {
  // A request for zero bytes must still yield a distinct non-null pointer, and malloc(0) may
  // return null, which the loop would take for failure.
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = malloc(size)) return block;
    // A nonzero answer means a new handler ran and may have freed memory, so malloc is tried
    // again; zero means no handler is installed. The loop ends with a block or an exception, and a
    // handler that keeps returning without freeing anything keeps it going.
    if (_callnewh(size) == 0) throw std::bad_alloc();
  }
}
[[maybe_unused]] void* AllocateAligned(size_t size, std::align_val_t align) {
  if (size == 0) size = 1;
  for (;;) {
    // The alignment must be a power of two, as _aligned_malloc requires. The block it returns may
    // start inside a larger allocation, so free cannot release it.
    if (void* block = _aligned_malloc(size, static_cast<size_t>(align))) return block;
    if (_callnewh(size) == 0) throw std::bad_alloc();
  }
}
}  // namespace

#if CORVELLE_ALLOCATION_PIECE == 0
void* __cdecl operator new(size_t size) { return Allocate(size); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 1
void* __cdecl operator new[](size_t size) { return Allocate(size); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 2
void* __cdecl operator new(size_t size, std::nothrow_t const&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 3
void* __cdecl operator new[](size_t size, std::nothrow_t const&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 4
// A null block is allowed, as free ignores it.
void __cdecl operator delete(void* block) noexcept { free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 5
void __cdecl operator delete[](void* block) noexcept { free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 6
void __cdecl operator delete(void* block, std::nothrow_t const&) noexcept { free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 7
void __cdecl operator delete[](void* block, std::nothrow_t const&) noexcept { free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 8
// The size goes unused because the heap keeps track of each block's extent itself.
void __cdecl operator delete(void* block, size_t) noexcept { free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 9
void __cdecl operator delete[](void* block, size_t) noexcept { free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 10
void* __cdecl operator new(size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 11
void* __cdecl operator new[](size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 12
// Turns a failure of the aligned helper into null, after the new handler has had its chances.
void* __cdecl operator new(size_t size, std::align_val_t align, std::nothrow_t const&) noexcept {
  try {
    return AllocateAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 13
void* __cdecl operator new[](size_t size, std::align_val_t align, std::nothrow_t const&) noexcept {
  try {
    return AllocateAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 14
// The alignment argument only selects this overload; _aligned_free finds the start of the
// underlying allocation without it.
void __cdecl operator delete(void* block, std::align_val_t) noexcept { _aligned_free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 15
void __cdecl operator delete[](void* block, std::align_val_t) noexcept { _aligned_free(block); }
#endif
#if CORVELLE_ALLOCATION_PIECE == 16
void __cdecl operator delete(void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  _aligned_free(block);
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 17
void __cdecl operator delete[](void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  _aligned_free(block);
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 18
// Neither size nor alignment is needed to release the block, so a wrong value for either goes
// unnoticed here.
void __cdecl operator delete(void* block, size_t, std::align_val_t) noexcept {
  _aligned_free(block);
}
#endif
#if CORVELLE_ALLOCATION_PIECE == 19
void __cdecl operator delete[](void* block, size_t, std::align_val_t) noexcept {
  _aligned_free(block);
}
#endif
