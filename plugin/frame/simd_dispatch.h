// How the conversions choose their code at run time.
//
// The conversion loops are plain indexed loops left to the compiler's auto-vectoriser. The x86-64
// baseline (SSE2) has no byte shuffle, so some layouts (three samples a pixel, say) stay scalar
// there; on x86-64 with GCC or Clang each conversion is therefore compiled a second time for a
// wider instruction set and that clone is chosen at run time when the processor and the system
// support it. The clone targets AVX2, except with GCC for Windows, which cannot keep 32-byte
// stack slots aligned on Win64 (an AVX spill could fault); there it targets SSSE3, whose 16-byte
// vectors need no more than the ABI's stack alignment.
//
// The layouts where even the clone stays far from memory speed (three samples a pixel, 16-bit
// greyscale, palette runs) have hand-written kernels for SSSE3 and AVX2 as well. AVX-512 (F, BW,
// VL and VBMI: one byte permute across a whole 64-byte register, and masked loads and stores for
// a row's last pixels) has kernels for 8-bit RGB, RGBA, grey and palette rows, 16-bit RGB into
// either format and 16-bit RGBA into 8-bit BGRA, each kept because it beat the narrower code on
// a 4K frame. The AVX2 and AVX-512 kernels are left out of GCC's Windows build for the same
// reason as the clone (64-byte slots fare no better than 32-byte ones).
#pragma once

#include <algorithm>
#include <atomic>

#include "cpu/cpu.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define CORVELLE_SIMD_CLONES 1
#if defined(_WIN32) && !defined(__clang__)
#define CORVELLE_CLONE_ISA "ssse3"
#define CORVELLE_AVX2_KERNELS 0
#define CORVELLE_AVX512_KERNELS 0
#else
#define CORVELLE_CLONE_ISA "avx2"
#define CORVELLE_AVX2_KERNELS 1
#define CORVELLE_AVX512_KERNELS 1
#endif
#define CORVELLE_TARGET_CLONE __attribute__((target(CORVELLE_CLONE_ISA)))
#define CORVELLE_TARGET_SSSE3 __attribute__((target("ssse3")))
#define CORVELLE_TARGET_AVX2 __attribute__((target("avx2")))
#define CORVELLE_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define CORVELLE_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define CORVELLE_SIMD_CLONES 0
#define CORVELLE_AVX2_KERNELS 0
#define CORVELLE_AVX512_KERNELS 0
#define CORVELLE_ALWAYS_INLINE __forceinline
#else
#define CORVELLE_SIMD_CLONES 0
#define CORVELLE_AVX2_KERNELS 0
#define CORVELLE_AVX512_KERNELS 0
#define CORVELLE_ALWAYS_INLINE inline
#endif

namespace corvelle::frame {

// The instruction sets the conversions have code for, narrowest first.
enum class SimdLevel : int { kBaseline = 0, kSsse3 = 1, kAvx2 = 2, kAvx512 = 3 };
constexpr SimdLevel kWidestSimdLevel = SimdLevel::kAvx512;

namespace detail {
inline std::atomic<int> gSimdCap{static_cast<int>(kWidestSimdLevel)};
}  // namespace detail

// The widest level that this build has code for and that the processor and system support
// (cpu.h: AVX levels only where the system saves the wider registers).
inline SimdLevel SupportedSimdLevel() {
#if CORVELLE_SIMD_CLONES
  const auto level = static_cast<SimdLevel>(static_cast<int>(cpu::SupportedSimdLevel()));
#if !CORVELLE_AVX2_KERNELS
  return std::min(level, SimdLevel::kSsse3);
#else
  return level;
#endif
#else
  return SimdLevel::kBaseline;
#endif
}

// The level the conversions use: the supported one, unless the tests asked for a narrower one.
inline SimdLevel ActiveSimdLevel() {
  const int cap = detail::gSimdCap.load(std::memory_order_relaxed);
  return static_cast<SimdLevel>(std::min(static_cast<int>(SupportedSimdLevel()), cap));
}

// Whether the auto-vectorised clones may run: built with them and their instruction set active.
inline bool UseSimdClones() {
#if CORVELLE_SIMD_CLONES
#if CORVELLE_AVX2_KERNELS
  return ActiveSimdLevel() >= SimdLevel::kAvx2;
#else
  return ActiveSimdLevel() >= SimdLevel::kSsse3;
#endif
#else
  return false;
#endif
}

namespace testing {
// Runs the code of at most `level` even where wider code could run, so that tests cover each.
inline void LimitSimdLevel(SimdLevel level) { detail::gSimdCap.store(static_cast<int>(level)); }
// Runs the baseline loops (true) or whatever this machine supports (false).
inline void ForceBaselineConversions(bool on) {
  LimitSimdLevel(on ? SimdLevel::kBaseline : kWidestSimdLevel);
}
}  // namespace testing

}  // namespace corvelle::frame
