// Heap buffers, zero-filled or not, with a fault-injection hook for the allocation-failure tests.
#include "frame/frame_buffers.h"

#include <algorithm>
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

bool AllocationAllowed() { return !ArmedFailure(); }

Buffer AllocateZeroed(std::size_t byteCount) {
  if (ArmedFailure()) return nullptr;
  // Value-initialised: every byte zero.
  return Buffer(new (std::nothrow) std::uint8_t[byteCount == 0 ? 1 : byteCount]());
}

Buffer AllocateUninitialised(std::size_t byteCount) {
  if (ArmedFailure()) return nullptr;
  // Default-initialised: the bytes are left as the heap has them.
  Buffer buffer(new (std::nothrow) std::uint8_t[byteCount == 0 ? 1 : byteCount]);
#if defined(CORVELLE_FILL_UNINITIALISED)
  // Test builds: the bytes the import must write before it reads them get a pattern instead,
  // so that a frame byte taken from a part left unwritten differs from the expected frame. The
  // heap often gives fresh pages, which are zero, as a cleared part would be; the pattern holds
  // no zero, and its length (7) is a prime above every sample and pixel size, so neighbouring
  // samples and pixels, and rows of any width, do not all see the same values.
  if (buffer != nullptr) {
    static constexpr std::uint8_t kPattern[] = {0xA5, 0x3C, 0xE1, 0x5A, 0x96, 0x0F, 0xC3};
    for (std::size_t i = 0; i < byteCount; i += sizeof kPattern) {
      std::copy_n(kPattern, std::min(sizeof kPattern, byteCount - i), buffer.get() + i);
    }
  }
#endif
  return buffer;
}

namespace testing {
void FailNthBufferAllocation(std::int64_t n) { gFailAt.store(n > 0 ? n : 0); }
}  // namespace testing

}  // namespace corvelle::frame
