// The foundation library's counting allocator and the UTF-16 to UTF-8 conversion.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kavo/kavo.h"

namespace Kavo {

namespace {

// Each block carries its byte count in a 16-byte prefix, so Dispose can check the count it is
// given while the caller's part stays as aligned as malloc's.
constexpr std::size_t kPrefix = 16;

// Relaxed order is enough for both counters: each is a plain tally, and no other memory is
// published through them.
std::atomic<std::int64_t> gLiveBlocks{0};
std::atomic<std::int64_t> gMismatchedDisposals{0};

// Takes a code point up to 0x10FFFF and does not look for surrogates, which MakeStdString replaces
// beforehand. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

void* Allocator::Allocate(std::size_t byteCount) {
  // Without this test the sum below could wrap: SIZE_MAX - 15 plus 16 is 0, and the count would
  // then be written into a block too small for it.
  if (byteCount > SIZE_MAX - kPrefix) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(kPrefix + byteCount));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &byteCount, sizeof byteCount);
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  // The caller's pointer lies 16 bytes into the malloc block, so it has to come back through
  // Dispose and never go to free directly.
  return raw + kPrefix;
}

void Allocator::Dispose(void* block, std::size_t byteCount) {
  if (block == nullptr) return;
  unsigned char* raw = static_cast<unsigned char*>(block) - kPrefix;
  std::size_t allocated = 0;
  std::memcpy(&allocated, raw, sizeof allocated);
  // A wrong count is only tallied. The block is still freed, since free needs no size.
  if (allocated != byteCount) gMismatchedDisposals.fetch_add(1, std::memory_order_relaxed);
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(raw);
}

std::int64_t Allocator::LiveBlocks() { return gLiveBlocks.load(std::memory_order_relaxed); }

std::int64_t Allocator::MismatchedDisposals() {
  return gMismatchedDisposals.load(std::memory_order_relaxed);
}

std::string MakeStdString(const Lunetta::UTF16String& text) {
  std::string out;
  const char16_t* units = text.c_str();
  const std::size_t length = text.size();
  // A lower bound, as each unit yields at least one byte on average only for ASCII text; longer
  // output makes the string grow.
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
      // the extra increment skips the low half just used.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);  // an unpaired surrogate
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace Kavo
