// The helpers every SSSE3 kernel file uses (conversions, predictor): unaligned loads and stores
// of 16 bytes, and a constant control (shuffle_control.h) as a register.
//
// Included by the SSSE3 kernel files only; each helper carries the level's target, is inlined
// into the kernels, which carry it too, and has internal linkage, like every helper of a kernel
// file.
#pragma once

#include "cpu/compiler.h"

#if CORVELLE_HAS_SSSE3_KERNELS
#include <immintrin.h>

#include <cstdint>

#include "cpu/shuffle_control.h"

namespace corvelle::cpu {
// Of internal linkage, so that each kernel file has its own copies.
namespace {

CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i Load128(const void* from) {
  return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE void Store128(void* to, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(to), v);
}

CORVELLE_TARGET_SSSE3 CORVELLE_ALWAYS_INLINE __m128i Control128(const Control<16>& control) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(control.data()));
}

}  // namespace
}  // namespace corvelle::cpu

#endif  // CORVELLE_HAS_SSSE3_KERNELS
