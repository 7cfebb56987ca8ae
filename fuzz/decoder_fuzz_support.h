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
  void CheckGuard() const {
    for (std::size_t i = 0; i < kGuardBytes; ++i) {
      if (bytes_[size_ + i] != kGuardByte) std::abort();
    }
  }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// Cuts a strip into pieces for a strip decoder, and row requests, of sizes drawn from the strip
// itself (a sequence seeded by its bytes): now one byte at a time, now a few, now hundreds, now
// the rest at once. Each piece is copied into a block of exactly its size, freed when the next
// is fed, so AddressSanitizer reports a decoder that reads past a piece or keeps one.
class PieceCutter {
 public:
  PieceCutter(const std::uint8_t* strip, std::size_t size) : strip_(strip), size_(size) {
    state_ = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) state_ = (state_ ^ strip[i]) * 16777619u;
    state_ |= 1u;
    static constexpr std::size_t kLongest[] = {1, 3, 17, 300, 5000};
    longest_ = kLongest[Next() % 5];
  }
  // Rows for the next request: 1 to 20.
  std::uint32_t Rows() { return 1 + Next() % 20; }
  // Feeds the strip's next piece; false when the last piece was fed already.
  template <typename Decoder>
  bool FeedNext(Decoder& decoder) {
    if (fedLast_) return false;
    const std::size_t count = std::min<std::size_t>(size_ - at_, 1 + Next() % longest_);
    piece_.reset(new std::uint8_t[count == 0 ? 1 : count]);
    if (count > 0) std::memcpy(piece_.get(), strip_ + at_, count);
    at_ += count;
    fedLast_ = at_ == size_;
    decoder.Feed(piece_.get(), count, fedLast_);
    return true;
  }

 private:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  const std::uint8_t* strip_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::size_t longest_ = 1;
  bool fedLast_ = false;
  std::uint32_t state_;
  std::unique_ptr<std::uint8_t[]> piece_;
};

}  // namespace corvelle::fuzz
