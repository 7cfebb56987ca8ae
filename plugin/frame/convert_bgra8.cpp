// Decoded TIFF rows to 8-bit BGRA: one simple loop per sample layout, so the compiler can
// vectorise each, and the case chosen once per band rather than per pixel.
#include "frame/convert_bgra8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "frame/convert_bgra16.h"
#include "frame/simd_avx512.h"
#include "frame/simd_dispatch.h"

#if CORVELLE_SIMD_CLONES
#include <immintrin.h>
#endif

namespace corvelle::frame {

namespace {

// A BGRA pixel as the four bytes it occupies in memory, read and written as one 32-bit word.
// The arithmetic kernels below build that word with shifts, which puts blue in the lowest byte
// only on little-endian machines (every target the host runs on).
static_assert(std::endian::native == std::endian::little);
using Pixel = std::uint32_t;
constexpr Pixel kOpaque = 0xFF000000u;

Pixel MakePixel(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
  const std::uint8_t bytes[4] = {blue, green, red, alpha};
  Pixel pixel;
  std::memcpy(&pixel, bytes, sizeof pixel);
  return pixel;
}

// Unaligned word access through memcpy: the band frame's and buffers' alignment is not ours to
// assume, and compilers turn these into plain (vector) loads and stores.
CORVELLE_ALWAYS_INLINE Pixel LoadPixel(const std::uint8_t* source) {
  Pixel pixel;
  std::memcpy(&pixel, source, sizeof pixel);
  return pixel;
}

CORVELLE_ALWAYS_INLINE void StorePixel(std::uint8_t* destination, std::size_t index, Pixel pixel) {
  std::memcpy(destination + 4 * index, &pixel, sizeof pixel);
}

CORVELLE_ALWAYS_INLINE void RowRgb8(const std::uint8_t* __restrict source,
                                    std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel(destination, i,
               Pixel{source[3 * i + 2]} | Pixel{source[3 * i + 1]} << 8 |
                   Pixel{source[3 * i]} << 16 | kOpaque);
  }
}

// (r, g, b, a) to (b, g, r, a): swap the first and third byte of each word.
CORVELLE_ALWAYS_INLINE void RowRgba8(const std::uint8_t* __restrict source,
                                     std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const Pixel v = LoadPixel(source + 4 * i);
    StorePixel(destination, i, (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
  }
}

CORVELLE_ALWAYS_INLINE void RowGrey8(const std::uint8_t* __restrict source,
                                     std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const Pixel v = source[i];
    StorePixel(destination, i, v | v << 8 | v << 16 | kOpaque);
  }
}

// Photometric 0 (white is zero): the value is complemented.
CORVELLE_ALWAYS_INLINE void RowGreyInverted8(const std::uint8_t* __restrict source,
                                             std::uint8_t* __restrict destination,
                                             std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const Pixel v = 255u - source[i];
    StorePixel(destination, i, v | v << 8 | v << 16 | kOpaque);
  }
}

// One byte per pixel through a 256-entry table (8-bit palette).
CORVELLE_ALWAYS_INLINE void RowTable8(const std::uint8_t* __restrict source,
                                      std::uint8_t* __restrict destination, std::size_t pixels,
                                      const Pixel* __restrict table) {
  for (std::size_t i = 0; i < pixels; ++i) StorePixel(destination, i, table[source[i]]);
}

// Two pixels per byte, high nibble first, through a table of the two pixels of every byte value
// (one 8-byte copy a byte instead of two nibble lookups). In a row of odd width the low nibble of
// the last byte is not used; that pixel comes from the 16-entry table.
CORVELLE_ALWAYS_INLINE void RowTable4(const std::uint8_t* __restrict source,
                                      std::uint8_t* __restrict destination, std::size_t pixels,
                                      const Pixel* __restrict table,
                                      const std::uint64_t* __restrict pairs) {
  const std::size_t whole = pixels / 2;
  for (std::size_t j = 0; j < whole; ++j) std::memcpy(destination + 8 * j, pairs + source[j], 8);
  if (pixels % 2 != 0) StorePixel(destination, pixels - 1, table[source[whole] >> 4]);
}

