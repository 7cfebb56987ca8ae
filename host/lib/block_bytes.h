// Loads and stores at byte offsets of the blocks the host lays out for a plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace corvelle::host::detail {

template <typename T>
void StoreAt(std::uint8_t* block, std::size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(block + offset, &value, sizeof(T));
}

template <typename T>
T LoadAt(const std::uint8_t* block, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, block + offset, sizeof(T));
  return value;
}

// Addresses in host blocks are 8 bytes wide.
inline void StoreAddress(std::uint8_t* block, std::size_t offset, const void* address) {
  StoreAt<std::uint64_t>(block, offset, reinterpret_cast<std::uintptr_t>(address));
}

template <typename T>
T* LoadAddress(const std::uint8_t* block, std::size_t offset) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(LoadAt<std::uint64_t>(block, offset)));
}

// A pointer as the 64-bit parameter value of xImportEntry.
inline std::int64_t AsParam(const void* address) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(address));
}

}  // namespace corvelle::host::detail
