// What the predictor's vector loops share (predictor.cpp says how they work): the shuffle
// patterns and the scalar tail of a row.
//
// Internal to predictor_ssse3.cpp and predictor_avx2.cpp, in an anonymous namespace so that each
// of them has its own copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/shuffle_control.h"

namespace corvelle::codecs {
namespace {

// The bytes a vector loop left over at a row's end (fewer than a vector), the scalar way: every
// byte before `from` is final.
// The row's bytes from `from` on, read from `source` and written to `row` (the same or apart).
inline void UndoRowTail(const std::uint8_t* source, std::uint8_t* row, std::size_t from,
                        std::size_t bytes, std::size_t channels) {
  for (std::size_t i = from; i < bytes && i < channels; ++i) row[i] = source[i];
  for (std::size_t i = from < channels ? channels : from; i < bytes; ++i) {
    row[i] = static_cast<std::uint8_t>(source[i] + row[i - channels]);
  }
}

// Shuffle patterns for a stride of kC bytes and vectors of kVector bytes (16 or 32), in 16-byte
// lanes. Byte i of the next vector belongs to the channel of the vector's last c bytes at lane
// index 16 - kC + i % kC (kNext). The carry's byte at lane index j holds the same channel as
// byte j + kVector % kC would in the next vector's order, so moving the carry on takes each
// byte from there, one channel-period back where that leaves the lane (kPhase; the identity
// when kC divides the vector). Byte i of a 32-byte vector's high lane takes the low lane's sum
// from lane index 16 - kC + (i - 16) % kC (kLaneCarry; its low lane is unused).
template <unsigned kC, unsigned kVector>
struct Patterns {
  static constexpr auto kNext =
      cpu::ShuffleControl<kVector>([](std::size_t i) { return 16 - kC + i % kC; });
  static constexpr auto kPhase = cpu::ShuffleControl<kVector>([](std::size_t i) {
    const std::size_t j = i % 16 + kVector % kC;
    return j < 16 ? j : j - kC;
  });
  static constexpr auto kLaneCarry =
      cpu::ShuffleControl<kVector>([](std::size_t i) { return 16 - kC + i % 16 % kC; });
};

}  // namespace
}  // namespace corvelle::codecs
