// Decoded 16-bit TIFF rows to the host's 16-bit BGRA, or rounded to its 8-bit BGRA: one loop per
// layout and byte order, so each compiles to straight vector code with no per-pixel decisions,
// and hand-written shuffle kernels where the compiled loops stay far from memory speed.
#include "frame/convert_bgra16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "frame/convert_bgra8.h"
#include "frame/simd_avx512.h"
#include "frame/simd_dispatch.h"

#if CORVELLE_SIMD_CLONES
#include <immintrin.h>
#endif

namespace corvelle::frame {

namespace {

// Scaling to 0..32768 as ScaleSample16, in 16-bit arithmetic: with q = v + 65535 < 2^17,
// (v * 65537 + 65535) >> 17 = (v * 2^16 + q) >> 17 = (v + (q >> 16)) >> 1, and q >> 16 is 1
// for every v > 0, so the result is (v + 1) >> 1 (also right for v = 0), which is
// (v >> 1) + (v & 1) without leaving 16 bits. The unit tests check every value against
// ScaleSample16.
CORVELLE_ALWAYS_INLINE std::uint16_t Scale(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 1) + (v & 1));
}

// Samples are read and written as native 16-bit words through memcpy (no alignment assumed).
CORVELLE_ALWAYS_INLINE std::uint16_t Load16(const std::uint8_t* source) {
  std::uint16_t v;
  std::memcpy(&v, source, sizeof v);
  return v;
}

CORVELLE_ALWAYS_INLINE void Store16(std::uint8_t* destination, std::uint16_t v) {
  std::memcpy(destination, &v, sizeof v);
}

// A sample in the file's byte order: TIFF 6.0 stores 16-bit samples in the order the header
// names. Native order is little-endian on every target the host runs on.
static_assert(std::endian::native == std::endian::little);
template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE std::uint16_t Sample(const std::uint8_t* source) {
  const std::uint16_t v = Load16(source);
  return kBigEndian ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
}

template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE void RowRgb16(const std::uint8_t* __restrict source,
                                     std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint16_t red = Sample<kBigEndian>(source + 6 * i);
    const std::uint16_t green = Sample<kBigEndian>(source + 6 * i + 2);
    const std::uint16_t blue = Sample<kBigEndian>(source + 6 * i + 4);
    Store16(destination + 8 * i, Scale(blue));
    Store16(destination + 8 * i + 2, Scale(green));
    Store16(destination + 8 * i + 4, Scale(red));
    Store16(destination + 8 * i + 6, 32768);
  }
}

template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE void RowRgba16(const std::uint8_t* __restrict source,
                                      std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint16_t red = Sample<kBigEndian>(source + 8 * i);
    const std::uint16_t green = Sample<kBigEndian>(source + 8 * i + 2);
    const std::uint16_t blue = Sample<kBigEndian>(source + 8 * i + 4);
    const std::uint16_t alpha = Sample<kBigEndian>(source + 8 * i + 6);
    Store16(destination + 8 * i, Scale(blue));
    Store16(destination + 8 * i + 2, Scale(green));
    Store16(destination + 8 * i + 4, Scale(red));
    Store16(destination + 8 * i + 6, Scale(alpha));
  }
}

// One 16-bit grey sample to three equal channels, alpha 32768. White is zero (photometric 0)
// inverts the sample before scaling, as the 8-bit conversion inverts 255 - v.
template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_ALWAYS_INLINE void RowGrey16(const std::uint8_t* __restrict source,
                                      std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint16_t v = Sample<kBigEndian>(source + 2 * i);
    if (kWhiteIsZero) v = static_cast<std::uint16_t>(65535 - v);
    const std::uint16_t grey = Scale(v);
    Store16(destination + 8 * i, grey);
    Store16(destination + 8 * i + 2, grey);
    Store16(destination + 8 * i + 4, grey);
    Store16(destination + 8 * i + 6, 32768);
  }
}

