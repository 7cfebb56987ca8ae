// How the LZW decoder builds its loops for a strip: the size of the chunks it copies short
// strings with, whether it takes codes in groups, and whether it asks for the input ahead.
#pragma once

#include <cstdint>

namespace corvelle::codecs {

// A strip that decodes to at least one and fewer than four bytes per input byte has short
// strings (one to three bytes on photographs), which copy faster as 8-byte chunks; longer
// strings (graphics, palette images) copy faster as 16-byte ones, and so do the strips LZW made
// larger (noise, such as the low bytes of 16-bit photographs).
inline constexpr std::uint64_t kLzwShortStringRatio = 4;

constexpr std::uint32_t LzwChunkBytes(std::uint32_t expected, std::uint32_t inputCount) {
  return expected >= inputCount && expected < kLzwShortStringRatio * std::uint64_t{inputCount} ? 8
                                                                                               : 16;
}

// A strip that decodes to fewer than four bytes per input byte (fewer than about three per
// code) has mostly short strings: the decoder takes its codes in groups from one load and
// copies each as one chunk, leaving the careful per-code step to the rest. On long strings
// (graphics) most codes would leave a group at once, so those strips take every code through
// the loop of chunks and the per-code step.
constexpr bool LzwShortStrings(std::uint32_t expected, std::uint32_t inputCount) {
  return expected < kLzwShortStringRatio * std::uint64_t{inputCount};
}

// On strips of long strings, the chunk size of the loop of chunks: most strings of graphics are
// at most 64 bytes long, and one chunk copy per string beats exact copies of several sizes.
inline constexpr std::uint32_t kLzwLongChunkBytes = 64;

// A one-strip image's input is tens of megabytes, read in one read before decoding starts, so
// the decoder finds most of it in memory rather than in the cache. The strips of short strings
// that LZW made larger than their output (16-byte chunks: noise, such as the low bytes of 16-bit
// photographs) take their input fastest, and the hardware's prefetch alone leaves them waiting
// for lines: with more input than this, their groups ask for it ahead. Strips of 8-byte chunks
// spend more work on each input byte, so the hardware's prefetch keeps up; smaller strips were
// read just before they are decoded and lie in the cache. Those take builds of the loops that
// ask for nothing, as even a test per group costs more than the prefetch gains there.
inline constexpr std::uint32_t kLzwPrefetchedInput = 4u << 20;

constexpr bool LzwPrefetchesInput(std::uint32_t inputCount) {
  return inputCount > kLzwPrefetchedInput;
}

}  // namespace corvelle::codecs
