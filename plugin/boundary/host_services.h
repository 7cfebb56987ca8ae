// The host's services as the plug-in reaches them: memory handles and the basic suite.
//
// HostParams (byte-packed): offset 12, 8 bytes: address of the callback directory.
// Callback directory: offset 4, memory callbacks; offset 28, utility callbacks (8 bytes each).
// Memory callbacks: offset 32, allocate handle (byte count) -> handle or null;
//                   offset 56, dispose handle (handle).
// Utility callbacks: offset 56, get basic suite () -> basic suite or null.
// Basic suite: its first function acquires a suite (name, version, address of the result).
//
// A handle is the address of a slot that holds the block's address; blocks are always reached
// through the slot, since the host may move them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvelle::boundary {

using Handle = void**;
using AllocateHandleFn = Handle (*)(std::size_t byteCount);
using DisposeHandleFn = void (*)(Handle handle);
using GetBasicSuiteFn = const void* (*)();
using AcquireSuiteFn = std::int32_t (*)(const char* name, std::int32_t version, const void** suite);

inline constexpr std::size_t kHostParamsSuites = 12;
inline constexpr std::size_t kDirectoryMemory = 4;
inline constexpr std::size_t kDirectoryUtility = 28;
inline constexpr std::size_t kMemoryAllocateHandle = 32;
inline constexpr std::size_t kMemoryDisposeHandle = 56;
inline constexpr std::size_t kUtilityGetBasicSuite = 56;

// The memory callbacks, read from the host's table. Either function may be null when the host
// passed no table; callers treat that like a failed allocation.
struct MemoryCallbacks {
  AllocateHandleFn allocate = nullptr;
  DisposeHandleFn dispose = nullptr;

  [[nodiscard]] Handle Allocate(std::size_t byteCount) const;
  void Dispose(Handle handle) const;
};

// The memory callbacks table address from HostParams (null when any link is missing).
const void* MemoryCallbacksTable(const void* hostParams);
// Reads the two functions out of a memory callbacks table (null table: both null).
MemoryCallbacks ReadMemoryCallbacks(const void* memoryTable);
// The basic suite's acquire function, or null when the host offers no basic suite.
AcquireSuiteFn BasicSuiteAcquire(const void* hostParams);

// The block a handle's slot points to.
template <typename T>
T* BlockOf(Handle handle) {
  return static_cast<T*>(*handle);
}

}  // namespace corvelle::boundary
