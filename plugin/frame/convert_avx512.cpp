// The AVX-512 row kernels (F, BW, VL and VBMI): one byte permute across a whole 64-byte register,
// and masked loads and stores for a row's last pixels, so that no load reaches past the row's
// last byte and no store past its last pixel.
#include "cpu/compiler.h"

#if CORVELLE_HAS_AVX512_KERNELS
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "cpu/shuffle_control.h"
#include "cpu/simd_avx512.h"
#include "frame/convert_controls.h"
#include "frame/convert_kernels.h"
#include "frame/convert_palette_runs.h"

namespace corvelle::frame {

namespace {

using cpu::Control512;
using cpu::FirstBytes;
using cpu::PermuteBytes;
using cpu::ShuffleControl;

// One register of a row's target pixels from its source pixels: the kStepPixels pixels at
// `from` that `mask` keeps (the bytes past them neither read nor able to fault).
using Step512 = __m512i (*)(const std::uint8_t* from, std::uint64_t mask);

// A row converted one register at a time, kStepPixels pixels of kSourceBytes bytes becoming
// 64 bytes of the target's pixels. Four steps a round, so that the loop's own counting does not
// hold back the stores; the row's last pixels take a masked step.
template <std::size_t kStepPixels, std::size_t kSourceBytes, Step512 kStep>
CORVELLE_TARGET_AVX512 void RowBySteps(const std::uint8_t* CORVELLE_RESTRICT source,
                                       std::uint8_t* CORVELLE_RESTRICT destination,
                                       std::size_t pixels) {
  constexpr std::size_t kTargetBytes = 64 / kStepPixels;
  std::size_t i = 0;
  for (; i + 4 * kStepPixels <= pixels; i += 4 * kStepPixels) {
    for (std::size_t k = 0; k < 4; ++k) {
      _mm512_storeu_si512(destination + kTargetBytes * (i + kStepPixels * k),
                          kStep(source + kSourceBytes * (i + kStepPixels * k),
                                FirstBytes(kSourceBytes * kStepPixels)));
    }
  }
  for (; i < pixels; i += kStepPixels) {
    const std::size_t n = pixels - i < kStepPixels ? pixels - i : kStepPixels;
    _mm512_mask_storeu_epi8(destination + kTargetBytes * i, FirstBytes(kTargetBytes * n),
                            kStep(source + kSourceBytes * i, FirstBytes(kSourceBytes * n)));
  }
}

template <std::size_t kStepPixels, std::size_t kSourceBytes, Step512 kStep>
CORVELLE_TARGET_AVX512 void NarrowBySteps(const std::uint8_t* CORVELLE_RESTRICT source,
                                          std::uint8_t* CORVELLE_RESTRICT destination,
                                          std::size_t pixels, const PixelTables&) {
  RowBySteps<kStepPixels, kSourceBytes, kStep>(source, destination, pixels);
}

// RGB to BGRA: the 48 bytes of sixteen pixels become sixteen words by one byte permute, and
// alpha is or-ed in (the SSSE3 kernel needs four loads, shuffles and stores for them).
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbPixels(const std::uint8_t* from,
                                                                std::uint64_t mask) {
  // The permute reads the low six bits of the cleared alpha byte's control (any byte), and the
  // or replaces it.
  static constexpr auto kIndex = ShuffleControl<64>(controls::Rgb8ToBgra);
  return _mm512_or_si512(PermuteBytes(Control512(kIndex), _mm512_maskz_loadu_epi8(mask, from)),
                         _mm512_set1_epi32(static_cast<int>(kOpaque)));
}

// RGBA to BGRA: the in-lane byte shuffle swaps red and blue of sixteen pixels a register.
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbaPixels(const std::uint8_t* from,
                                                                 std::uint64_t mask) {
  // Within each 16-byte lane.
  static constexpr auto kSwap =
      ShuffleControl<64>([](std::size_t b) { return controls::Rgba8ToBgra(b % 16); });
  return _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(mask, from), Control512(kSwap));
}

// Grey: one 64-byte load holds 64 pixels; four byte permutes spread each sixteen of them over
// blue, green and red of their words, and alpha is or-ed in. White is zero complements the
// samples first.
template <bool kInverted>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i GreySamples(const std::uint8_t* from,
                                                                  std::uint64_t mask) {
  const __m512i v = _mm512_maskz_loadu_epi8(mask, from);
  return kInverted ? _mm512_xor_si512(v, _mm512_set1_epi8(-1)) : v;
}

// Quarter k of 64 samples as sixteen BGRA words: byte 4p + c is sample 16k + p (the alpha
// byte's too, before the or).
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i GreyQuarter(__m512i v, std::size_t k) {
  static constexpr auto kSpread = [] {
    std::array<cpu::Control<64>, 4> spread{};
    for (std::size_t q = 0; q < 4; ++q) {
      spread[q] = ShuffleControl<64>([q](std::size_t b) { return 16 * q + b / 4; });
    }
    return spread;
  }();
  return _mm512_or_si512(PermuteBytes(Control512(kSpread[k]), v),
                         _mm512_set1_epi32(static_cast<int>(kOpaque)));
}

template <bool kInverted>
CORVELLE_TARGET_AVX512 void RowGrey8(const std::uint8_t* CORVELLE_RESTRICT source,
                                     std::uint8_t* CORVELLE_RESTRICT destination,
                                     std::size_t pixels, const PixelTables&) {
  std::size_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    const __m512i v = GreySamples<kInverted>(source + i, FirstBytes(64));
    for (std::size_t k = 0; k < 4; ++k) {
      _mm512_storeu_si512(destination + 4 * i + 64 * k, GreyQuarter(v, k));
    }
  }
  if (i < pixels) {
    const std::size_t rest = pixels - i;
    const __m512i v = GreySamples<kInverted>(source + i, FirstBytes(rest));
    for (std::size_t k = 0; 16 * k < rest; ++k) {
      _mm512_mask_storeu_epi8(destination + 4 * i + 64 * k, FirstBytes(4 * (rest - 16 * k)),
                              GreyQuarter(v, k));
    }
  }
}