// 16-bit samples to the 8-bit BGRA bytes: v becomes (v + 128) / 257, the nearest of the 256
// levels (65535 = 255 * 257). That equals (((v * 65281) >> 16) + 128) >> 8, whose product's
// high half is one unsigned 16-bit multiply (pmulhuw) in vector code and whose sum stays within
// 16 bits; the unit tests check every v against the division.
constexpr std::uint32_t kTo8Multiplier = 65281;
CORVELLE_ALWAYS_INLINE std::uint32_t To8(std::uint16_t v) {
  return (((std::uint32_t{v} * kTo8Multiplier) >> 16) + 128u) >> 8;
}

CORVELLE_ALWAYS_INLINE void StorePixel8(std::uint8_t* destination, std::uint32_t blue,
                                        std::uint32_t green, std::uint32_t red,
                                        std::uint32_t alpha) {
  const std::uint32_t pixel = blue | green << 8 | red << 16 | alpha << 24;
  std::memcpy(destination, &pixel, sizeof pixel);
}

template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE void RowRgb16To8(const std::uint8_t* __restrict source,
                                        std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel8(destination + 4 * i, To8(Sample<kBigEndian>(source + 6 * i + 4)),
                To8(Sample<kBigEndian>(source + 6 * i + 2)),
                To8(Sample<kBigEndian>(source + 6 * i)), 255);
  }
}

template <bool kBigEndian>
CORVELLE_ALWAYS_INLINE void RowRgba16To8(const std::uint8_t* __restrict source,
                                         std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    StorePixel8(destination + 4 * i, To8(Sample<kBigEndian>(source + 8 * i + 4)),
                To8(Sample<kBigEndian>(source + 8 * i + 2)),
                To8(Sample<kBigEndian>(source + 8 * i)),
                To8(Sample<kBigEndian>(source + 8 * i + 6)));
  }
}

template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_ALWAYS_INLINE void RowGrey16To8(const std::uint8_t* __restrict source,
                                         std::uint8_t* __restrict destination, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint16_t v = Sample<kBigEndian>(source + 2 * i);
    if (kWhiteIsZero) v = static_cast<std::uint16_t>(65535 - v);
    const std::uint32_t grey = To8(v);
    StorePixel8(destination + 4 * i, grey, grey, grey, 255);
  }
}

#if CORVELLE_SIMD_CLONES
// Hand-written kernels for the layouts whose compiled loops stay far from memory speed: a byte
// shuffle puts the samples where the pixel wants them (swapping the bytes of a big-endian
// file on the way), and the unsigned rounding average with 0, (x + 1) >> 1, is exactly Scale.
// Alpha lanes are set to 65535 before the average, which gives 32768. Each kernel ends with the
// plain loop for the last pixels, and never loads past the row's last sample.

// Shuffle control for two RGB pixels (12 bytes) into (b, g, r, -) words; -1 bytes become 0.
CORVELLE_ALWAYS_INLINE constexpr std::int8_t RgbByte(bool bigEndian, int pixel, int sample,
                                                     int byte) {
  return static_cast<std::int8_t>(6 * pixel + 2 * sample + (bigEndian ? 1 - byte : byte));
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 __m128i RgbMask128() {
  constexpr bool b = kBigEndian;
  return _mm_setr_epi8(RgbByte(b, 0, 2, 0), RgbByte(b, 0, 2, 1), RgbByte(b, 0, 1, 0),
                       RgbByte(b, 0, 1, 1), RgbByte(b, 0, 0, 0), RgbByte(b, 0, 0, 1), -1, -1,
                       RgbByte(b, 1, 2, 0), RgbByte(b, 1, 2, 1), RgbByte(b, 1, 1, 0),
                       RgbByte(b, 1, 1, 1), RgbByte(b, 1, 0, 0), RgbByte(b, 1, 0, 1), -1, -1);
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 void RowRgb16Ssse3(const std::uint8_t* __restrict source,
                                         std::uint8_t* __restrict destination, std::size_t pixels) {
  const __m128i mask = RgbMask128<kBigEndian>();
  const __m128i alpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  // Four pixels a step from loads at 6i and 6i + 12, which end at byte 6i + 28.
  for (; i + 5 <= pixels; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 6 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 6 * i + 12));
    const __m128i pa = _mm_avg_epu16(_mm_or_si128(_mm_shuffle_epi8(a, mask), alpha), zero);
    const __m128i pb = _mm_avg_epu16(_mm_or_si128(_mm_shuffle_epi8(b, mask), alpha), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8 * i), pa);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8 * i + 16), pb);
  }
  RowRgb16<kBigEndian>(source + 6 * i, destination + 8 * i, pixels - i);
}