// Eight pixels per byte, most significant bit first. Whole bytes go through a table of the eight
// pixels of every byte value (one 32-byte copy a byte instead of eight bit extractions, which
// neither SSE2 nor AVX2 can vectorise well); the bits of a last partial byte go through the
// 2-entry table.
CORVELLE_ALWAYS_INLINE void RowTable1(const std::uint8_t* __restrict source,
                                      std::uint8_t* __restrict destination, std::size_t pixels,
                                      const Pixel* __restrict table,
                                      const Pixel* __restrict octets) {
  const std::size_t whole = pixels / 8;
  for (std::size_t j = 0; j < whole; ++j) {
    std::memcpy(destination + 32 * j, octets + 8 * std::size_t{source[j]}, 32);
  }
  for (std::size_t i = whole * 8; i < pixels; ++i) {
    const unsigned bit = (source[i / 8] >> (7 - i % 8)) & 1u;
    StorePixel(destination, i, table[bit]);
  }
}

// RGB with one bit per sample: pixel i's samples are bits 3i, 3i + 1, 3i + 2 of the row, most
// significant bit first, so pixels straddle byte boundaries. Each bit becomes 0 or 255. Every
// three bytes hold eight whole pixels, taken two at a time (six bits) through a 64-entry table of
// pixel pairs; the pixels after the last whole three bytes bit by bit.
CORVELLE_ALWAYS_INLINE void RowRgb1(const std::uint8_t* __restrict source,
                                    std::uint8_t* __restrict destination, std::size_t pixels,
                                    const std::uint64_t* __restrict pairs) {
  const std::size_t groups = pixels / 8;
  for (std::size_t j = 0; j < groups; ++j) {
    const std::uint8_t* from = source + 3 * j;
    const std::uint32_t bits =
        std::uint32_t{from[0]} << 16 | std::uint32_t{from[1]} << 8 | std::uint32_t{from[2]};
    for (std::size_t k = 0; k < 4; ++k) {
      std::memcpy(destination + 32 * j + 8 * k, pairs + ((bits >> (18 - 6 * k)) & 63u), 8);
    }
  }
  for (std::size_t i = groups * 8; i < pixels; ++i) {
    std::uint8_t channel[3];
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t bit = 3 * i + c;
      channel[c] = static_cast<std::uint8_t>(0u - ((source[bit / 8] >> (7 - bit % 8)) & 1u));
    }
    destination[4 * i + 0] = channel[2];
    destination[4 * i + 1] = channel[1];
    destination[4 * i + 2] = channel[0];
    destination[4 * i + 3] = 255;
  }
}

#if CORVELLE_SIMD_CLONES
// RGB to BGRA by byte shuffle: the compiled loop of three-byte pixels stays far from memory
// speed even with AVX2 (0.20 ns a pixel against 0.06 for this kernel). Four pixels (12 bytes)
// of a 16-byte load become four words; alpha is or-ed in. The kernel ends with the plain loop
// and never loads past the row's last byte.
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i RgbMask128() {
  return _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
}

CORVELLE_TARGET_SSSE3 void RowRgb8Ssse3(const std::uint8_t* __restrict source,
                                        std::uint8_t* __restrict destination, std::size_t pixels) {
  const __m128i mask = RgbMask128();
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
  std::size_t i = 0;
  // Sixteen pixels a step; the last load starts at 3i + 36 and ends at byte 3i + 52.
  for (; i + 18 <= pixels; i += 16) {
    const std::uint8_t* from = source + 3 * i;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i + 16 * k),
                       _mm_or_si128(_mm_shuffle_epi8(v, mask), alpha));
    }
  }
  RowRgb8(source + 3 * i, destination + 4 * i, pixels - i);
}

// 8-bit palette rows of graphics hold long runs of one index (flat panels, paper, gutters):
// where a whole group of indices is one value, its pixel is read from the table once and stored
// from a register, with no lookup a pixel. Groups of mixed indices take the lookups.
//
// SSSE3: 16 indices a step. A step of one index stores its pixel four times; otherwise each
// half of eight equal indices stores it twice, and any other half takes eight lookups.
CORVELLE_TARGET_SSSE3 void RowTable8Ssse3(const std::uint8_t* __restrict source,
                                          std::uint8_t* __restrict destination, std::size_t pixels,
                                          const Pixel* __restrict table) {
  // Each byte's own half's first index: byte 0 for bytes 0 to 7, byte 8 for bytes 8 to 15.
  const __m128i heads = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const unsigned same =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_shuffle_epi8(v, heads))));
    auto* to = reinterpret_cast<__m128i*>(destination + 4 * i);
    if (same == 0xFFFFu && source[i] == source[i + 8]) {
      const __m128i pixel = _mm_set1_epi32(static_cast<int>(table[source[i]]));
      for (std::size_t k = 0; k < 4; ++k) _mm_storeu_si128(to + k, pixel);
      continue;
    }
    for (std::size_t half = 0; half < 2; ++half) {
      const std::size_t first = i + 8 * half;
      if (((same >> (8 * half)) & 0xFFu) == 0xFFu) {
        const __m128i pixel = _mm_set1_epi32(static_cast<int>(table[source[first]]));
        _mm_storeu_si128(to + 2 * half, pixel);
        _mm_storeu_si128(to + 2 * half + 1, pixel);
      } else {
        for (std::size_t k = 0; k < 8; ++k) {
          StorePixel(destination, first + k, table[source[first + k]]);
        }
      }
    }
  }
  RowTable8(source + i, destination + 4 * i, pixels - i, table);
}