// 8-bit palette (convert_palette_runs.h), 64 indices a step. Besides long runs of one index,
// graphics hold many steps of just two (text on paper, the edge between two flat panels): a step
// of at most two indices looks up its one or two pixels and stores four blends of them chosen by
// the byte compare's mask, with no lookup a pixel. Otherwise each quarter of sixteen equal
// indices stores its pixel once.
struct PaletteSteps {
  __m512i v;
  static constexpr std::size_t kStep = 64;
  static constexpr std::size_t kGroup = 16;
  CORVELLE_TARGET_AVX512 void Load(const std::uint8_t* indices) { v = _mm512_loadu_si512(indices); }
  CORVELLE_TARGET_AVX512 bool StoreStep(const std::uint8_t* indices, const Pixel* table,
                                        std::uint8_t* to) const {
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    // a: the step's first index; b: its first other index, or a again.
    const std::uint8_t a = indices[0];
    const std::uint64_t isA = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(a)));
    const std::uint8_t b = isA == kAll ? a : indices[std::countr_zero(~isA)];
    const std::uint64_t isB = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(b)));
    if ((isA | isB) != kAll) return false;
    const __m512i pixelA = _mm512_set1_epi32(static_cast<int>(table[a]));
    const __m512i pixelB = _mm512_set1_epi32(static_cast<int>(table[b]));
    for (std::size_t k = 0; k < 4; ++k) {
      // One mask bit a pixel: bit j of quarter k is index 16k + j.
      const auto lanes = static_cast<__mmask16>(isA >> (16 * k));
      _mm512_storeu_si512(to + 64 * k, _mm512_mask_blend_epi32(lanes, pixelB, pixelA));
    }
    return true;
  }
  CORVELLE_TARGET_AVX512 std::uint64_t SameAsHead() const {
    static constexpr auto kHeads =
        ShuffleControl<64>([](std::size_t b) { return controls::GroupHead(b, 16); });
    return _mm512_cmpeq_epi8_mask(v, PermuteBytes(Control512(kHeads), v));
  }
  CORVELLE_TARGET_AVX512 static void Fill(std::uint8_t* to, Pixel pixel) {
    _mm512_storeu_si512(to, _mm512_set1_epi32(static_cast<int>(pixel)));
  }
};

CORVELLE_TARGET_AVX512 void RowTable8(const std::uint8_t* CORVELLE_RESTRICT source,
                                      std::uint8_t* CORVELLE_RESTRICT destination,
                                      std::size_t pixels, const PixelTables& tables) {
  PaletteRunsRow<PaletteSteps>(source, destination, pixels, tables);
}

// 16-bit RGB: one byte permute takes the 48 bytes of eight pixels to their (b, g, r, -) words,
// bytes swapped for a big-endian file, and the alpha lanes are set to 65535; then the rounding
// average with 0 (the scaling to 0..32768), or the rounding to 8 bits.
template <bool kBigEndian>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbLanes(const std::uint8_t* from,
                                                               std::uint64_t mask) {
  // Across the register; the or replaces the cleared alpha lanes, whatever the permute put there.
  static constexpr auto kIndex = ShuffleControl<64>(controls::Rgb16ToBgra<kBigEndian>);
  const __m512i alpha = _mm512_set1_epi64(static_cast<long long>(0xFFFF000000000000ull));
  return _mm512_or_si512(PermuteBytes(Control512(kIndex), _mm512_maskz_loadu_epi8(mask, from)),
                         alpha);
}

