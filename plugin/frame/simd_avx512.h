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

}  // namespace corvelle::frame

#endif  // CORVELLE_AVX512_KERNELS
