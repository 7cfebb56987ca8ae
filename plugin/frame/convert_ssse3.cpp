// The SSSE3 row kernels: byte shuffles put each sample where its pixel wants it (swapping the
// bytes of a big-endian file on the way). They serve the wider levels too wherever those have no
// kernel of their own.
#include "cpu/compiler.h"

#if CORVELLE_HAS_SSSE3_KERNELS
#include <immintrin.h>

#include <cstring>

#include "frame/convert_kernels.h"

namespace corvelle::frame {

namespace {

CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i Load128(const std::uint8_t* from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE void Store128(std::uint8_t* to, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// RGB to BGRA: four pixels (12 bytes) of a 16-byte load become four words; alpha is or-ed in.
CORVELLE_TARGET_SSSE3 void RowRgb8(const std::uint8_t* CORVELLE_RESTRICT source,
                                   std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
                                   const PixelTables& tables) {
  const __m128i mask = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
  std::size_t i = 0;
  // Sixteen pixels a step; the last load starts at 3i + 36 and ends at byte 3i + 52.
  for (; i + 18 <= pixels; i += 16) {
    for (std::size_t k = 0; k < 4; ++k) {
      const __m128i v = Load128(source + 3 * i + 12 * k);
      Store128(destination + 4 * i + 16 * k, _mm_or_si128(_mm_shuffle_epi8(v, mask), alpha));
    }
  }
  plain::RowRgb8(source + 3 * i, destination + 4 * i, pixels - i, tables);
}

// RGBA to BGRA: red and blue of four pixels trade places in one shuffle.
CORVELLE_TARGET_SSSE3 void RowRgba8(const std::uint8_t* CORVELLE_RESTRICT source,
                                    std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
                                    const PixelTables& tables) {
  const __m128i mask = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    Store128(destination + 4 * i, _mm_shuffle_epi8(Load128(source + 4 * i), mask));
    Store128(destination + 4 * i + 16, _mm_shuffle_epi8(Load128(source + 4 * i + 16), mask));
  }
  plain::RowRgba8(source + 4 * i, destination + 4 * i, pixels - i, tables);
}

// Grey: each byte doubled twice by unpacking with itself fills blue, green, red (and alpha,
// which the or replaces) of its word; white is zero complements the samples first.
template <bool kInverted>
CORVELLE_TARGET_SSSE3 void RowGrey8(const std::uint8_t* CORVELLE_RESTRICT source,
                                    std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
                                    const PixelTables& tables) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    __m128i v = Load128(source + i);
    if (kInverted) v = _mm_xor_si128(v, _mm_set1_epi8(-1));
    const __m128i low = _mm_unpacklo_epi8(v, v);
    const __m128i high = _mm_unpackhi_epi8(v, v);
    std::uint8_t* to = destination + 4 * i;
    Store128(to, _mm_or_si128(_mm_unpacklo_epi16(low, low), alpha));
    Store128(to + 16, _mm_or_si128(_mm_unpackhi_epi16(low, low), alpha));
    Store128(to + 32, _mm_or_si128(_mm_unpacklo_epi16(high, high), alpha));
    Store128(to + 48, _mm_or_si128(_mm_unpackhi_epi16(high, high), alpha));
  }
  (kInverted ? plain::RowGreyInverted8 : plain::RowGrey8)(source + i, destination + 4 * i,
                                                          pixels - i, tables);
}

// 8-bit palette rows of graphics hold long runs of one index (flat panels, paper, gutters):
// where a whole group of indices is one value, its pixel is read from the table once and stored
// from a register, with no lookup a pixel. Groups of mixed indices take the lookups.
//
// 16 indices a step. A step of one index stores its pixel four times; otherwise each half of
// eight equal indices stores it twice, and any other half takes eight lookups.
CORVELLE_TARGET_SSSE3 void RowTable8(const std::uint8_t* CORVELLE_RESTRICT source,
                                     std::uint8_t* CORVELLE_RESTRICT destination,
                                     std::size_t pixels, const PixelTables& tables) {
  const Pixel* CORVELLE_RESTRICT table = tables.table;
  // Each byte's own half's first index: byte 0 for bytes 0 to 7, byte 8 for bytes 8 to 15.
  const __m128i heads = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const __m128i v = Load128(source + i);
    const unsigned same =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_shuffle_epi8(v, heads))));
    std::uint8_t* to = destination + 4 * i;
    if (same == 0xFFFFu && source[i] == source[i + 8]) {
      const __m128i pixel = _mm_set1_epi32(static_cast<int>(table[source[i]]));
      for (std::size_t k = 0; k < 4; ++k) Store128(to + 16 * k, pixel);
      continue;
    }
    for (std::size_t half = 0; half < 2; ++half) {
      const std::size_t first = i + 8 * half;
      if (((same >> (8 * half)) & 0xFFu) == 0xFFu) {
        const __m128i pixel = _mm_set1_epi32(static_cast<int>(table[source[first]]));
        Store128(to + 32 * half, pixel);
        Store128(to + 32 * half + 16, pixel);
      } else {
        for (std::size_t k = 0; k < 8; ++k) {
          const Pixel pixel = table[source[first + k]];
          std::memcpy(destination + 4 * (first + k), &pixel, sizeof pixel);
        }
      }
    }
  }
  plain::RowTable8(source + i, destination + 4 * i, pixels - i, tables);
}

