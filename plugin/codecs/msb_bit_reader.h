// Bits of a strip, most significant bit of each byte first, from a 64-bit buffer that is filled
// only from bytes below the strip's byte count.
//
// The buffer holds the next bits of the strip left-aligned; count() of them are real. A refill
// takes whole bytes, so a reader has used up the strip exactly when count() falls short and a
// refill adds nothing: it can tell "this code's last bit lies at or past the end" precisely.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "cpu/compiler.h"

namespace corvelle::codecs {

// A 64-bit number's bytes, most significant first (the identity on big-endian machines).
inline std::uint64_t BigEndian64(std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    value = CORVELLE_BYTESWAP64(value);
  }
  return value;
}

class MsbBitReader {
 public:
  MsbBitReader() = default;
  MsbBitReader(const std::uint8_t* input, std::uint32_t inputCount)
      : input_(input), inputCount_(inputCount) {}

  // Goes on in the strip's next piece, keeping the bits not yet used. The piece before must be
  // used up (every byte loaded): the bits past count() are then 0, and the new bytes go in
  // after the real ones.
  void NextPiece(const std::uint8_t* input, std::uint32_t inputCount) {
    input_ = input;
    inputCount_ = inputCount;
    position_ = 0;
  }

  // Tops the buffer up to at least 56 real bits, or to all that is left of the strip.
  void Refill() {
    if (inputCount_ - position_ >= 8) {
      // Whole bytes only. The bits of the next byte that land below the count are that byte's
      // own leading bits, in their places, and are written again unchanged when it is taken.
      const unsigned bytes = (63 - count_) >> 3;
      bits_ |= LoadBigEndian64(input_ + position_) >> count_;
      position_ += bytes;
      count_ += bytes * 8;
      return;
    }
    while (count_ <= 56 && position_ < inputCount_) {
      bits_ |= std::uint64_t{input_[position_++]} << (56 - count_);
      count_ += 8;
    }
  }

  unsigned count() const { return count_; }
  // The next `n` (1 to 32) bits as a number; those past count() read as 0 or as the strip's
  // next bits, so a caller uses only as many as count() allows.
  std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(bits_ >> (64 - n)); }
  void Skip(unsigned n) {
    bits_ <<= n;
    count_ -= n;
  }
  // Skip for a number whose low 4 bits are the count (below 16) and bits 4 and 5 are 0. The
  // buffer's shift takes the number's low 6 bits, the count itself; as shift instructions use
  // only those bits of a count anyway, nothing needs picking out before the shift, which keeps
  // it one step nearer the lookup that gave the number.
  void SkipLow4(unsigned packed) {
    bits_ <<= (packed & 63u);
    count_ -= packed & 15u;
  }
  // Moves on to the next whole byte if part of the current one was taken.
  void AlignToByte() { Skip(count_ & 7u); }

 private:
  static std::uint64_t LoadBigEndian64(const std::uint8_t* from) {
    std::uint64_t value;
    std::memcpy(&value, from, sizeof value);
    return BigEndian64(value);
  }

  const std::uint8_t* input_ = nullptr;
  std::uint32_t inputCount_ = 0;
  std::uint32_t position_ = 0;  // next byte to load
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

}  // namespace corvelle::codecs
