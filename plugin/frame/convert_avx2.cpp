// The AVX2 row kernels: 32-byte registers where the layout's loads or stores are the limit of
// the SSSE3 kernels (palette runs, bilevel bytes, 16-bit RGB and grey into 16-bit BGRA).
#include "cpu/compiler.h"

#if CORVELLE_HAS_AVX2_KERNELS
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "cpu/shuffle_control.h"
#include "cpu/simd_avx2.h"
#include "frame/convert_controls.h"
#include "frame/convert_kernels.h"
#include "frame/convert_palette_runs.h"

namespace corvelle::frame {

namespace {

using cpu::Control256;
using cpu::Load256;
using cpu::LoadTwo128;
using cpu::ShuffleControl;
using cpu::Store256;

// 8-bit palette (convert_palette_runs.h), 32 indices a step. A step of one index stores its
// pixel four times; otherwise each quarter of eight equal indices stores it once.
struct PaletteSteps {
  __m256i v;
  static constexpr std::size_t kStep = 32;
  static constexpr std::size_t kGroup = 8;
  CORVELLE_TARGET_AVX2 void Load(const std::uint8_t* indices) { v = Load256(indices); }
  CORVELLE_TARGET_AVX2 bool StoreStep(const std::uint8_t* indices, const Pixel* table,
                                      std::uint8_t* to) const {
    const __m256i all = _mm256_broadcastb_epi8(_mm256_castsi256_si128(v));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, all)) != -1) return false;
    const __m256i pixel = _mm256_set1_epi32(static_cast<int>(table[indices[0]]));
    for (std::size_t k = 0; k < 4; ++k) Store256(to + 32 * k, pixel);
    return true;
  }
  CORVELLE_TARGET_AVX2 std::uint64_t SameAsHead() const {
    // The shuffle stays inside each 16-byte lane, whose two groups it serves.
    static constexpr auto kHeads =
        ShuffleControl<32>([](std::size_t b) { return controls::GroupHead(b % 16, 8); });
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(v, Control256(kHeads)))));
  }
  CORVELLE_TARGET_AVX2 static void Fill(std::uint8_t* to, Pixel pixel) {
    Store256(to, _mm256_set1_epi32(static_cast<int>(pixel)));
  }
};

CORVELLE_TARGET_AVX2 void RowTable8(const std::uint8_t* CORVELLE_RESTRICT source,
                                    std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
                                    const PixelTables& tables) {
  PaletteRunsRow<PaletteSteps>(source, destination, pixels, tables);
}

// 1 bit a pixel by the eight-pixel table, one 32-byte load and store a source byte (at one
// source byte per eight pixels the stores are the limit).
CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE void CopyOctet(const std::uint8_t* source,
                                                           std::uint8_t* destination,
                                                           const Pixel* octets, std::size_t j) {
  Store256(destination + 32 * j, Load256(octets + 8 * std::size_t{source[j]}));
}