// 8-bit BGRA bytes u to (u * 257 + 1) >> 1: unpacking a byte with itself gives u * 257, and the
// unsigned rounding average with 0 adds the one and halves in 17 bits.
CORVELLE_TARGET_SSSE3 void Widen(const std::uint8_t* CORVELLE_RESTRICT source,
                                 std::uint8_t* CORVELLE_RESTRICT destination, std::size_t bytes) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i v = Load128(source + i);
    Store128(destination + 2 * i, _mm_avg_epu16(_mm_unpacklo_epi8(v, v), zero));
    Store128(destination + 2 * i + 16, _mm_avg_epu16(_mm_unpackhi_epi8(v, v), zero));
  }
  plain::Widen(source + i, destination + 2 * i, bytes - i);
}

// 16-bit samples: after the shuffle, the unsigned rounding average with 0, (x + 1) >> 1, is
// exactly the scaling to 0..32768 of the portable loops; alpha lanes set to 65535 before it give
// 32768. Into 8-bit BGRA, (v + 128) / 257 is a pmulhuw and an add, as in the portable loops, and
// the result is the high byte of each lane.

// Shuffle control byte of sample `sample`'s byte `byte` of RGB pixel `pixel` in a 16-byte load.
constexpr std::int8_t RgbByte(bool bigEndian, int pixel, int sample, int byte) {
  return static_cast<std::int8_t>(6 * pixel + 2 * sample + (bigEndian ? 1 - byte : byte));
}

// Two RGB pixels (12 bytes) into (b, g, r, -) words; the -1 bytes become 0.
template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i RgbMask() {
  constexpr bool b = kBigEndian;
  return _mm_setr_epi8(RgbByte(b, 0, 2, 0), RgbByte(b, 0, 2, 1), RgbByte(b, 0, 1, 0),
                       RgbByte(b, 0, 1, 1), RgbByte(b, 0, 0, 0), RgbByte(b, 0, 0, 1), -1, -1,
                       RgbByte(b, 1, 2, 0), RgbByte(b, 1, 2, 1), RgbByte(b, 1, 1, 0),
                       RgbByte(b, 1, 1, 1), RgbByte(b, 1, 0, 0), RgbByte(b, 1, 0, 1), -1, -1);
}

// (r, g, b, a) words of two RGBA pixels to (b, g, r, a).
template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i RgbaMask() {
  constexpr int s = kBigEndian ? 1 : 0;
  return _mm_setr_epi8(4 + s, 5 - s, 2 + s, 3 - s, 0 + s, 1 - s, 6 + s, 7 - s, 12 + s, 13 - s,
                       10 + s, 11 - s, 8 + s, 9 - s, 14 + s, 15 - s);
}

CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i AlphaLanes() {
  return _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 void RowRgb16(const std::uint8_t* CORVELLE_RESTRICT source,
                                    std::uint8_t* CORVELLE_RESTRICT destination,
                                    std::size_t pixels) {
  const __m128i mask = RgbMask<kBigEndian>();
  const __m128i alpha = AlphaLanes();
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  // Four pixels a step from loads at 6i and 6i + 12, which end at byte 6i + 28.
  for (; i + 5 <= pixels; i += 4) {
    for (std::size_t k = 0; k < 2; ++k) {
      const __m128i v =
          _mm_or_si128(_mm_shuffle_epi8(Load128(source + 6 * i + 12 * k), mask), alpha);
      Store128(destination + 8 * i + 16 * k, _mm_avg_epu16(v, zero));
    }
  }
  plain::kTo16[kRgb16Little + kBigEndian](source + 6 * i, destination + 8 * i, pixels - i);
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 void RowRgba16(const std::uint8_t* CORVELLE_RESTRICT source,
                                     std::uint8_t* CORVELLE_RESTRICT destination,
                                     std::size_t pixels) {
  const __m128i mask = RgbaMask<kBigEndian>();
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    for (std::size_t k = 0; k < 2; ++k) {
      const __m128i v = _mm_shuffle_epi8(Load128(source + 8 * i + 16 * k), mask);
      Store128(destination + 8 * i + 16 * k, _mm_avg_epu16(v, zero));
    }
  }
  plain::kTo16[kRgba16Little + kBigEndian](source + 8 * i, destination + 8 * i, pixels - i);
}

// Grey pixels `first` and `first + 1` of a 16-byte load of samples into (v, v, v, -) lanes.
template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i GreyMask(int first) {
  const auto at = [](int pixel, int byte) {
    return static_cast<std::int8_t>(2 * pixel + (kBigEndian ? 1 - byte : byte));
  };
  const std::int8_t l0 = at(first, 0), h0 = at(first, 1);
  const std::int8_t l1 = at(first + 1, 0), h1 = at(first + 1, 1);
  return _mm_setr_epi8(l0, h0, l0, h0, l0, h0, -1, -1, l1, h1, l1, h1, l1, h1, -1, -1);
}

// White is zero complements the lanes (an alpha lane of 0 becomes 65535 too).
template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_SSSE3 void RowGrey16(const std::uint8_t* CORVELLE_RESTRICT source,
                                     std::uint8_t* CORVELLE_RESTRICT destination,
                                     std::size_t pixels) {
  const __m128i masks[4] = {GreyMask<kBigEndian>(0), GreyMask<kBigEndian>(2),
                            GreyMask<kBigEndian>(4), GreyMask<kBigEndian>(6)};
  const __m128i fill = kWhiteIsZero ? _mm_set1_epi8(-1) : AlphaLanes();
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m128i v = Load128(source + 2 * i);
    for (std::size_t k = 0; k < 4; ++k) {
      const __m128i shuffled = _mm_shuffle_epi8(v, masks[k]);
      const __m128i filled =
          kWhiteIsZero ? _mm_xor_si128(shuffled, fill) : _mm_or_si128(shuffled, fill);
      Store128(destination + 8 * i + 16 * k, _mm_avg_epu16(filled, zero));
    }
  }
  constexpr int kLayout = (kWhiteIsZero ? kGreyInverted16Little : kGrey16Little) + kBigEndian;
  plain::kTo16[kLayout](source + 2 * i, destination + 8 * i, pixels - i);
}

CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i To8High(__m128i v) {
  return _mm_add_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(65281))),
                       _mm_set1_epi16(128));
}