// Shuffle control for one 16-bit grey pixel `pixel` of a 16-byte load into (v, v, v, -).
CORVELLE_ALWAYS_INLINE constexpr std::int8_t GreyByte(bool bigEndian, int pixel, int byte) {
  return static_cast<std::int8_t>(2 * pixel + (bigEndian ? 1 - byte : byte));
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 __m128i GreyMask128(int first) {
  constexpr bool b = kBigEndian;
  const std::int8_t l0 = GreyByte(b, first, 0), h0 = GreyByte(b, first, 1);
  const std::int8_t l1 = GreyByte(b, first + 1, 0), h1 = GreyByte(b, first + 1, 1);
  return _mm_setr_epi8(l0, h0, l0, h0, l0, h0, -1, -1, l1, h1, l1, h1, l1, h1, -1, -1);
}

// Grey: white is zero complements the lanes (an alpha lane of 0 becomes 65535 too).
template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i GreyPixels128(__m128i v, __m128i mask,
                                                                   __m128i fill) {
  const __m128i shuffled = _mm_shuffle_epi8(v, mask);
  const __m128i filled =
      kWhiteIsZero ? _mm_xor_si128(shuffled, fill) : _mm_or_si128(shuffled, fill);
  return _mm_avg_epu16(filled, _mm_setzero_si128());
}

template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_SSSE3 void RowGrey16Ssse3(const std::uint8_t* __restrict source,
                                          std::uint8_t* __restrict destination,
                                          std::size_t pixels) {
  const __m128i masks[4] = {GreyMask128<kBigEndian>(0), GreyMask128<kBigEndian>(2),
                            GreyMask128<kBigEndian>(4), GreyMask128<kBigEndian>(6)};
  const __m128i fill = kWhiteIsZero ? _mm_set1_epi8(-1) : _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
    for (int k = 0; k < 4; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8 * i + 16 * k),
                       GreyPixels128<kBigEndian, kWhiteIsZero>(v, masks[k], fill));
    }
  }
  RowGrey16<kBigEndian, kWhiteIsZero>(source + 2 * i, destination + 8 * i, pixels - i);
}

// To 8-bit BGRA: (v + 128) / 257 as To8, a pmulhuw and an add; the result is the high byte of
// each 16-bit lane. Lanes of 65535 (alpha) give 255.
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i To8High(__m128i v) {
  return _mm_add_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(kTo8Multiplier))),
                       _mm_set1_epi16(128));
}

