// Helpers that the AVX-512 conversion kernels of both pixel formats share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/simd_dispatch.h"

#if CORVELLE_AVX512_KERNELS
#include <immintrin.h>

namespace corvelle::frame {

// The mask of a step's first n bytes (n <= 64) for the masked loads and stores of a row's last
// pixels: the bytes past them are neither read (nor can they fault) nor written.
CORVELLE_ALWAYS_INLINE std::uint64_t FirstBytes(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// vpermb: byte b of the result is byte index[b] (0 to 63) of v. Written as the zero-masking
// form with every lane kept, which compiles to the same instruction: GCC 12's plain form starts
// from an "undefined" register that its own uninitialised-use warning flags.
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i PermuteBytes(__m512i index, __m512i v) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, v);
}

// One register of a row's target pixels from its source pixels: the kStepPixels pixels at
// `from` that `mask` keeps (the bytes past them neither read nor able to fault).
using Step512 = __m512i (*)(const std::uint8_t* from, std::uint64_t mask);

// A row converted one register at a time, kStepPixels pixels of kSourceBytes bytes becoming
// 64 bytes of the target's pixels. Four steps a round, so that the loop's own counting does not
// hold back the stores; the row's last pixels take a masked step, so that no load reaches past
// the row's last byte and no store past its last pixel.
template <std::size_t kStepPixels, std::size_t kSourceBytes, Step512 kStep>
CORVELLE_TARGET_AVX512 void RowBySteps512(const std::uint8_t* __restrict source,
                                          std::uint8_t* __restrict destination,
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

}  // namespace corvelle::frame

#endif  // CORVELLE_AVX512_KERNELS
