// The pool of disposed frames' pixel blocks. A video host keeps the frames of its cache and
// reuses them for the next frames of the same size instead of returning them to the system;
// so does this stand-in, on every platform. Without it the cost of a frame would depend on the
// C runtime's heap: glibc keeps a freed 33 MB block and hands it back, while Windows' heap
// (and Wine's) returns it to the system, so that each new frame pays a page fault for every
// page it touches.
//
// At most kPoolBlocks blocks and kPoolBytes bytes are kept, the most recently disposed ones; a
// block serves a request of exactly its size. Reused blocks are cleared, as new frames are. In
// AddressSanitizer builds a kept block is poisoned, so a plug-in writing into a frame it has
// disposed of is still caught.
#include "pixel_pool.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PICTURA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PICTURA_ASAN 1
#endif
#if defined(PICTURA_ASAN)
#include <sanitizer/asan_interface.h>
#define PICTURA_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define PICTURA_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define PICTURA_POISON(address, size) ((void)(address), (void)(size))
#define PICTURA_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace pictura::detail {
namespace {

constexpr std::size_t kPoolBlocks = 4;
constexpr std::size_t kPoolBytes = std::size_t{256} << 20;

struct Block {
  std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;
  std::uint64_t age = 0;  // when it was kept: larger is more recent
};

class PixelPool {
 public:
  ~PixelPool() {
    for (Block& block : blocks_) {
      PICTURA_UNPOISON(block.pixels, block.bytes);
      std::free(block.pixels);
    }
  }

  std::uint8_t* Take(std::size_t bytes) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (Block& block : blocks_) {
        if (block.pixels != nullptr && block.bytes == bytes) {
          std::uint8_t* pixels = block.pixels;
          keptBytes_ -= block.bytes;
          block = Block{};
          PICTURA_UNPOISON(pixels, bytes);
          std::memset(pixels, 0, bytes);
          return pixels;
        }
      }
    }
    return static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  }

  void Give(std::uint8_t* pixels, std::size_t bytes) {
    if (bytes > kPoolBytes) {
      std::free(pixels);
      return;
    }
    std::array<Block, kPoolBlocks> evicted{};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The most recently disposed blocks stay: the oldest make room, so a host whose frame
      // size changes reuses the new size's frames.
      std::size_t count = 0;
      for (;;) {
        Block* oldest = nullptr;
        Block* empty = nullptr;
        for (Block& block : blocks_) {
          if (block.pixels == nullptr) {
            empty = &block;
          } else if (oldest == nullptr || block.age < oldest->age) {
            oldest = &block;
          }
        }
        if (empty != nullptr && keptBytes_ + bytes <= kPoolBytes) {
          *empty = Block{pixels, bytes, ++clock_};
          keptBytes_ += bytes;
          PICTURA_POISON(pixels, bytes);
          break;
        }
        keptBytes_ -= oldest->bytes;
        evicted[count++] = *oldest;
        *oldest = Block{};
      }
    }
    for (Block& block : evicted) {
      PICTURA_UNPOISON(block.pixels, block.bytes);
      std::free(block.pixels);
    }
  }

 private:
  std::mutex mutex_;
  std::array<Block, kPoolBlocks> blocks_{};
  std::size_t keptBytes_ = 0;
  std::uint64_t clock_ = 0;
};

PixelPool& Pool() {
  static PixelPool pool;
  return pool;
}

}  // namespace

std::uint8_t* TakePixels(std::size_t bytes) { return Pool().Take(bytes > 0 ? bytes : 1); }

void GivePixels(std::uint8_t* pixels, std::size_t bytes) {
  if (pixels != nullptr) Pool().Give(pixels, bytes > 0 ? bytes : 1);
}

}  // namespace pictura::detail