// The high bytes of the lanes of a and then b, as 16 bytes.
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i HighBytes(__m128i a, __m128i b) {
  return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 void RowRgb16To8Ssse3(const std::uint8_t* __restrict source,
                                            std::uint8_t* __restrict destination,
                                            std::size_t pixels) {
  const __m128i mask = RgbMask128<kBigEndian>();
  const __m128i alpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  std::size_t i = 0;
  for (; i + 5 <= pixels; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 6 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 6 * i + 12));
    const __m128i pa = To8High(_mm_or_si128(_mm_shuffle_epi8(a, mask), alpha));
    const __m128i pb = To8High(_mm_or_si128(_mm_shuffle_epi8(b, mask), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), HighBytes(pa, pb));
  }
  RowRgb16To8<kBigEndian>(source + 6 * i, destination + 4 * i, pixels - i);
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 void RowRgba16To8Ssse3(const std::uint8_t* __restrict source,
                                             std::uint8_t* __restrict destination,
                                             std::size_t pixels) {
  // (r, g, b, a) words to (b, g, r, a), bytes swapped for a big-endian file.
  constexpr int s = kBigEndian ? 1 : 0;
  const __m128i mask = _mm_setr_epi8(4 + s, 5 - s, 2 + s, 3 - s, 0 + s, 1 - s, 6 + s, 7 - s, 12 + s,
                                     13 - s, 10 + s, 11 - s, 8 + s, 9 - s, 14 + s, 15 - s);
  std::size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8 * i + 16));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(destination + 4 * i),
        HighBytes(To8High(_mm_shuffle_epi8(a, mask)), To8High(_mm_shuffle_epi8(b, mask))));
  }
  RowRgba16To8<kBigEndian>(source + 8 * i, destination + 4 * i, pixels - i);
}

// Grey: eight samples are rounded at once, then the high byte of each lane is spread over blue,
// green and red of its pixel.
template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_SSSE3 void RowGrey16To8Ssse3(const std::uint8_t* __restrict source,
                                             std::uint8_t* __restrict destination,
                                             std::size_t pixels) {
  const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m128i spreadLow = _mm_setr_epi8(1, 1, 1, -1, 3, 3, 3, -1, 5, 5, 5, -1, 7, 7, 7, -1);
  const __m128i spreadHigh =
      _mm_setr_epi8(9, 9, 9, -1, 11, 11, 11, -1, 13, 13, 13, -1, 15, 15, 15, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
    if (kBigEndian) v = _mm_shuffle_epi8(v, swap);
    if (kWhiteIsZero) v = _mm_xor_si128(v, _mm_set1_epi8(-1));
    const __m128i high = To8High(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i),
                     _mm_or_si128(_mm_shuffle_epi8(high, spreadLow), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i + 16),
                     _mm_or_si128(_mm_shuffle_epi8(high, spreadHigh), alpha));
  }
  RowGrey16To8<kBigEndian, kWhiteIsZero>(source + 2 * i, destination + 4 * i, pixels - i);
}

#if CORVELLE_AVX2_KERNELS
CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE __m256i LoadTwo128(const std::uint8_t* low,
                                                               const std::uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

template <bool kBigEndian>
CORVELLE_TARGET_AVX2 void RowRgb16Avx2(const std::uint8_t* __restrict source,
                                       std::uint8_t* __restrict destination, std::size_t pixels) {
  const __m256i mask = _mm256_broadcastsi128_si256(RgbMask128<kBigEndian>());
  const __m256i alpha = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  // Eight pixels a step; the last load starts at 6i + 36 and ends at byte 6i + 52.
  for (; i + 9 <= pixels; i += 8) {
    const std::uint8_t* from = source + 6 * i;
    const __m256i a = LoadTwo128(from, from + 12);
    const __m256i b = LoadTwo128(from + 24, from + 36);
    const __m256i pa = _mm256_avg_epu16(_mm256_or_si256(_mm256_shuffle_epi8(a, mask), alpha), zero);
    const __m256i pb = _mm256_avg_epu16(_mm256_or_si256(_mm256_shuffle_epi8(b, mask), alpha), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 8 * i), pa);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 8 * i + 32), pb);
  }
  RowRgb16<kBigEndian>(source + 6 * i, destination + 8 * i, pixels - i);
}