#endif  // CORVELLE_SIMD_CLONES

#if CORVELLE_AVX2_KERNELS
// AVX2: 32 indices a step. A step of one index stores its pixel four times; otherwise each
// quarter of eight equal indices stores it once, and any other quarter takes eight lookups
// (a gather ran no faster on the benchmark's graphics, and is slow on some processors).
CORVELLE_TARGET_AVX2 void RowTable8Avx2(const std::uint8_t* __restrict source,
                                        std::uint8_t* __restrict destination, std::size_t pixels,
                                        const Pixel* __restrict table) {
  // Each byte's own quarter's first index (the shuffle stays inside each 16-byte lane).
  const __m256i heads = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0,
                                         0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
  std::size_t i = 0;
  for (; i + 32 <= pixels; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i all = _mm256_broadcastb_epi8(_mm256_castsi256_si128(v));
    auto* to = reinterpret_cast<__m256i*>(destination + 4 * i);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, all)) == -1) {
      const __m256i pixel = _mm256_set1_epi32(static_cast<int>(table[source[i]]));
      for (std::size_t k = 0; k < 4; ++k) _mm256_storeu_si256(to + k, pixel);
      continue;
    }
    const auto same = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(v, heads))));
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t first = i + 8 * k;
      if (((same >> (8 * k)) & 0xFFu) == 0xFFu) {
        _mm256_storeu_si256(to + k, _mm256_set1_epi32(static_cast<int>(table[source[first]])));
      } else {
        for (std::size_t j = 0; j < 8; ++j) {
          StorePixel(destination, first + j, table[source[first + j]]);
        }
      }
    }
  }
  RowTable8(source + i, destination + 4 * i, pixels - i, table);
}

// 1 bit a pixel by the eight-pixel table, one 32-byte load and store a source byte: the
// compiled loop copies each 32-byte entry as two 16-byte halves, and at one source byte per
// eight pixels the stores are the limit.
CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE void CopyOctet(const std::uint8_t* __restrict source,
                                                           std::uint8_t* __restrict destination,
                                                           const Pixel* __restrict octets,
                                                           std::size_t j) {
  const __m256i eight =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(octets + 8 * std::size_t{source[j]}));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 32 * j), eight);
}

CORVELLE_TARGET_AVX2 void RowTable1Avx2(const std::uint8_t* __restrict source,
                                        std::uint8_t* __restrict destination, std::size_t pixels,
                                        const Pixel* __restrict table,
                                        const Pixel* __restrict octets) {
  const std::size_t whole = pixels / 8;

  // Eight bytes a step where they are all 0 or all 0xFF (the plain paper and the solid ink of
  // a bilevel page): eight stores of one table entry held in a register, no lookups.
  const __m256i none = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(octets));
  const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(octets + 8 * 255));
  std::size_t j = 0;
  for (; j + 8 <= whole; j += 8) {
    std::uint64_t word;
    std::memcpy(&word, source + j, sizeof word);
    if (word == 0 || word == ~std::uint64_t{0}) {
      const __m256i same = word == 0 ? none : all;
      auto* to = reinterpret_cast<__m256i*>(destination + 32 * j);
      for (std::size_t k = 0; k < 8; ++k) _mm256_storeu_si256(to + k, same);
      continue;
    }
    for (std::size_t k = 0; k < 8; ++k) CopyOctet(source, destination, octets, j + k);
  }
  // Four bytes a step, so that the loop's own counting does not outweigh the copies.
  for (; j + 4 <= whole; j += 4) {
    CopyOctet(source, destination, octets, j);
    CopyOctet(source, destination, octets, j + 1);
    CopyOctet(source, destination, octets, j + 2);
    CopyOctet(source, destination, octets, j + 3);
  }
  for (; j < whole; ++j) CopyOctet(source, destination, octets, j);
  RowTable1(source + whole, destination + 32 * whole, pixels - whole * 8, table, octets);
}
#endif

