// Shared by the per-decoder fuzzers: the input copied into a heap block of exactly its size (so
// AddressSanitizer sees any read at or past its end) and an output block of exactly the asked
// size followed by a guard region that must come back untouched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvelle::fuzz {

inline constexpr std::size_t kGuardBytes = 64;
inline constexpr std::uint8_t kGuardByte = 0xA5;

// Reads a little-endian number of `bytes` bytes from the front of the data.
inline std::uint32_t TakeNumber(const std::uint8_t*& data, std::size_t& size, unsigned bytes) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes && size > 0; ++i, ++data, --size) {
    value |= std::uint32_t{*data} << (8 * i);
  }
  return value;
}

inline std::unique_ptr<std::uint8_t[]> ExactCopy(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return copy;
}

class GuardedBlock {
 public:
  GuardedBlock(std::size_t size, std::uint8_t fill)
      : size_(size), bytes_(new std::uint8_t[size + kGuardBytes]) {
    std::memset(bytes_.get(), fill, size);
    std::memset(bytes_.get() + size, kGuardByte, kGuardBytes);
  }
  std::uint8_t* data() { return bytes_.get(); }
  // Refills the block with bytes that differ from one another (a xorshift sequence from
  // `seed`), so a decoder that writes a byte it should leave alone is caught even when it
  // writes a byte the buffer held elsewhere; a single fill value cannot show that.
  void FillVaried(std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < size_; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bytes_[i] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  bool SameAs(const GuardedBlock& other) const {
    return size_ == other.size_ && std::memcmp(bytes_.get(), other.bytes_.get(), size_) == 0;
  }
  // The same but for the `count` bytes from `from` on, which a decoder may leave holding
  // anything (LZW: the kLzwTailBytes after the bytes decoded).
  bool SameOutside(const GuardedBlock& other, std::size_t from, std::size_t count) const {
    if (size_ != other.size_) return false;
    from = std::min(from, size_);
    const std::size_t to = from + std::min(count, size_ - from);
    return std::memcmp(bytes_.get(), other.bytes_.get(), from) == 0 &&
           std::memcmp(bytes_.get() + to, other.bytes_.get() + to, size_ - to) == 0;
  }
  void CheckGuard() const {
    for (std::size_t i = 0; i < kGuardBytes; ++i) {
      if (bytes_[size_ + i] != kGuardByte) std::abort();
    }
  }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

}  // namespace corvelle::fuzz
