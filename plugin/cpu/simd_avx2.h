// The helpers every AVX2 kernel file uses (conversions, predictor): unaligned loads and stores
// of 32 bytes, two 16-byte loads as one register's lanes, and a constant control
// (shuffle_control.h) as a register.
//
// Included by the AVX2 kernel files only; each helper carries the level's target, is inlined
// into the kernels, which carry it too, and has internal linkage, like every helper of a kernel
// file.
#pragma once

#include "cpu/compiler.h"

#if CORVELLE_HAS_AVX2_KERNELS
#include <immintrin.h>

#include <cstdint>

#include "cpu/shuffle_control.h"

namespace corvelle::cpu {
// Of internal linkage, so that each kernel file has its own copies.
namespace {

CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE __m256i Load256(const void* from) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(from));
}

CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE void Store256(void* to, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(to), v);
}

// The 16 bytes at `low` in the low lane, those at `high` in the high lane.
CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE __m256i LoadTwo128(const void* low, const void* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
      _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}

CORVELLE_TARGET_AVX2 CORVELLE_ALWAYS_INLINE __m256i Control256(const Control<32>& control) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(control.data()));
}

}  // namespace
}  // namespace corvelle::cpu

#endif  // CORVELLE_HAS_AVX2_KERNELS
