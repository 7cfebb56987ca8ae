// The conversion loops are plain indexed loops left to the compiler's auto-vectoriser. The x86-64
// baseline (SSE2) has no byte shuffle, so some layouts (three samples a pixel, say) stay scalar
// there; on x86-64 with GCC or Clang each conversion is therefore compiled a second time for a
// wider instruction set and that clone is chosen at run time when the processor and the system
// support it. The clone targets AVX2, except with GCC for Windows, which cannot keep 32-byte
// stack slots aligned on Win64 (an AVX spill could fault); there it targets SSSE3, whose 16-byte
// vectors need no more than the ABI's stack alignment.
#pragma once

#include <atomic>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define CORVELLE_SIMD_CLONES 1
#if defined(_WIN32) && !defined(__clang__)
#define CORVELLE_CLONE_ISA "ssse3"
#else
#define CORVELLE_CLONE_ISA "avx2"
#endif
#define CORVELLE_TARGET_CLONE __attribute__((target(CORVELLE_CLONE_ISA)))
#define CORVELLE_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define CORVELLE_SIMD_CLONES 0
#define CORVELLE_ALWAYS_INLINE __forceinline
#else
#define CORVELLE_SIMD_CLONES 0
#define CORVELLE_ALWAYS_INLINE inline
#endif

namespace corvelle::frame {

namespace detail {
inline std::atomic<bool> gBaselineOnly{false};
}  // namespace detail

// Whether the wider clones may run: built with them, the processor and system support their
// instruction set, and the tests have not asked for the baseline loops.
inline bool UseSimdClones() {
#if CORVELLE_SIMD_CLONES
  return !detail::gBaselineOnly.load(std::memory_order_relaxed) &&
         __builtin_cpu_supports(CORVELLE_CLONE_ISA);
#else
  return false;
#endif
}

namespace testing {
// Runs the baseline loops even where the clones could run, so that tests cover both.
inline void ForceBaselineConversions(bool on) { detail::gBaselineOnly.store(on); }
}  // namespace testing

}  // namespace corvelle::frame