template <bool kBigEndian>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbPixels16(const std::uint8_t* from,
                                                                  std::uint64_t mask) {
  return _mm512_avg_epu16(RgbLanes<kBigEndian>(from, mask), _mm512_setzero_si512());
}

// RGBA: the in-lane byte shuffle turns (r, g, b, a) words into (b, g, r, a), bytes swapped for a
// big-endian file; eight pixels a register.
template <bool kBigEndian>
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i RgbaLanes(const std::uint8_t* from,
                                                                std::uint64_t mask) {
  // Within each 16-byte lane.
  static constexpr auto kSwap =
      ShuffleControl<64>([](std::size_t b) { return controls::Rgba16ToBgra<kBigEndian>(b % 16); });
  return _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(mask, from), Control512(kSwap));
}

// To 8-bit BGRA: (v + 128) / 257 as a pmulhuw and an add, then one two-source byte permute takes
// the high bytes of the 64 lanes of two registers, sixteen pixels.
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i To8High(__m512i v) {
  return _mm512_add_epi16(_mm512_mulhi_epu16(v, _mm512_set1_epi16(static_cast<short>(65281))),
                          _mm512_set1_epi16(128));
}

// Byte j of the result is the high byte of lane j of a, then of b (index 2j + 1; from 64 on the
// permute takes b's bytes).
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i HighBytes(__m512i a, __m512i b) {
  static constexpr auto kHigh = ShuffleControl<64>([](std::size_t j) { return 2 * j + 1; });
  return _mm512_permutex2var_epi8(To8High(a), Control512(kHigh), To8High(b));
}

// Sixteen pixels a step: kLanes takes each eight pixels of kSourceBytes bytes to their 16-bit
// (b, g, r, a) lanes, and HighBytes rounds the two registers' lanes to one register of bytes.
template <std::size_t kSourceBytes, Step512 kLanes>
CORVELLE_TARGET_AVX512 void RowTo8(const std::uint8_t* CORVELLE_RESTRICT source,
                                   std::uint8_t* CORVELLE_RESTRICT destination,
                                   std::size_t pixels) {
  constexpr std::size_t kHalf = 8 * kSourceBytes;  // the source bytes of one register's lanes
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const std::uint8_t* from = source + kSourceBytes * i;
    _mm512_storeu_si512(destination + 4 * i, HighBytes(kLanes(from, FirstBytes(kHalf)),
                                                       kLanes(from + kHalf, FirstBytes(kHalf))));
  }
  if (i < pixels) {
    const std::size_t rest = pixels - i;
    const std::uint8_t* from = source + kSourceBytes * i;
    const __m512i a = kLanes(from, FirstBytes(kSourceBytes * std::min<std::size_t>(rest, 8)));
    const __m512i b = rest > 8 ? kLanes(from + kHalf, FirstBytes(kSourceBytes * (rest - 8)))
                               : _mm512_setzero_si512();
    _mm512_mask_storeu_epi8(destination + 4 * i, FirstBytes(4 * rest), HighBytes(a, b));
  }
}

}  // namespace

void AddAvx512Kernels(ConversionKernels* kernels) {
  kernels->narrow[kRgb8] = NarrowBySteps<16, 3, RgbPixels>;
  kernels->narrow[kRgba8] = NarrowBySteps<16, 4, RgbaPixels>;
  kernels->narrow[kGrey8] = RowGrey8<false>;
  kernels->narrow[kGreyInverted8] = RowGrey8<true>;
  kernels->narrow[kTable8] = RowTable8;
  kernels->to16[kRgb16Little] = RowBySteps<8, 6, RgbPixels16<false>>;
  kernels->to16[kRgb16Big] = RowBySteps<8, 6, RgbPixels16<true>>;
  kernels->to8[kRgb16Little] = RowTo8<6, RgbLanes<false>>;
  kernels->to8[kRgb16Big] = RowTo8<6, RgbLanes<true>>;
  kernels->to8[kRgba16Little] = RowTo8<8, RgbaLanes<false>>;
  kernels->to8[kRgba16Big] = RowTo8<8, RgbaLanes<true>>;
}

}  // namespace corvelle::frame

#endif  // CORVELLE_HAS_AVX512_KERNELS