template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_AVX2 void RowGrey16Avx2(const std::uint8_t* __restrict source,
                                        std::uint8_t* __restrict destination, std::size_t pixels) {
  // Each 256-bit output holds four pixels: the low lane two, the high lane the next two.
  const __m256i masks[2] = {
      _mm256_setr_m128i(GreyMask128<kBigEndian>(0), GreyMask128<kBigEndian>(2)),
      _mm256_setr_m128i(GreyMask128<kBigEndian>(4), GreyMask128<kBigEndian>(6))};
  const __m256i fill = kWhiteIsZero
                           ? _mm256_set1_epi8(-1)
                           : _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m256i v = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i)));
    for (int k = 0; k < 2; ++k) {
      const __m256i shuffled = _mm256_shuffle_epi8(v, masks[k]);
      const __m256i filled =
          kWhiteIsZero ? _mm256_xor_si256(shuffled, fill) : _mm256_or_si256(shuffled, fill);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 8 * i + 32 * k),
                          _mm256_avg_epu16(filled, zero));
    }
  }
  RowGrey16<kBigEndian, kWhiteIsZero>(source + 2 * i, destination + 8 * i, pixels - i);
}
#endif  // CORVELLE_AVX2_KERNELS

#if CORVELLE_AVX512_KERNELS
// RGB: one byte permute across a whole 64-byte register (vpermb) takes the 48 bytes of eight
// pixels to their (b, g, r, -) words, bytes swapped for a big-endian file, and the alpha lanes
// are set to 65535; then the rounding average as in the SSSE3 kernel, or the rounding to 8 bits.
// The row's last pixels take a masked step instead of the plain loop, so no load reaches past
// the row's last byte.
template <bool kBigEndian>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbLanes512(const std::uint8_t* from,
                                                                  std::uint64_t mask) {
  constexpr auto kIndex = [] {
    struct {
      alignas(64) std::int8_t bytes[64];
    } index{};
    for (int p = 0; p < 8; ++p) {
      for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 2; ++k)
          index.bytes[8 * p + 2 * c + k] = RgbByte(kBigEndian, p, 2 - c, k);
      }
    }
    return index;
  }();
  const __m512i index = _mm512_load_si512(kIndex.bytes);
  const __m512i alpha = _mm512_set1_epi64(static_cast<long long>(0xFFFF000000000000ull));
  return _mm512_or_si512(PermuteBytes(index, _mm512_maskz_loadu_epi8(mask, from)), alpha);
}

template <bool kBigEndian>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbPixels512(const std::uint8_t* from,
                                                                   std::uint64_t mask) {
  return _mm512_avg_epu16(RgbLanes512<kBigEndian>(from, mask), _mm512_setzero_si512());
}

// To 8-bit BGRA: (v + 128) / 257 as To8High, then one two-source byte permute takes the high
// bytes of the 64 lanes of two registers, sixteen pixels.
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i To8High512(__m512i v) {
  return _mm512_add_epi16(
      _mm512_mulhi_epu16(v, _mm512_set1_epi16(static_cast<short>(kTo8Multiplier))),
      _mm512_set1_epi16(128));
}

// Byte j of the result is the high byte of lane j of a, then of b (index 2j + 1; from 64 on the
// permute takes b's bytes).
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i HighBytes512(__m512i a, __m512i b) {
  alignas(64) static constexpr auto kHigh = [] {
    std::array<std::uint8_t, 64> high{};
    for (std::size_t j = 0; j < 64; ++j) high[j] = static_cast<std::uint8_t>(2 * j + 1);
    return high;
  }();
  return _mm512_permutex2var_epi8(To8High512(a), _mm512_load_si512(kHigh.data()), To8High512(b));
}

