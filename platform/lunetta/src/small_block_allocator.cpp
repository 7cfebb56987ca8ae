// The small-block allocator that holds the storage of UTF-16 strings, with live-block accounting.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "lunetta/lunetta.h"

namespace Lunetta::utility {

namespace {

// Each block carries its byte count in a prefix, so Dispose can check the count it is given.
// The prefix is 16 bytes to keep the caller's part as aligned as malloc's.
constexpr std::size_t kPrefix = 16;

std::atomic<std::int64_t> gLiveBlocks{0};
std::atomic<std::int64_t> gMismatchedDisposals{0};

}  // namespace

void* SmallBlockAllocator::Allocate(std::size_t byteCount) {
  if (byteCount > SIZE_MAX - kPrefix) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(kPrefix + byteCount));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &byteCount, sizeof byteCount);
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  return raw + kPrefix;
}

void SmallBlockAllocator::Dispose(void* block, std::size_t byteCount) {
  if (block == nullptr) return;
  unsigned char* raw = static_cast<unsigned char*>(block) - kPrefix;
  std::size_t allocated = 0;
  std::memcpy(&allocated, raw, sizeof allocated);
  if (allocated != byteCount) gMismatchedDisposals.fetch_add(1, std::memory_order_relaxed);
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(raw);
}

std::int64_t SmallBlockAllocator::LiveBlocks() {
  return gLiveBlocks.load(std::memory_order_relaxed);
}

std::int64_t SmallBlockAllocator::MismatchedDisposals() {
  return gMismatchedDisposals.load(std::memory_order_relaxed);
}

}  // namespace Lunetta::utility
