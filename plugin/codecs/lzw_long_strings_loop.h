// The LZW decoder's loop for strips of long strings: codes one by one while each string is at
// most two 64-byte chunks, the chunk stored last held in registers.
//
// Internal to the LZW decoder's files; in an anonymous namespace like lzw_codes.h. The held
// chunk is a template parameter: HeldChunk (its 64 bytes in four SSE2 registers, or eight words
// off x86-64) for the portable builds, and HeldChunkAvx512 in lzw_strip_avx512.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/byte_copy.h"
#include "codecs/lzw_codes.h"
#include "codecs/lzw_step.h"
#include "codecs/lzw_strip_kind.h"
#include "cpu/compiler.h"

#if CORVELLE_X86_64
#include <emmintrin.h>
#endif

namespace corvelle::codecs::lzw {
namespace {

// One byte set (0xFF) at kLargestChunk, zeros around it: the bytes from kOneByteMask +
// kLargestChunk - k on have that byte at index k.
constexpr std::array<std::uint8_t, 2 * kLargestChunk> MakeOneByteMask() {
  std::array<std::uint8_t, 2 * kLargestChunk> mask{};
  mask[kLargestChunk] = 0xFF;
  return mask;
}
constexpr std::array<std::uint8_t, 2 * kLargestChunk> kOneByteMask = MakeOneByteMask();

// The chunk the loop of chunks stored last, held in registers: loaded from a string, given the
// string's first byte at one index (the string being defined), stored. Members and inlined
// calls only, so that the compilers keep the pieces in registers. The byte put in is selected
// with and/or, not with xor: the other bytes may be copies of output bytes not written yet
// (past the string's end, overwritten later), and an and/or select lets memory checkers see
// that the byte put in does not depend on them.
#if CORVELLE_X86_64
// Four SSE2 registers.
struct HeldChunk {
  __m128i p0, p1, p2, p3, first;

  CORVELLE_ALWAYS_INLINE void Load(const std::uint8_t* from) {
    p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
    p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
    first = _mm_set1_epi8(static_cast<char>(from[0]));
  }
  // The first byte at `index` (below 64).
  CORVELLE_ALWAYS_INLINE void PutFirst(std::uint32_t index) {
    const std::uint8_t* mask = kOneByteMask.data() + kLargestChunk - index;
    p0 = Select(p0, mask);
    p1 = Select(p1, mask + 16);
    p2 = Select(p2, mask + 32);
    p3 = Select(p3, mask + 48);
  }
  CORVELLE_ALWAYS_INLINE void Store(std::uint8_t* to) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), p0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), p1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), p2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), p3);
  }

 private:
  CORVELLE_ALWAYS_INLINE __m128i Select(__m128i piece, const std::uint8_t* mask) const {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
    return _mm_or_si128(_mm_andnot_si128(m, piece), _mm_and_si128(m, first));
  }
};
#else
// Eight 64-bit words.
struct HeldChunk {
  std::uint64_t p[8];
  std::uint64_t first;

  CORVELLE_ALWAYS_INLINE void Load(const std::uint8_t* from) {
    std::memcpy(p, from, sizeof p);
    first = 0x0101010101010101ull * from[0];
  }
  CORVELLE_ALWAYS_INLINE void PutFirst(std::uint32_t index) {
    const std::uint8_t* mask = kOneByteMask.data() + kLargestChunk - index;
    for (int i = 0; i < 8; ++i) {
      std::uint64_t m;
      std::memcpy(&m, mask + 8 * i, sizeof m);
      p[i] = (p[i] & ~m) | (first & m);
    }
  }
  CORVELLE_ALWAYS_INLINE void Store(std::uint8_t* to) const { std::memcpy(to, p, sizeof p); }
};
#endif

// The bits of the input the loop of chunks and the careful step read codes from one by one:
// `buffered` of them real, left-aligned; the next code's position is bufferEnd - buffered.
struct BitBuffer {
  std::uint64_t bits;
  unsigned buffered;
  std::size_t bufferEnd;
};

// Runs of chunks: codes whose strings are at most a chunk, copied as one (or at most two), with
// the chunk last stored held in registers. On runs of one colour most codes name the string
// being defined, the previous string and its first byte after it: from the registers that is
// the held chunk with one byte replaced, where loading it back from the output would wait for
// the stores of the code before. No call in this loop, so nothing held is spilled. Any other
// code, and the input's last bytes, leave it, the code not taken. True when nextCode reached
// the width's limit.
template <typename Held, unsigned kWidth, bool kFull>
CORVELLE_ALWAYS_INLINE bool DecodeChunks(Codes& codes, BitBuffer& reader, std::size_t& bitPosition,
                                         const std::uint8_t* input, std::size_t loadLimit) {
  constexpr std::uint32_t kChunk = kLongChunkBytes;
  static_assert(kChunk == 64, "the held chunk is 64 bytes");
  std::uint8_t* const window = codes.window;
  const std::size_t chunkLimit = codes.chunkLimit;
  std::size_t written = codes.written;
  std::size_t nextCode = codes.nextCode;
  Entry previous = codes.previous;
  std::uint16_t* const prefixes = codes.history->prefixes;
  std::uint64_t bits = reader.bits;
  unsigned buffered = reader.buffered;
  std::size_t bufferEnd = reader.bufferEnd;
  Held chunk{};
  bool held = false;
  for (;;) {
    if (buffered < kWidth) {
      bitPosition = bufferEnd - buffered;
      if (bitPosition >= loadLimit) break;
      bits = LoadBits(input, bitPosition);
      buffered = 64 - static_cast<unsigned>(bitPosition & 7);
      bufferEnd = bitPosition + buffered;
    }
    if (written >= chunkLimit) break;
    const auto code = static_cast<std::size_t>(bits >> (64 - kWidth));
    std::uint32_t length;
    if (kFull || code < nextCode) {
      const Entry entry = codes.table.Get(code);
      length = LengthOf(entry);
      const std::uint8_t* from = StartOf(entry, window);
      if (length > kChunk) [[unlikely]] {
        // Up to two chunks: the second one first, while the first stays held.
        if (length > 2 * kChunk || written + kChunk >= chunkLimit) break;
        CopyBlock<kChunk>(window + written + kChunk, from + kChunk);
      }
      chunk.Load(from);
    } else if (code == nextCode) {
      length = LengthOf(previous) + 1;
      if (length > kChunk) break;
      if (!held) chunk.Load(StartOf(previous, window));
      chunk.PutFirst(length - 1);
    } else {
      break;
    }
    chunk.Store(window + written);
    held = true;
    bits <<= kWidth;
    buffered -= kWidth;
    if constexpr (!kFull) {
      codes.table.Set(nextCode++, Longer(previous));
      prefixes[nextCode] = static_cast<std::uint16_t>(code);  // always recorded
    }
    previous = MakeEntry(written, length);
    written += length;
    if (!kFull && nextCode == WidthLimit(kWidth)) break;
  }
  codes.written = written;
  codes.nextCode = nextCode;
  codes.previous = previous;
  reader = BitBuffer{bits, buffered, bufferEnd};
  return !kFull && nextCode == WidthLimit(kWidth);
}

}  // namespace
}  // namespace corvelle::codecs::lzw
