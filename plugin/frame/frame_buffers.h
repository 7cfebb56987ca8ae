// Zero-filled temporary buffers of the frame import, from the ordinary heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvelle::frame {

using Buffer = std::unique_ptr<std::uint8_t[]>;

// A buffer of `byteCount` zero bytes (at least one byte is allocated, so an empty request still
// gives a buffer), or null when the heap has no room. Every buffer starts cleared so that no
// uninitialised memory can reach a host frame, whatever the decoders leave unwritten.
[[nodiscard]] Buffer AllocateZeroed(std::size_t byteCount);

namespace testing {
// Fault injection: the Nth AllocateZeroed call from now on (1 = the next one) returns null;
// 0 = never. Each armed failure happens once.
void FailNthBufferAllocation(std::int64_t n);
}  // namespace testing

}  // namespace corvelle::frame
