// The helpers every AVX-512 kernel file uses (F, BW, VL and VBMI): the byte masks of a step's
// first bytes, the byte permute across a register, and a constant control (shuffle_control.h)
// as a register.
//
// Included by the AVX-512 kernel files only; each helper carries the level's target, is inlined
// into the kernels, which carry it too, and has internal linkage, like every helper of a kernel
// file.
#pragma once

#include "cpu/compiler.h"

#if CORVELLE_HAS_AVX512_KERNELS
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cpu/shuffle_control.h"

namespace corvelle::cpu {
// Of internal linkage, so that each kernel file has its own copies.
namespace {

// The mask of a step's first n bytes (n <= 64) for the masked loads and stores of a row's last
// bytes: the bytes past them are neither read (nor can they fault) nor written.
CORVELLE_ALWAYS_INLINE std::uint64_t FirstBytes(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// vpermb: byte b of the result is byte index[b] (0 to 63) of v. Written as the zero-masking
// form with every lane kept, which compiles to the same instruction: GCC 12's plain form starts
// from an "undefined" register that its own uninitialised-use warning flags.
CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i PermuteBytes(__m512i index, __m512i v) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, v);
}

CORVELLE_TARGET_AVX512 CORVELLE_ALWAYS_INLINE __m512i Control512(const Control<64>& control) {
  return _mm512_load_si512(control.data());
}

}  // namespace
}  // namespace corvelle::cpu

#endif  // CORVELLE_HAS_AVX512_KERNELS
