// Which build of the LZW decoder a strip takes, from its decoded and compressed sizes: the
// chunk size it copies short strings with, or the loop for long strings.
#pragma once

#include <cstdint>

namespace corvelle::codecs::lzw {

// A strip that decodes to fewer than four bytes per input byte (fewer than about three per
// code) has mostly short strings: the decoder takes its codes in groups from one load and
// copies each as one chunk, leaving the careful per-code step to the rest. On long strings
// (graphics) most codes would leave a group at once, so those strips take every code through
// the loop of 64-byte chunks and the per-code step.
inline constexpr std::uint64_t kShortStringRatio = 4;

constexpr bool HasShortStrings(std::uint64_t expected, std::uint64_t inputCount) {
  return expected < kShortStringRatio * inputCount;
}

// Of the strips of short strings, those that decode to at least one byte per input byte (one to
// three bytes a string on photographs) copy faster as 8-byte chunks; the ones LZW made larger
// (noise, such as the low bytes of 16-bit photographs) as 16-byte ones.
constexpr std::uint32_t ShortChunkBytes(std::uint64_t expected, std::uint64_t inputCount) {
  return expected >= inputCount ? 8 : 16;
}

// On strips of long strings, the chunk size of the loop of chunks: most strings of graphics are
// at most 64 bytes long, and one chunk copy per string beats exact copies of several sizes.
inline constexpr std::uint32_t kLongChunkBytes = 64;

}  // namespace corvelle::codecs::lzw
