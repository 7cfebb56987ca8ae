// Typed access to the host's byte-packed parameter blocks: loads and stores at named offsets.
//
// Every host block is read and written only through these helpers, at the offset and width its
// layout gives; nothing assumes alignment or the host's struct layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace corvelle::boundary {

template <typename T>
T LoadAt(const void* block, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(block) + offset, sizeof(T));
  return value;
}

template <typename T>
void StoreAt(void* block, std::size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(static_cast<std::uint8_t*>(block) + offset, &value, sizeof(T));
}

// Pointers held in host blocks are 8 bytes wide.
template <typename T>
T* LoadPointerAt(const void* block, std::size_t offset) {
  return reinterpret_cast<T*>(LoadAt<std::uintptr_t>(block, offset));
}

inline std::uint8_t* BytesAt(void* block, std::size_t offset) {
  return static_cast<std::uint8_t*>(block) + offset;
}

}  // namespace corvelle::boundary