// To 8-bit BGRA, sixteen pixels a step: kLanes takes each eight pixels of kSourceBytes bytes to
// their 16-bit (b, g, r, a) lanes, and HighBytes512 rounds the two registers' lanes to one
// register of bytes. The row's last pixels take masked loads and a masked store.
template <std::size_t kSourceBytes, Step512 kLanes>
CORVELLE_TARGET_AVX512 void RowTo8Avx512(const std::uint8_t* __restrict source,
                                         std::uint8_t* __restrict destination, std::size_t pixels) {
  constexpr std::size_t kHalf = 8 * kSourceBytes;  // the source bytes of one register's lanes
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const std::uint8_t* from = source + kSourceBytes * i;
    _mm512_storeu_si512(destination + 4 * i, HighBytes512(kLanes(from, FirstBytes(kHalf)),
                                                          kLanes(from + kHalf, FirstBytes(kHalf))));
  }
  if (i < pixels) {
    const std::size_t rest = pixels - i;
    const std::uint8_t* from = source + kSourceBytes * i;
    const __m512i a = kLanes(from, FirstBytes(kSourceBytes * std::min<std::size_t>(rest, 8)));
    const __m512i b = rest > 8 ? kLanes(from + kHalf, FirstBytes(kSourceBytes * (rest - 8)))
                               : _mm512_setzero_si512();
    _mm512_mask_storeu_epi8(destination + 4 * i, FirstBytes(4 * rest), HighBytes512(a, b));
  }
}

// RGBA: the in-lane byte shuffle turns (r, g, b, a) words into (b, g, r, a), bytes swapped for a
// big-endian file; eight pixels a register.
template <bool kBigEndian>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbaLanes512(const std::uint8_t* from,
                                                                   std::uint64_t mask) {
  alignas(64) static constexpr auto kSwap = [] {
    std::array<std::uint8_t, 64> swap{};
    for (std::size_t b = 0; b < 64; ++b) {
      const std::size_t pixel = b % 16 / 8, channel = b % 8 / 2, byte = b % 2;
      const std::size_t sample = channel == 3 ? 3 : 2 - channel;
      swap[b] = static_cast<std::uint8_t>(8 * pixel + 2 * sample + (kBigEndian ? 1 - byte : byte));
    }
    return swap;
  }();
  return _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(mask, from), _mm512_load_si512(kSwap.data()));
}

#endif  // CORVELLE_AVX512_KERNELS
#endif  // CORVELLE_SIMD_CLONES

enum class Case {
  kRgbLittle,
  kRgbBig,
  kRgbaLittle,
  kRgbaBig,
  kGreyLittle,
  kGreyBig,
  kGreyInvertedLittle,
  kGreyInvertedBig
};

// One row of `pixels` pixels: four 16-bit values a pixel, or with kTo8 four bytes.
template <bool kTo8>
CORVELLE_ALWAYS_INLINE void ConvertRow(Case kind, const std::uint8_t* from, std::uint8_t* to,
                                       std::size_t pixels) {
  switch (kind) {
    case Case::kRgbLittle:
      kTo8 ? RowRgb16To8<false>(from, to, pixels) : RowRgb16<false>(from, to, pixels);
      break;
    case Case::kRgbBig:
      kTo8 ? RowRgb16To8<true>(from, to, pixels) : RowRgb16<true>(from, to, pixels);
      break;
    case Case::kRgbaLittle:
      kTo8 ? RowRgba16To8<false>(from, to, pixels) : RowRgba16<false>(from, to, pixels);
      break;
    case Case::kRgbaBig:
      kTo8 ? RowRgba16To8<true>(from, to, pixels) : RowRgba16<true>(from, to, pixels);
      break;
    case Case::kGreyLittle:
      kTo8 ? RowGrey16To8<false, false>(from, to, pixels)
           : RowGrey16<false, false>(from, to, pixels);
      break;
    case Case::kGreyBig:
      kTo8 ? RowGrey16To8<true, false>(from, to, pixels) : RowGrey16<true, false>(from, to, pixels);
      break;
    case Case::kGreyInvertedLittle:
      kTo8 ? RowGrey16To8<false, true>(from, to, pixels) : RowGrey16<false, true>(from, to, pixels);
      break;
    case Case::kGreyInvertedBig:
      kTo8 ? RowGrey16To8<true, true>(from, to, pixels) : RowGrey16<true, true>(from, to, pixels);
      break;
  }
}