#if CORVELLE_AVX512_KERNELS
// RGB to BGRA by one byte permute across a whole 64-byte register (vpermb): the 48 bytes of
// sixteen pixels become sixteen words and alpha is or-ed in; the SSSE3 kernel needs four loads,
// shuffles and stores for the same pixels. The row's last pixels take a masked step instead of
// the plain loop, so no load reaches past the row's last byte.
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbPixels512(const std::uint8_t* from,
                                                                   std::uint64_t mask) {
  // Byte 4p + c of the result is byte 3p + 2 - c of the pixels (blue first); the alpha byte's
  // index is any, as the or replaces it.
  alignas(64) static constexpr std::uint8_t kIndex[64] = {
      2,  1,  0,  0,  5,  4,  3,  0,  8,  7,  6,  0,  11, 10, 9,  0,  14, 13, 12, 0,  17, 16,
      15, 0,  20, 19, 18, 0,  23, 22, 21, 0,  26, 25, 24, 0,  29, 28, 27, 0,  32, 31, 30, 0,
      35, 34, 33, 0,  38, 37, 36, 0,  41, 40, 39, 0,  44, 43, 42, 0,  47, 46, 45, 0};
  const __m512i index = _mm512_load_si512(kIndex);
  const __m512i v = _mm512_maskz_loadu_epi8(mask, from);
  return _mm512_or_si512(PermuteBytes(index, v), _mm512_set1_epi32(static_cast<int>(kOpaque)));
}

// RGBA to BGRA: the in-lane byte shuffle swaps red and blue of sixteen pixels a register; the
// row's last pixels take a masked step.
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbaPixels512(const std::uint8_t* from,
                                                                    std::uint64_t mask) {
  // Within each 16-byte lane, byte 4p + c from 4p + 2 - c for c = 0, 2 (red and blue trade
  // places); green and alpha stay.
  alignas(64) static constexpr auto kSwap = [] {
    std::array<std::uint8_t, 64> swap{};
    for (std::size_t b = 0; b < 64; ++b) {
      swap[b] = static_cast<std::uint8_t>(b % 2 == 0 ? (b % 16) ^ 2 : b % 16);
    }
    return swap;
  }();
  const __m512i swap = _mm512_load_si512(kSwap.data());
  return _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(mask, from), swap);
}

// Grey: one 64-byte load holds 64 pixels; four byte permutes spread each sixteen of them over
// blue, green and red of their words, and alpha is or-ed in. White is zero complements the
// samples first. The row's last pixels take a masked load and masked stores.
template <bool kInverted>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i GreySamples512(const std::uint8_t* from,
                                                                     std::uint64_t mask) {
  const __m512i v = _mm512_maskz_loadu_epi8(mask, from);
  return kInverted ? _mm512_xor_si512(v, _mm512_set1_epi8(-1)) : v;
}

// Quarter k of 64 samples as sixteen BGRA words: byte 4p + c is sample 16k + p (the alpha
// byte's too, before the or).
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i GreyQuarter512(__m512i v, std::size_t k) {
  alignas(64) static constexpr auto kSpread = [] {
    std::array<std::array<std::uint8_t, 64>, 4> spread{};
    for (std::size_t q = 0; q < 4; ++q) {
      for (std::size_t b = 0; b < 64; ++b) spread[q][b] = static_cast<std::uint8_t>(16 * q + b / 4);
    }
    return spread;
  }();
  return _mm512_or_si512(PermuteBytes(_mm512_load_si512(kSpread[k].data()), v),
                         _mm512_set1_epi32(static_cast<int>(kOpaque)));
}

