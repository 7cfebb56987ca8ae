// The predictor's row loops for SSSE3, 16 bytes at a time (predictor_kernels.h).
#include "cpu/compiler.h"

#if CORVELLE_HAS_SSSE3_KERNELS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "codecs/predictor_kernels.h"
#include "codecs/predictor_vector.h"
#include "cpu/simd_ssse3.h"

namespace corvelle::codecs {
namespace {

// Stride-kC prefix sums inside a 16-byte vector.
template <unsigned kC>
CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i LanePrefix128(__m128i x) {
  // Each step doubles the pixels summed per byte: for kC = 3 the shifts of 3, 6 and 12 bytes cover
  // 2, 4, then 8 pixels, more than 16 bytes hold.
  x = _mm_add_epi8(x, _mm_slli_si128(x, kC));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 2 * kC));
  if constexpr (4 * kC < 16) x = _mm_add_epi8(x, _mm_slli_si128(x, 4 * kC));
  if constexpr (8 * kC < 16) x = _mm_add_epi8(x, _mm_slli_si128(x, 8 * kC));
  return x;
}

template <unsigned kC>
CORVELLE_TARGET_SSSE3 void UndoRowSsse3(const std::uint8_t* source, std::uint8_t* row,
                                        std::size_t bytes) {
  using P = Patterns<kC, 16>;
  const __m128i next = cpu::Control128(P::kNext);
  const __m128i phase = cpu::Control128(P::kPhase);
  __m128i carry = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    // The block is loaded before its store, so source and row may be the same buffer.
    const __m128i sums = LanePrefix128<kC>(cpu::Load128(source + i));
    cpu::Store128(row + i, _mm_add_epi8(sums, carry));
    // With kC = 3, byte 0 is channel 1 in the second block but channel 2 in the third, so it takes
    // the carry's byte 1.
    if constexpr (16 % kC != 0) carry = _mm_shuffle_epi8(carry, phase);
    // Adds sums without the old carry, which carry already holds; adding the stored row would
    // count it twice.
    carry = _mm_add_epi8(carry, _mm_shuffle_epi8(sums, next));
  }
  // A row under 16 bytes arrives with i = 0, so the tail also copies its first pixel.
  UndoRowTail(source, row, i, bytes, kC);
}

}  // namespace

void AddSsse3Kernels(PredictorKernels* kernels) {
  kernels->grey = UndoRowSsse3<1>;
  kernels->rgb = UndoRowSsse3<3>;
  kernels->rgba = UndoRowSsse3<4>;
}

}  // namespace corvelle::codecs

#endif  // CORVELLE_HAS_SSSE3_KERNELS
