// The two helpers of the STL's internal header that its filesystem.cpp uses: an owning pointer
// to a block of the C runtime's heap and a typed allocation from it.
#pragma once
#include <stdlib.h>

template <class T>
class __crt_unique_heap_ptr {
 public:
  __crt_unique_heap_ptr() noexcept = default;
  __crt_unique_heap_ptr(__crt_unique_heap_ptr const&) = delete;
  __crt_unique_heap_ptr& operator=(__crt_unique_heap_ptr const&) = delete;
  ~__crt_unique_heap_ptr() { free(pointer_); }
  __crt_unique_heap_ptr& operator=(T* pointer) noexcept {
    free(pointer_);
    pointer_ = pointer;
    return *this;
  }
  T* get() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

#define _malloc_crt_t(type, count) static_cast<type*>(calloc((count), sizeof(type)))