template <bool kInverted>
CORVELLE_TARGET_AVX512 void RowGrey8Avx512(const std::uint8_t* __restrict source,
                                           std::uint8_t* __restrict destination,
                                           std::size_t pixels) {
  std::size_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    const __m512i v = GreySamples512<kInverted>(source + i, FirstBytes(64));
    for (std::size_t k = 0; k < 4; ++k) {
      _mm512_storeu_si512(destination + 4 * i + 64 * k, GreyQuarter512(v, k));
    }
  }
  if (i < pixels) {
    const std::size_t rest = pixels - i;
    const __m512i v = GreySamples512<kInverted>(source + i, FirstBytes(rest));
    for (std::size_t k = 0; 16 * k < rest; ++k) {
      _mm512_mask_storeu_epi8(destination + 4 * i + 64 * k, FirstBytes(4 * (rest - 16 * k)),
                              GreyQuarter512(v, k));
    }
  }
}

// AVX-512: 64 indices a step. Besides long runs of one index, graphics hold many steps of just
// two (text on paper, the edge between two flat panels): a step of at most two indices looks up
// its one or two pixels and stores four blends of them chosen by the byte compare's mask, with
// no lookup a pixel. Otherwise each quarter of sixteen equal indices stores its pixel once and any
// other quarter takes sixteen lookups (a gather ran no faster than those on the benchmark's
// graphics).
CORVELLE_TARGET_AVX512 void RowTable8Avx512(const std::uint8_t* __restrict source,
                                            std::uint8_t* __restrict destination,
                                            std::size_t pixels, const Pixel* __restrict table) {
  // Each byte's own quarter's first index.
  alignas(64) static constexpr auto kHeads = [] {
    std::array<std::uint8_t, 64> heads{};
    for (std::size_t b = 0; b < 64; ++b) heads[b] = static_cast<std::uint8_t>(b / 16 * 16);
    return heads;
  }();
  const __m512i heads = _mm512_load_si512(kHeads.data());
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  std::size_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    const __m512i v = _mm512_loadu_si512(source + i);
    std::uint8_t* to = destination + 4 * i;
    // a: the step's first index; b: its first other index, or a again.
    const std::uint8_t a = source[i];
    const std::uint64_t isA = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(a)));
    const std::uint8_t b = isA == kAll ? a : source[i + std::countr_zero(~isA)];
    const std::uint64_t isB = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(b)));
    if ((isA | isB) == kAll) {
      const __m512i pixelA = _mm512_set1_epi32(static_cast<int>(table[a]));
      const __m512i pixelB = _mm512_set1_epi32(static_cast<int>(table[b]));
      for (std::size_t k = 0; k < 4; ++k) {
        // One mask bit a pixel: bit j of quarter k is index 16k + j.
        const auto lanes = static_cast<__mmask16>(isA >> (16 * k));
        _mm512_storeu_si512(to + 64 * k, _mm512_mask_blend_epi32(lanes, pixelB, pixelA));
      }
      continue;
    }
    const std::uint64_t same = _mm512_cmpeq_epi8_mask(v, PermuteBytes(heads, v));
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t first = i + 16 * k;
      if (((same >> (16 * k)) & 0xFFFFu) == 0xFFFFu) {
        _mm512_storeu_si512(to + 64 * k, _mm512_set1_epi32(static_cast<int>(table[source[first]])));
      } else {
        for (std::size_t j = 0; j < 16; ++j)
          StorePixel(destination, first + j, table[source[first + j]]);
      }
    }
  }
  RowTable8(source + i, destination + 4 * i, pixels - i, table);
}
#endif  // CORVELLE_AVX512_KERNELS

using RowKernel = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

enum class Case { kNone, kRgb8, kRgba8, kGrey8, kGreyInverted8, kTable8, kTable4, kTable1, kRgb1 };

struct Plan {
  Case kind = Case::kNone;
  std::uint64_t sourcePixels = 0;  // pixels one source row of rowBytes bytes holds
  std::uint32_t bitsPerPixel = 0;  // samples x bits: where pixel i starts in a row
  std::array<Pixel, 256> table{};  // for the table cases
  const Pixel* octets = nullptr;   // 1 bit: the eight pixels of each byte value, 256 x 8
  // 4 bits: the two pixels of each byte value; RGB at 1 bit: of each 6-bit value (64 used).
  const std::uint64_t* pairs = nullptr;
  RowKernel kernel = nullptr;  // a hand-written kernel for this case and processor, if any
  // 8-bit palette: a hand-written kernel for this processor, if any.
  void (*table8Kernel)(const std::uint8_t*, std::uint8_t*, std::size_t, const Pixel*) = nullptr;
  // 1 bit: a hand-written kernel for this processor, if any.
  void (*table1Kernel)(const std::uint8_t*, std::uint8_t*, std::size_t, const Pixel*,
                       const Pixel*) = nullptr;
};

