// Heap buffers, zero-filled or not, with a fault-injection hook for the allocation-failure tests.
#include "frame/frame_buffers.h"

#include <atomic>
#include <new>

namespace corvelle::frame {

namespace {
std::atomic<std::int64_t> gFailAt{0};  // calls left until the armed failure; 0 = none armed

// True when this allocation is the armed failure.
bool ArmedFailure() {
  std::int64_t left = gFailAt.load(std::memory_order_relaxed);
  while (left > 0 && !gFailAt.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
  }
  return left == 1;
}
}  // namespace

Buffer AllocateZeroed(std::size_t byteCount) {
  if (ArmedFailure()) return nullptr;
  // Value-initialised: every byte zero.
  return Buffer(new (std::nothrow) std::uint8_t[byteCount == 0 ? 1 : byteCount]());
}

Buffer AllocateUninitialised(std::size_t byteCount) {
  if (ArmedFailure()) return nullptr;
  // Default-initialised: the bytes are left as the heap has them.
  return Buffer(new (std::nothrow) std::uint8_t[byteCount == 0 ? 1 : byteCount]);
}

namespace testing {
void FailNthBufferAllocation(std::int64_t n) { gFailAt.store(n > 0 ? n : 0); }
}  // namespace testing

}  // namespace corvelle::frame