// The high bytes of the lanes of a and then b, as 16 bytes.
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i HighBytes(__m128i a, __m128i b) {
  return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 void RowRgb16To8(const std::uint8_t* CORVELLE_RESTRICT source,
                                       std::uint8_t* CORVELLE_RESTRICT destination,
                                       std::size_t pixels) {
  const __m128i mask = RgbMask<kBigEndian>();
  const __m128i alpha = AlphaLanes();
  std::size_t i = 0;
  for (; i + 5 <= pixels; i += 4) {
    const __m128i a = To8High(_mm_or_si128(_mm_shuffle_epi8(Load128(source + 6 * i), mask), alpha));
    const __m128i b =
        To8High(_mm_or_si128(_mm_shuffle_epi8(Load128(source + 6 * i + 12), mask), alpha));
    Store128(destination + 4 * i, HighBytes(a, b));
  }
  plain::kTo8[kRgb16Little + kBigEndian](source + 6 * i, destination + 4 * i, pixels - i);
}

template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 void RowRgba16To8(const std::uint8_t* CORVELLE_RESTRICT source,
                                        std::uint8_t* CORVELLE_RESTRICT destination,
                                        std::size_t pixels) {
  const __m128i mask = RgbaMask<kBigEndian>();
  std::size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    const __m128i a = To8High(_mm_shuffle_epi8(Load128(source + 8 * i), mask));
    const __m128i b = To8High(_mm_shuffle_epi8(Load128(source + 8 * i + 16), mask));
    Store128(destination + 4 * i, HighBytes(a, b));
  }
  plain::kTo8[kRgba16Little + kBigEndian](source + 8 * i, destination + 4 * i, pixels - i);
}

// Grey: eight samples are rounded at once, then the high byte of each lane is spread over blue,
// green and red of its pixel.
template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_SSSE3 void RowGrey16To8(const std::uint8_t* CORVELLE_RESTRICT source,
                                        std::uint8_t* CORVELLE_RESTRICT destination,
                                        std::size_t pixels) {
  const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m128i spreadLow = _mm_setr_epi8(1, 1, 1, -1, 3, 3, 3, -1, 5, 5, 5, -1, 7, 7, 7, -1);
  const __m128i spreadHigh =
      _mm_setr_epi8(9, 9, 9, -1, 11, 11, 11, -1, 13, 13, 13, -1, 15, 15, 15, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    __m128i v = Load128(source + 2 * i);
    if (kBigEndian) v = _mm_shuffle_epi8(v, swap);
    if (kWhiteIsZero) v = _mm_xor_si128(v, _mm_set1_epi8(-1));
    const __m128i high = To8High(v);
    Store128(destination + 4 * i, _mm_or_si128(_mm_shuffle_epi8(high, spreadLow), alpha));
    Store128(destination + 4 * i + 16, _mm_or_si128(_mm_shuffle_epi8(high, spreadHigh), alpha));
  }
  constexpr int kLayout = (kWhiteIsZero ? kGreyInverted16Little : kGrey16Little) + kBigEndian;
  plain::kTo8[kLayout](source + 2 * i, destination + 4 * i, pixels - i);
}

}  // namespace

void AddSsse3Kernels(ConversionKernels* kernels) {
  kernels->narrow[kRgb8] = RowRgb8;
  kernels->narrow[kRgba8] = RowRgba8;
  kernels->narrow[kGrey8] = RowGrey8<false>;
  kernels->narrow[kGreyInverted8] = RowGrey8<true>;
  kernels->narrow[kTable8] = RowTable8;
  kernels->widen = Widen;
  kernels->to16 = {RowRgb16<false>,        RowRgb16<true>,          RowRgba16<false>,
                   RowRgba16<true>,        RowGrey16<false, false>, RowGrey16<true, false>,
                   RowGrey16<false, true>, RowGrey16<true, true>};
  kernels->to8 = {RowRgb16To8<false>,        RowRgb16To8<true>,          RowRgba16To8<false>,
                  RowRgba16To8<true>,        RowGrey16To8<false, false>, RowGrey16To8<true, false>,
                  RowGrey16To8<false, true>, RowGrey16To8<true, true>};
}

}  // namespace corvelle::frame

#endif  // CORVELLE_HAS_SSSE3_KERNELS