template <bool kTo8>
CORVELLE_ALWAYS_INLINE void ConvertRows(Case kind, const tiff::TiffImageRecord& record,
                                        const std::uint8_t* source, std::uint32_t rows,
                                        BandTarget target, std::size_t pixels) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    ConvertRow<kTo8>(kind, source + std::size_t{r} * record.rowBytes, BandRow(target, rows, r),
                     pixels);
  }
}

template <bool kTo8>
void ConvertRowsBaseline(Case kind, const tiff::TiffImageRecord& record, const std::uint8_t* source,
                         std::uint32_t rows, BandTarget target, std::size_t pixels) {
  ConvertRows<kTo8>(kind, record, source, rows, target, pixels);
}

#if CORVELLE_SIMD_CLONES
template <bool kTo8>
CORVELLE_TARGET_CLONE void ConvertRowsClone(Case kind, const tiff::TiffImageRecord& record,
                                            const std::uint8_t* source, std::uint32_t rows,
                                            BandTarget target, std::size_t pixels) {
  ConvertRows<kTo8>(kind, record, source, rows, target, pixels);
}
#endif

// The case of a 16-bit layout and the pixels one source row holds; false for a layout with no
// conversion (a 16-bit palette index: there is no 65536-entry palette to look it up in).
bool ChooseCase(const tiff::TiffImageRecord& record, Case* kind, std::uint64_t* sourcePixels) {
  if (record.bitsPerSample != 16) return false;
  const bool bigEndian = record.byteOrder == tiff::kByteOrderMotorola;
  if (record.samplesPerPixel == 3) {
    *kind = bigEndian ? Case::kRgbBig : Case::kRgbLittle;
    *sourcePixels = record.rowBytes / 6;
  } else if (record.samplesPerPixel == 4) {
    *kind = bigEndian ? Case::kRgbaBig : Case::kRgbaLittle;
    *sourcePixels = record.rowBytes / 8;
  } else if (record.samplesPerPixel == 1 && record.photometric <= 2) {
    // 16-bit greyscale: without this case the host would get an empty frame for a file it was
    // told opened fine.
    if (record.photometric == 0) {
      *kind = bigEndian ? Case::kGreyInvertedBig : Case::kGreyInvertedLittle;
    } else {
      *kind = bigEndian ? Case::kGreyBig : Case::kGreyLittle;
    }
    *sourcePixels = record.rowBytes / 2;
  } else {
    return false;
  }
  return true;
}

using RowKernel = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

