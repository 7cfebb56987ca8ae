// The byte controls of the conversion kernels, as rules over a control's byte index, for
// cpu::ShuffleControl to build (cpu/shuffle_control.h). Each rule is written once and serves
// every level whose kernel moves the same bytes: pshufb works within 16-byte lanes, so its
// kernels pass the index within the lane (b % 16); the AVX-512 byte permutes pass the index in
// the whole register.
#pragma once

#include <cstddef>

#include "cpu/shuffle_control.h"

namespace corvelle::frame::controls {

// RGB, 8 bits: byte 4p + c of the BGRA words from byte 3p + 2 - c of the pixels (blue first);
// the alpha byte is cleared, and the kernels or alpha in.
constexpr int Rgb8ToBgra(std::size_t b) {
  const auto p = static_cast<int>(b / 4), c = static_cast<int>(b % 4);
  return c == 3 ? cpu::kClearByte : 3 * p + 2 - c;
}

// RGBA, 8 bits: red and blue trade places, green and alpha stay.
constexpr int Rgba8ToBgra(std::size_t b) {
  const auto p = static_cast<int>(b / 4), c = static_cast<int>(b % 4);
  return 4 * p + (c == 3 ? 3 : 2 - c);
}

// The byte `byte` (0 low, 1 high) of a 16-bit sample starting at `at`, in native order.
constexpr int SampleByte(int at, int byte, bool bigEndian) {
  return at + (bigEndian ? 1 - byte : byte);
}

// RGB, 16 bits: pixel b / 8's (b, g, r, -) lanes from its 6 bytes, bytes swapped for a
// big-endian file; the alpha lane is cleared, and the kernels set it.
template <bool kBigEndian>
constexpr int Rgb16ToBgra(std::size_t b) {
  const auto p = static_cast<int>(b / 8), lane = static_cast<int>(b % 8 / 2);
  return lane == 3 ? cpu::kClearByte
                   : SampleByte(6 * p + 2 * (2 - lane), static_cast<int>(b % 2), kBigEndian);
}

// RGBA, 16 bits: pixel b / 8's (r, g, b, a) lanes to (b, g, r, a), bytes swapped for a
// big-endian file.
template <bool kBigEndian>
constexpr int Rgba16ToBgra(std::size_t b) {
  const auto p = static_cast<int>(b / 8), lane = static_cast<int>(b % 8 / 2);
  return SampleByte(8 * p + 2 * (lane == 3 ? 3 : 2 - lane), static_cast<int>(b % 2), kBigEndian);
}

// Grey, 16 bits: pixel first + b / 8's sample in its (v, v, v, -) lanes; the alpha lane is
// cleared, and the kernels set it.
template <bool kBigEndian>
constexpr int Grey16ToBgra(std::size_t b, std::size_t first) {
  const auto p = static_cast<int>(first + b / 8), lane = static_cast<int>(b % 8 / 2);
  return lane == 3 ? cpu::kClearByte : SampleByte(2 * p, static_cast<int>(b % 2), kBigEndian);
}

// Palette runs: each byte's own group's first index, for groups of `group` indices.
constexpr int GroupHead(std::size_t b, std::size_t group) {
  return static_cast<int>(b / group * group);
}

}  // namespace corvelle::frame::controls
