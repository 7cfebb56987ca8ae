// The predictor's row loops for AVX2, 32 bytes at a time (predictor_kernels.h).
#include "cpu/compiler.h"

#if CORVELLE_HAS_AVX2_KERNELS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "codecs/predictor_kernels.h"
#include "codecs/predictor_vector.h"
#include "cpu/simd_avx2.h"

namespace corvelle::codecs {
namespace {

// Stride-kC prefix sums inside each 16-byte lane.
template <unsigned kC>
CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE __m256i LanePrefix256(__m256i x) {
  x = _mm256_add_epi8(x, _mm256_slli_si256(x, kC));
  x = _mm256_add_epi8(x, _mm256_slli_si256(x, 2 * kC));
  if constexpr (4 * kC < 16) x = _mm256_add_epi8(x, _mm256_slli_si256(x, 4 * kC));
  if constexpr (8 * kC < 16) x = _mm256_add_epi8(x, _mm256_slli_si256(x, 8 * kC));
  return x;
}

template <unsigned kC>
CORVELLE_TARGET_AVX2 void UndoRowAvx2(const std::uint8_t* source, std::uint8_t* row,
                                      std::size_t bytes) {
  using P = Patterns<kC, 32>;
  const __m256i next = cpu::Control256(P::kNext);
  const __m256i phase = cpu::Control256(P::kPhase);
  const __m256i laneCarry = cpu::Control256(P::kLaneCarry);
  __m256i carry = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    __m256i sums = LanePrefix256<kC>(cpu::Load256(source + i));
    // The low lane's sums, carried into the high lane (0x08: low lane zero, high lane = low).
    sums = _mm256_add_epi8(
        sums, _mm256_shuffle_epi8(_mm256_permute2x128_si256(sums, sums, 0x08), laneCarry));
    cpu::Store256(row + i, _mm256_add_epi8(sums, carry));
    if constexpr (32 % kC != 0) carry = _mm256_shuffle_epi8(carry, phase);
    // 0x11: the high lane in both lanes.
    carry = _mm256_add_epi8(carry,
                            _mm256_shuffle_epi8(_mm256_permute2x128_si256(sums, sums, 0x11), next));
  }
  UndoRowTail(source, row, i, bytes, kC);
}

}  // namespace

void AddAvx2Kernels(PredictorKernels* kernels) {
  kernels->grey = UndoRowAvx2<1>;
  kernels->rgb = UndoRowAvx2<3>;
  kernels->rgba = UndoRowAvx2<4>;
}

}  // namespace corvelle::codecs

#endif  // CORVELLE_HAS_AVX2_KERNELS
