// Short copies and fills for the strip decoders, whose literals, runs and strings are mostly a
// few bytes long: fixed-size loads and stores that overlap in the middle, with neither a byte
// loop nor a library call's size dispatch, and nothing written outside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/compiler.h"

namespace corvelle::codecs {

// Copies kBytes bytes, loading all of them before storing any, so the block may overlap its own
// destination (a store just made is forwarded to a load that matches its bounds).
template <std::size_t kBytes>
CORVELLE_ALWAYS_INLINE void CopyBlock(std::uint8_t* to, const std::uint8_t* from) {
  if constexpr (kBytes <= 16) {
    std::uint8_t block[kBytes];
    std::memcpy(block, from, kBytes);
    std::memcpy(to, block, kBytes);
  } else {
    // Larger blocks as 16-byte pieces, which the compilers keep in registers where a larger
    // array would go through the stack.
    static_assert(kBytes == 32 || kBytes == 64);
    std::uint8_t a[16], b[16], c[16], d[16];
    std::memcpy(a, from, 16);
    std::memcpy(b, from + 16, 16);
    if constexpr (kBytes == 64) {
      std::memcpy(c, from + 32, 16);
      std::memcpy(d, from + 48, 16);
    }
    std::memcpy(to, a, 16);
    std::memcpy(to + 16, b, 16);
    if constexpr (kBytes == 64) {
      std::memcpy(to + 32, c, 16);
      std::memcpy(to + 48, d, 16);
    }
  }
}

// Above this many bytes CopyBytes and FillBytes call the library: its setup is then small beside
// the copy.
inline constexpr std::uint32_t kShortCopyLimit = 128;

// Copies `count` (at least 1) bytes from a span that does not overlap the destination, or lies
// wholly before it in the same buffer: up to 32 bytes as two blocks that overlap in the middle,
// up to kShortCopyLimit as 32-byte blocks the last of which ends at the span's end, memcpy beyond.
CORVELLE_ALWAYS_INLINE void CopyBytes(std::uint8_t* to, const std::uint8_t* from,
                                      std::uint32_t count) {
  if (count <= 3) {
    // 1, 2 or 3 bytes without a branch: positions 0, count / 2 and count - 1 cover them.
    to[0] = from[0];
    to[count >> 1] = from[count >> 1];
    to[count - 1] = from[count - 1];
  } else if (count <= 8) {
    CopyBlock<4>(to, from);
    CopyBlock<4>(to + count - 4, from + count - 4);
  } else if (count <= 16) {
    CopyBlock<8>(to, from);
    CopyBlock<8>(to + count - 8, from + count - 8);
  } else if (count <= 32) {
    CopyBlock<16>(to, from);
    CopyBlock<16>(to + count - 16, from + count - 16);
  } else if (count <= kShortCopyLimit) {
    for (std::uint32_t done = 0; done + 32 < count; done += 32) {
      CopyBlock<32>(to + done, from + done);
    }
    CopyBlock<32>(to + count - 32, from + count - 32);
  } else {
    std::memcpy(to, from, count);
  }
}

// Writes `value` `count` (at least 1) times: the same shapes as CopyBytes, 16-byte stores up to
// kShortCopyLimit, memset beyond.
CORVELLE_ALWAYS_INLINE void FillBytes(std::uint8_t* to, std::uint8_t value, std::uint32_t count) {
  if (count <= 3) {
    to[0] = value;
    to[count >> 1] = value;
    to[count - 1] = value;
    return;
  }
  if (count <= 8) {
    const std::uint32_t four = 0x01010101u * value;
    std::memcpy(to, &four, 4);
    std::memcpy(to + count - 4, &four, 4);
    return;
  }
  if (count > kShortCopyLimit) {
    std::memset(to, value, count);
    return;
  }
  std::uint8_t sixteen[16];
  std::memset(sixteen, value, sizeof sixteen);
  if (count <= 16) {
    std::memcpy(to, sixteen, 8);
    std::memcpy(to + count - 8, sixteen, 8);
    return;
  }
  for (std::uint32_t at = 0; at + 16 < count; at += 16) std::memcpy(to + at, sixteen, 16);
  std::memcpy(to + count - 16, sixteen, 16);
}

}  // namespace corvelle::codecs
