// The SSSE3 row kernels: byte shuffles put each sample where its pixel wants it (swapping the
// bytes of a big-endian file on the way). They serve the wider levels too wherever those have no
// kernel of their own.
#include "cpu/compiler.h"

#if CORVELLE_HAS_SSSE3_KERNELS
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "cpu/shuffle_control.h"
#include "cpu/simd_ssse3.h"
#include "frame/convert_controls.h"
#include "frame/convert_kernels.h"
#include "frame/convert_palette_runs.h"

namespace corvelle::frame {

namespace {

using cpu::Control128;
using cpu::Load128;
using cpu::ShuffleControl;
using cpu::Store128;

// RGB to BGRA: four pixels (12 bytes) of a 16-byte load become four words; alpha is or-ed in.
CORVELLE_TARGET_SSSE3 void RowRgb8(const std::uint8_t* CORVELLE_RESTRICT source,
                                   std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
                                   const PixelTables& tables) {
  static constexpr auto kMask = ShuffleControl<16>(controls::Rgb8ToBgra);
  const __m128i mask = Control128(kMask);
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
  static constexpr auto kMask = ShuffleControl<16>(controls::Rgba8ToBgra);
  const __m128i mask = Control128(kMask);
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

// 8-bit palette (convert_palette_runs.h), 16 indices a step. A step of one index stores its
// pixel four times; otherwise each half of eight equal indices stores it twice.
struct PaletteSteps {
  __m128i v;
  static constexpr std::size_t kStep = 16;
  static constexpr std::size_t kGroup = 8;
  CORVELLE_TARGET_SSSE3 void Load(const std::uint8_t* indices) { v = Load128(indices); }
  CORVELLE_TARGET_SSSE3 std::uint64_t SameAsHead() const {
    static constexpr auto kHeads =
        ShuffleControl<16>([](std::size_t b) { return controls::GroupHead(b, 8); });
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_shuffle_epi8(v, Control128(kHeads)))));
  }
  CORVELLE_TARGET_SSSE3 bool StoreStep(const std::uint8_t* indices, const Pixel* table,
                                       std::uint8_t* to) const {
    if (SameAsHead() != 0xFFFFu || indices[0] != indices[8]) return false;
    const __m128i pixel = _mm_set1_epi32(static_cast<int>(table[indices[0]]));
    for (std::size_t k = 0; k < 4; ++k) Store128(to + 16 * k, pixel);
    return true;
  }
  CORVELLE_TARGET_SSSE3 static void Fill(std::uint8_t* to, Pixel value) {
    const __m128i pixel = _mm_set1_epi32(static_cast<int>(value));
    Store128(to, pixel);
    Store128(to + 16, pixel);
  }
};

CORVELLE_TARGET_SSSE3 void RowTable8(const std::uint8_t* CORVELLE_RESTRICT source,
                                     std::uint8_t* CORVELLE_RESTRICT destination,
                                     std::size_t pixels, const PixelTables& tables) {
  PaletteRunsRow<PaletteSteps>(source, destination, pixels, tables);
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

// Two RGB pixels (12 bytes) into (b, g, r, -) lanes; the cleared bytes become 0.
template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i RgbMask() {
  static constexpr auto kMask = ShuffleControl<16>(controls::Rgb16ToBgra<kBigEndian>);
  return Control128(kMask);
}

// (r, g, b, a) lanes of two RGBA pixels to (b, g, r, a).
template <bool kBigEndian>
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i RgbaMask() {
  static constexpr auto kMask = ShuffleControl<16>(controls::Rgba16ToBgra<kBigEndian>);
  return Control128(kMask);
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

// Grey pixels 2k and 2k + 1 of a 16-byte load of samples into (v, v, v, -) lanes.
template <bool kBigEndian>
struct GreyMasks {
  static constexpr std::array<cpu::Control<16>, 4> kMasks = [] {
    std::array<cpu::Control<16>, 4> masks{};
    for (std::size_t k = 0; k < 4; ++k) {
      masks[k] = ShuffleControl<16>(
          [k](std::size_t b) { return controls::Grey16ToBgra<kBigEndian>(b, 2 * k); });
    }
    return masks;
  }();
};

// White is zero complements the lanes (an alpha lane of 0 becomes 65535 too).
template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_SSSE3 void RowGrey16(const std::uint8_t* CORVELLE_RESTRICT source,
                                     std::uint8_t* CORVELLE_RESTRICT destination,
                                     std::size_t pixels) {
  using Masks = GreyMasks<kBigEndian>;
  const __m128i masks[4] = {Control128(Masks::kMasks[0]), Control128(Masks::kMasks[1]),
                            Control128(Masks::kMasks[2]), Control128(Masks::kMasks[3])};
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

// The high byte of lane first + b / 4 at blue, green and red of pixel b / 4; alpha cleared.
constexpr int SpreadHighBytes(std::size_t b, std::size_t first) {
  return b % 4 == 3 ? cpu::kClearByte : static_cast<int>(2 * (first + b / 4) + 1);
}

// Grey: eight samples are rounded at once, then the high byte of each lane is spread over blue,
// green and red of its pixel.
template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_SSSE3 void RowGrey16To8(const std::uint8_t* CORVELLE_RESTRICT source,
                                        std::uint8_t* CORVELLE_RESTRICT destination,
                                        std::size_t pixels) {
  // The bytes of each lane swapped; then the high byte of lane p (of the low or high four)
  // spread over blue, green and red of pixel p, alpha cleared.
  static constexpr auto kSwap = ShuffleControl<16>([](std::size_t b) { return b ^ 1; });
  static constexpr auto kSpreadLow =
      ShuffleControl<16>([](std::size_t b) { return SpreadHighBytes(b, 0); });
  static constexpr auto kSpreadHigh =
      ShuffleControl<16>([](std::size_t b) { return SpreadHighBytes(b, 4); });
  const __m128i swap = Control128(kSwap);
  const __m128i spreadLow = Control128(kSpreadLow);
  const __m128i spreadHigh = Control128(kSpreadHigh);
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
