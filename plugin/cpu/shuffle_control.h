// The one builder of the byte-shuffle and byte-permute controls the vector kernels load.
//
// A control is the bytes of a register: byte b says which source byte lands at b. pshufb (SSSE3,
// AVX2 and AVX-512, within each 16-byte lane) clears a byte whose control has its high bit set;
// vpermb and vpermt2b (AVX-512) read the low six or seven bits only. Every kernel's controls are
// written as a rule over the byte's index and built here at compile time, so that a control is
// one constant table whatever the register width, and the rule beside it says what it does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvelle::cpu {

// The control value that makes pshufb clear a byte.
inline constexpr int kClearByte = -1;

// The kBytes bytes of a control whose byte b is rule(b), each a source index below 128 or
// kClearByte; the table is aligned to its size (up to 64) so that a load of it never splits a
// cache line.
template <std::size_t kBytes>
struct alignas(kBytes < 64 ? kBytes : 64) Control {
  std::array<std::int8_t, kBytes> bytes;
  [[nodiscard]] constexpr const std::int8_t* data() const { return bytes.data(); }
  [[nodiscard]] constexpr std::int8_t operator[](std::size_t b) const { return bytes[b]; }
};

// Not constexpr: a call of it in a constant's build fails that build.
inline void ShuffleControlOutOfRange() {}

template <std::size_t kBytes, typename Rule>
[[nodiscard]] constexpr Control<kBytes> ShuffleControl(Rule rule) {
  Control<kBytes> control{};
  for (std::size_t b = 0; b < kBytes; ++b) {
    const int value = static_cast<int>(rule(b));
    // A rule out of range fails the build where the control is a constant.
    if (value < kClearByte || value > 127) ShuffleControlOutOfRange();
    control.bytes[b] = static_cast<std::int8_t>(value);
  }
  return control;
}

}  // namespace corvelle::cpu