Plan MakePlan(const tiff::TiffImageRecord& record) {
  Plan plan;
  const std::uint64_t rowBytes = record.rowBytes;
  const std::uint16_t samples = record.samplesPerPixel;
  const std::uint16_t bits = record.bitsPerSample;
  const std::uint16_t photometric = record.photometric;
  const std::uint8_t* red = record.palette;
  const std::uint8_t* green = record.palette + 256;
  const std::uint8_t* blue = record.palette + 512;
  const Pixel white = MakePixel(255, 255, 255, 255);
  const Pixel black = MakePixel(0, 0, 0, 255);

  if (samples == 3 && bits == 8) {
    plan.kind = Case::kRgb8;
    plan.sourcePixels = rowBytes / 3;
  } else if (samples == 4 && bits == 8) {
    plan.kind = Case::kRgba8;
    plan.sourcePixels = rowBytes / 4;
  } else if (samples == 3 && bits == 1) {
    plan.kind = Case::kRgb1;
    plan.sourcePixels = rowBytes * 8 / 3;
  } else if (samples == 4 && bits == 1) {
    // RGBA with one bit per sample: a pixel is one nibble, high nibble first, its bits red,
    // green, blue and alpha from the most significant down; each bit becomes 0 or 255.
    plan.kind = Case::kTable4;
    plan.sourcePixels = rowBytes * 2;
    for (std::size_t i = 0; i < 16; ++i) {
      const auto level = [i](unsigned bit) {
        return static_cast<std::uint8_t>(0u - ((i >> bit) & 1u));
      };
      plan.table[i] = MakePixel(level(1), level(2), level(3), level(0));
    }
  } else if (samples == 1 && bits == 8 && photometric == 3) {
    plan.kind = Case::kTable8;
    plan.sourcePixels = rowBytes;
    // Built for every band: plain word arithmetic, which compiles to a few vector steps.
    for (std::size_t i = 0; i < 256; ++i) {
      plan.table[i] = Pixel{blue[i]} | Pixel{green[i]} << 8 | Pixel{red[i]} << 16 | kOpaque;
    }
  } else if (samples == 1 && bits == 8 && photometric == 0) {
    plan.kind = Case::kGreyInverted8;
    plan.sourcePixels = rowBytes;
  } else if (samples == 1 && bits == 8 && (photometric == 1 || photometric == 2)) {
    plan.kind = Case::kGrey8;
    plan.sourcePixels = rowBytes;
  } else if (samples == 1 && bits == 4 && photometric <= 3) {
    plan.kind = Case::kTable4;
    plan.sourcePixels = rowBytes * 2;
    for (std::size_t i = 0; i < 16; ++i) {
      if (photometric == 3) {
        plan.table[i] = MakePixel(blue[i], green[i], red[i], 255);
      } else {
        // 4-bit grey spreads evenly over 0..255: v * 17 maps 15 to 255.
        const auto v = static_cast<std::uint8_t>(photometric == 0 ? 255 - i * 17 : i * 17);
        plan.table[i] = MakePixel(v, v, v, 255);
      }
    }
  } else if (samples == 1 && bits == 1 && photometric <= 3) {
    plan.kind = Case::kTable1;
    plan.sourcePixels = rowBytes * 8;
    plan.table[0] = photometric == 0 ? white : black;
    plan.table[1] = photometric == 0 ? black : white;
  }
  plan.bitsPerPixel = std::uint32_t{samples} * bits;
  return plan;
}

// One row of `pixels` pixels through the plan's kernel.
CORVELLE_ALWAYS_INLINE void ConvertRow(const Plan& plan, const std::uint8_t* from, std::uint8_t* to,
                                       std::size_t pixels) {
  if (plan.kernel != nullptr) {
    plan.kernel(from, to, pixels);
    return;
  }
  switch (plan.kind) {
    case Case::kRgb8:
      RowRgb8(from, to, pixels);
      break;
    case Case::kRgba8:
      RowRgba8(from, to, pixels);
      break;
    case Case::kGrey8:
      RowGrey8(from, to, pixels);
      break;
    case Case::kGreyInverted8:
      RowGreyInverted8(from, to, pixels);
      break;
    case Case::kTable8:
      if (plan.table8Kernel != nullptr) {
        plan.table8Kernel(from, to, pixels, plan.table.data());
      } else {
        RowTable8(from, to, pixels, plan.table.data());
      }
      break;
    case Case::kTable4:
      RowTable4(from, to, pixels, plan.table.data(), plan.pairs);
      break;
    case Case::kTable1:
      if (plan.table1Kernel != nullptr) {
        plan.table1Kernel(from, to, pixels, plan.table.data(), plan.octets);
      } else {
        RowTable1(from, to, pixels, plan.table.data(), plan.octets);
      }
      break;
    case Case::kRgb1:
      RowRgb1(from, to, pixels, plan.pairs);
      break;
    case Case::kNone:
      break;
  }
}