// The hand-written kernel of a case at `level` (into 8-bit BGRA with kTo8), or null where the
// compiled loops serve.
template <bool kTo8>
RowKernel HandKernel([[maybe_unused]] Case kind, [[maybe_unused]] SimdLevel level) {
#if CORVELLE_SIMD_CLONES
  if constexpr (kTo8) {
#if CORVELLE_AVX512_KERNELS
    if (level >= SimdLevel::kAvx512) {
      switch (kind) {
        case Case::kRgbLittle:
          return RowTo8Avx512<6, RgbLanes512<false>>;
        case Case::kRgbBig:
          return RowTo8Avx512<6, RgbLanes512<true>>;
        case Case::kRgbaLittle:
          return RowTo8Avx512<8, RgbaLanes512<false>>;
        case Case::kRgbaBig:
          return RowTo8Avx512<8, RgbaLanes512<true>>;
        default:
          break;
      }
    }
#endif
    // One SSSE3 kernel each serves AVX2 machines too: the AVX2 forms were no faster.
    if (level < SimdLevel::kSsse3) return nullptr;
    switch (kind) {
      case Case::kRgbLittle:
        return RowRgb16To8Ssse3<false>;
      case Case::kRgbBig:
        return RowRgb16To8Ssse3<true>;
      case Case::kRgbaLittle:
        return RowRgba16To8Ssse3<false>;
      case Case::kRgbaBig:
        return RowRgba16To8Ssse3<true>;
      case Case::kGreyLittle:
        return RowGrey16To8Ssse3<false, false>;
      case Case::kGreyBig:
        return RowGrey16To8Ssse3<true, false>;
      case Case::kGreyInvertedLittle:
        return RowGrey16To8Ssse3<false, true>;
      case Case::kGreyInvertedBig:
        return RowGrey16To8Ssse3<true, true>;
    }
  }
#if CORVELLE_AVX512_KERNELS
  if (level >= SimdLevel::kAvx512) {
    if (kind == Case::kRgbLittle) return RowBySteps512<8, 6, RgbPixels512<false>>;
    if (kind == Case::kRgbBig) return RowBySteps512<8, 6, RgbPixels512<true>>;
  }
#endif
#if CORVELLE_AVX2_KERNELS
  if (level >= SimdLevel::kAvx2) {
    switch (kind) {
      case Case::kRgbLittle:
        return RowRgb16Avx2<false>;
      case Case::kRgbBig:
        return RowRgb16Avx2<true>;
      case Case::kGreyLittle:
        return RowGrey16Avx2<false, false>;
      case Case::kGreyBig:
        return RowGrey16Avx2<true, false>;
      case Case::kGreyInvertedLittle:
        return RowGrey16Avx2<false, true>;
      case Case::kGreyInvertedBig:
        return RowGrey16Avx2<true, true>;
      default:
        return nullptr;
    }
  }
#endif
  if (level >= SimdLevel::kSsse3) {
    switch (kind) {
      case Case::kRgbLittle:
        return RowRgb16Ssse3<false>;
      case Case::kRgbBig:
        return RowRgb16Ssse3<true>;
      case Case::kGreyLittle:
        return RowGrey16Ssse3<false, false>;
      case Case::kGreyBig:
        return RowGrey16Ssse3<true, false>;
      case Case::kGreyInvertedLittle:
        return RowGrey16Ssse3<false, true>;
      case Case::kGreyInvertedBig:
        return RowGrey16Ssse3<true, true>;
      default:
        return nullptr;
    }
  }
#endif
  return nullptr;
}

template <bool kTo8>
void Convert(const tiff::TiffImageRecord& record, const std::uint8_t* source, std::uint32_t rows,
             BandTarget target) {
  if (rows == 0 || source == nullptr || target.start == nullptr) return;
  Case kind{};
  std::uint64_t sourcePixels = 0;
  if (!ChooseCase(record, &kind, &sourcePixels)) return;
  const auto pixels = static_cast<std::size_t>(
      std::min({std::uint64_t{record.width}, sourcePixels, BandRowPixels(target, kTo8 ? 4 : 8)}));
  if (pixels == 0) return;
  if (const RowKernel kernel = HandKernel<kTo8>(kind, ActiveSimdLevel()); kernel != nullptr) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      kernel(source + std::size_t{r} * record.rowBytes, BandRow(target, rows, r), pixels);
    }
    return;
  }
#if CORVELLE_SIMD_CLONES
  if (UseSimdClones()) {
    ConvertRowsClone<kTo8>(kind, record, source, rows, target, pixels);
    return;
  }
#endif
  ConvertRowsBaseline<kTo8>(kind, record, source, rows, target, pixels);
}

}  // namespace

void ConvertToBgra16(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                     std::uint32_t rows, BandTarget target) {
  if (record.bitsPerSample != 16) {
    ConvertNarrowToBgra16(record, source, rows, target);
    return;
  }
  Convert<false>(record, source, rows, target);
}

void ConvertSamples16ToBgra8(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                             std::uint32_t rows, BandTarget target) {
  Convert<true>(record, source, rows, target);
}

}  // namespace corvelle::frame
