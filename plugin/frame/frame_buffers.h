// Temporary buffers of the frame import, from the ordinary heap: zero-filled, or left as the heap
// gives them for buffers whose every byte is written before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace corvelle::frame {

using Buffer = std::unique_ptr<std::uint8_t[]>;

// A buffer of `byteCount` zero bytes (at least one byte is allocated, so an empty request still
// gives a buffer), or null when the heap has no room. Every buffer starts cleared so that no
// uninitialised memory can reach a host frame, whatever the decoders leave unwritten.
[[nodiscard]] Buffer AllocateZeroed(std::size_t byteCount);

// A buffer of `byteCount` bytes whose contents are undefined (at least one byte), or null when the
// heap has no room. For buffers that a read or a decoder fills and whose every byte the import
// writes before it converts it (the part a read or a decoder left unwritten is cleared then), so
// no byte is paid for twice: a one-strip image's decode buffer holds the whole image.
[[nodiscard]] Buffer AllocateUninitialised(std::size_t byteCount);

// Whether the next allocation may go ahead: false once, for the failure FailNthBufferAllocation
// armed. AllocateZeroed, AllocateUninitialised and AllocateObject ask it.
[[nodiscard]] bool AllocationAllowed();

// A value-initialised object of type T from the heap, or null when the heap has no room: for
// objects too large for the stack.
template <typename T>
[[nodiscard]] std::unique_ptr<T> AllocateObject() {
  if (!AllocationAllowed()) return nullptr;
  return std::unique_ptr<T>(new (std::nothrow) T());
}

namespace testing {
// Fault injection: the Nth AllocateZeroed, AllocateUninitialised or AllocateObject call from now
// on (1 = the next one) returns null; 0 = never. Each armed failure happens once.
void FailNthBufferAllocation(std::int64_t n);
}  // namespace testing

}  // namespace corvelle::frame