// 8-bit BGRA bytes u to the host's 16-bit range: (u * 32768 + 127) / 255, which for every u is
// (u * 257 + 1) >> 1, the 16-bit mapping of the sample u * 257 (the unit tests check all 256).
CORVELLE_ALWAYS_INLINE void Widen(const std::uint8_t* __restrict source,
                                  std::uint8_t* __restrict destination, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const auto wide = static_cast<std::uint16_t>((std::uint32_t{source[i]} * 257u + 1u) >> 1);
    std::memcpy(destination + 2 * i, &wide, sizeof wide);
  }
}

// Pixels converted at a time on the way to 16-bit BGRA: a multiple of 8, so that every piece of
// a row starts on a whole byte of the source whatever the layout, and small enough for a stack
// buffer that stays in the first-level cache.
constexpr std::size_t kWidePiece = 512;

// The band loop: the case is chosen once per band, the row's pixels run through one kernel;
// for 16-bit BGRA each row goes through the 8-bit kernel piece by piece and is widened.
template <bool kWide>
CORVELLE_ALWAYS_INLINE void ConvertRows(const Plan& plan, const tiff::TiffImageRecord& record,
                                        const std::uint8_t* source, std::uint32_t rows,
                                        BandTarget target, std::size_t pixels) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* from = source + std::size_t{r} * record.rowBytes;
    std::uint8_t* to = BandRow(target, rows, r);
    if constexpr (kWide) {
      std::uint8_t piece[kWidePiece * 4];
      for (std::size_t first = 0; first < pixels; first += kWidePiece) {
        const std::size_t n = std::min(kWidePiece, pixels - first);
        ConvertRow(plan, from + first * plan.bitsPerPixel / 8, piece, n);
        Widen(piece, to + 8 * first, 4 * n);
      }
    } else {
      ConvertRow(plan, from, to, pixels);
    }
  }
}

template <bool kWide>
void ConvertRowsBaseline(const Plan& plan, const tiff::TiffImageRecord& record,
                         const std::uint8_t* source, std::uint32_t rows, BandTarget target,
                         std::size_t pixels) {
  ConvertRows<kWide>(plan, record, source, rows, target, pixels);
}

#if CORVELLE_SIMD_CLONES
template <bool kWide>
CORVELLE_TARGET_CLONE void ConvertRowsClone(const Plan& plan, const tiff::TiffImageRecord& record,
                                            const std::uint8_t* source, std::uint32_t rows,
                                            BandTarget target, std::size_t pixels) {
  ConvertRows<kWide>(plan, record, source, rows, target, pixels);
}
#endif

// The hand-written kernel of a case at `level`, or null where the compiled loops serve.
RowKernel HandKernel([[maybe_unused]] Case kind, [[maybe_unused]] SimdLevel level) {
#if CORVELLE_SIMD_CLONES
#if CORVELLE_AVX512_KERNELS
  if (level >= SimdLevel::kAvx512) {
    switch (kind) {
      case Case::kRgb8:
        return RowBySteps512<16, 3, RgbPixels512>;
      case Case::kRgba8:
        return RowBySteps512<16, 4, RgbaPixels512>;
      case Case::kGrey8:
        return RowGrey8Avx512<false>;
      case Case::kGreyInverted8:
        return RowGrey8Avx512<true>;
      default:
        break;
    }
  }
#endif
  // The SSSE3 kernel serves AVX2 machines too: an AVX2 form (two 12-byte halves a 256-bit
  // shuffle) ran no faster, the stores being the limit.
  if (level >= SimdLevel::kSsse3 && kind == Case::kRgb8) return RowRgb8Ssse3;
#endif
  return nullptr;
}