CORVELLE_TARGET_AVX2 void RowTable1(const std::uint8_t* CORVELLE_RESTRICT source,
                                    std::uint8_t* CORVELLE_RESTRICT destination, std::size_t pixels,
                                    const PixelTables& tables) {
  const Pixel* CORVELLE_RESTRICT octets = tables.octets;
  const std::size_t whole = pixels / 8;
  // Eight bytes a step where they are all 0 or all 0xFF (the plain paper and the solid ink of
  // a bilevel page): eight stores of one table entry held in a register, no lookups.
  const __m256i none = Load256(octets);
  const __m256i all = Load256(octets + 8 * 255);
  std::size_t j = 0;
  for (; j + 8 <= whole; j += 8) {
    std::uint64_t word;
    std::memcpy(&word, source + j, sizeof word);
    if (word == 0 || word == ~std::uint64_t{0}) {
      const __m256i same = word == 0 ? none : all;
      for (std::size_t k = 0; k < 8; ++k) Store256(destination + 32 * (j + k), same);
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
  plain::RowTable1(source + whole, destination + 32 * whole, pixels - whole * 8, tables);
}

// 16-bit samples into 16-bit BGRA as the SSSE3 kernels do it, two 16-byte lanes a register:
// the in-lane shuffle, alpha lanes of 65535, and the rounding average with 0.
CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE __m256i AlphaLanes() {
  return _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
}

// Two RGB pixels (12 bytes) of each lane into (b, g, r, -) lanes; cleared bytes become 0.
template <bool kBigEndian>
inline constexpr auto kRgbControl = ShuffleControl<32>([](std::size_t b) {
  return controls::Rgb16ToBgra<kBigEndian>(b % 16);
});

template <bool kBigEndian>
CORVELLE_TARGET_AVX2 void RowRgb16(const std::uint8_t* CORVELLE_RESTRICT source,
                                   std::uint8_t* CORVELLE_RESTRICT destination,
                                   std::size_t pixels) {
  const __m256i mask = Control256(kRgbControl<kBigEndian>);
  const __m256i alpha = AlphaLanes();
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  // Eight pixels a step; the last load starts at 6i + 36 and ends at byte 6i + 52.
  for (; i + 9 <= pixels; i += 8) {
    const std::uint8_t* from = source + 6 * i;
    for (std::size_t k = 0; k < 2; ++k) {
      const __m256i v = LoadTwo128(from + 24 * k, from + 24 * k + 12);
      Store256(destination + 8 * i + 32 * k,
               _mm256_avg_epu16(_mm256_or_si256(_mm256_shuffle_epi8(v, mask), alpha), zero));
    }
  }
  plain::kTo16[kRgb16Little + kBigEndian](source + 6 * i, destination + 8 * i, pixels - i);
}

// Grey: a 16-byte load of eight samples in both lanes; each register holds four pixels, the
// low lane two and the high lane the next two. White is zero complements the lanes (an alpha
// lane of 0 becomes 65535 too).
template <bool kBigEndian>
inline constexpr cpu::Control<32> kGreyControls[2] = {
    ShuffleControl<32>([](std::size_t b) { return controls::Grey16ToBgra<kBigEndian>(b, 0); }),
    ShuffleControl<32>([](std::size_t b) { return controls::Grey16ToBgra<kBigEndian>(b, 4); })};

template <bool kBigEndian, bool kWhiteIsZero>
CORVELLE_TARGET_AVX2 void RowGrey16(const std::uint8_t* CORVELLE_RESTRICT source,
                                    std::uint8_t* CORVELLE_RESTRICT destination,
                                    std::size_t pixels) {
  const __m256i masks[2] = {Control256(kGreyControls<kBigEndian>[0]),
                            Control256(kGreyControls<kBigEndian>[1])};
  const __m256i fill = kWhiteIsZero ? _mm256_set1_epi8(-1) : AlphaLanes();
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m256i v = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i)));
    for (std::size_t k = 0; k < 2; ++k) {
      const __m256i shuffled = _mm256_shuffle_epi8(v, masks[k]);
      const __m256i filled =
          kWhiteIsZero ? _mm256_xor_si256(shuffled, fill) : _mm256_or_si256(shuffled, fill);
      Store256(destination + 8 * i + 32 * k, _mm256_avg_epu16(filled, zero));
    }
  }
  constexpr int kLayout = (kWhiteIsZero ? kGreyInverted16Little : kGrey16Little) + kBigEndian;
  plain::kTo16[kLayout](source + 2 * i, destination + 8 * i, pixels - i);
}

}  // namespace

void AddAvx2Kernels(ConversionKernels* kernels) {
  kernels->narrow[kTable8] = RowTable8;
  kernels->narrow[kTable1] = RowTable1;
  kernels->to16[kRgb16Little] = RowRgb16<false>;
  kernels->to16[kRgb16Big] = RowRgb16<true>;
  kernels->to16[kGrey16Little] = RowGrey16<false, false>;
  kernels->to16[kGrey16Big] = RowGrey16<true, false>;
  kernels->to16[kGreyInverted16Little] = RowGrey16<false, true>;
  kernels->to16[kGreyInverted16Big] = RowGrey16<true, true>;
}

}  // namespace corvelle::frame

#endif  // CORVELLE_HAS_AVX2_KERNELS