// Both conversions of layouts of 8 bits or less: 4 bytes a pixel, or 8 when widened.
template <bool kWide>
void Convert(const tiff::TiffImageRecord& record, const std::uint8_t* source, std::uint32_t rows,
             BandTarget target) {
  if (rows == 0 || source == nullptr || target.start == nullptr) return;
  Plan plan = MakePlan(record);
  if (plan.kind == Case::kNone) return;
  const auto pixels = static_cast<std::size_t>(std::min(
      {std::uint64_t{record.width}, plan.sourcePixels, BandRowPixels(target, kWide ? 8 : 4)}));
  if (pixels == 0) return;
  plan.kernel = HandKernel(plan.kind, ActiveSimdLevel());
#if CORVELLE_SIMD_CLONES
  if (plan.kind == Case::kTable8 && ActiveSimdLevel() >= SimdLevel::kSsse3) {
    plan.table8Kernel = RowTable8Ssse3;
#if CORVELLE_AVX2_KERNELS
    if (ActiveSimdLevel() >= SimdLevel::kAvx2) plan.table8Kernel = RowTable8Avx2;
#endif
#if CORVELLE_AVX512_KERNELS
    if (ActiveSimdLevel() >= SimdLevel::kAvx512) plan.table8Kernel = RowTable8Avx512;
#endif
  }
#endif
  std::array<Pixel, 256 * 8> octets;  // filled and used for 1-bit images only
  if (plan.kind == Case::kTable1) {
    // The four pixels of each nibble, then each byte's eight as its two nibbles' (built for
    // every band, so in 16-byte copies rather than 2048 single lookups).
    std::array<Pixel, 16 * 4> quads;
    for (std::size_t nibble = 0; nibble < 16; ++nibble) {
      for (std::size_t k = 0; k < 4; ++k) {
        quads[4 * nibble + k] = plan.table[(nibble >> (3 - k)) & 1u];
      }
    }
    for (std::size_t value = 0; value < 256; ++value) {
      std::memcpy(&octets[8 * value], &quads[4 * (value >> 4)], 16);
      std::memcpy(&octets[8 * value + 4], &quads[4 * (value & 0x0F)], 16);
    }
    plan.octets = octets.data();
#if CORVELLE_AVX2_KERNELS
    if (ActiveSimdLevel() >= SimdLevel::kAvx2) plan.table1Kernel = RowTable1Avx2;
#endif
  }
  std::array<std::uint64_t, 256> pairs;  // filled and used for 4-bit pixels and 1-bit RGB only
  const auto pair = [](Pixel first, Pixel second) {
    return std::uint64_t{first} | std::uint64_t{second} << 32;
  };
  if (plan.kind == Case::kTable4) {
    for (std::size_t value = 0; value < 256; ++value) {
      pairs[value] = pair(plan.table[value >> 4], plan.table[value & 0x0F]);
    }
    plan.pairs = pairs.data();
  } else if (plan.kind == Case::kRgb1) {
    for (std::size_t value = 0; value < 64; ++value) {
      const auto rgb = [value](unsigned shift) {
        const auto level = [value, shift](unsigned bit) {
          return static_cast<std::uint8_t>(0u - ((value >> (shift + bit)) & 1u));
        };
        return MakePixel(level(0), level(1), level(2), 255);
      };
      pairs[value] = pair(rgb(3), rgb(0));
    }
    plan.pairs = pairs.data();
  }
#if CORVELLE_SIMD_CLONES
  // The pair-table loops run faster as plain code than as the clone's vector code (measured:
  // 0.13 against 0.15 ns a pixel for 4-bit pixels, 0.11 against 0.18 for 1-bit RGB).
  const bool pairTable = plan.kind == Case::kTable4 || plan.kind == Case::kRgb1;
  if (UseSimdClones() && !(pairTable && !kWide)) {
    ConvertRowsClone<kWide>(plan, record, source, rows, target, pixels);
    return;
  }
#endif
  ConvertRowsBaseline<kWide>(plan, record, source, rows, target, pixels);
}

}  // namespace

void ConvertToBgra8(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                    std::uint32_t rows, BandTarget target) {
  if (record.bitsPerSample == 16) {
    ConvertSamples16ToBgra8(record, source, rows, target);
    return;
  }
  Convert<false>(record, source, rows, target);
}

void ConvertNarrowToBgra16(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                           std::uint32_t rows, BandTarget target) {
  if (record.bitsPerSample > 8) return;
  Convert<true>(record, source, rows, target);
}

}  // namespace corvelle::frame
