// Which build of a decoder's hot loop runs: the x86-64 baseline, or one for x86-64-v3.
//
// The LZW decoder runs near six instructions a cycle, so its speed follows its instruction
// count. x86-64-v3 (AVX2, BMI1 and BMI2, LZCNT, MOVBE, FMA, F16C) takes instructions off it:
// BMI2's shifts by a register (shlx, shrx) set no flags and need no copy of the shifted value
// nor the count in CL, VEX forms have a third operand, MOVBE loads big-endian bits in one
// instruction, and one AVX register holds a 32-byte chunk. With GCC or Clang on x86-64 the
// decoder is therefore compiled a second time with those instructions (a target attribute on a
// second instantiation, so that nothing else in the program is built for them) and that build is
// chosen at run time when the processor and the system support it. GCC for Windows gets only the
// baseline build: it cannot keep 32-byte stack slots aligned on Win64, so an AVX spill could
// fault (frame/simd_dispatch.h says the same of the conversions). Other compilers get the
// baseline build only.
#pragma once

#include <atomic>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && \
    !(defined(_WIN32) && !defined(__clang__))
#include <cpuid.h>
#define CORVELLE_X86_64_V3_BUILDS 1
#define CORVELLE_TARGET_X86_64_V3 __attribute__((target("arch=x86-64-v3")))
#else
#define CORVELLE_X86_64_V3_BUILDS 0
#endif

namespace corvelle::codecs {

// The instruction sets a decoder may have a build for, narrowest first.
enum class IsaLevel : int { kBaseline = 0, kX86_64V3 = 1 };

namespace detail {
inline std::atomic<int> gIsaCap{static_cast<int>(IsaLevel::kX86_64V3)};

// Whether the processor has every x86-64-v3 instruction set and the system saves the AVX
// registers' upper halves across context switches (without the latter, AVX instructions fault).
inline bool ProcessorRunsX86_64V3() {
#if CORVELLE_X86_64_V3_BUILDS
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  // SSE3, SSSE3, FMA, CMPXCHG16B, SSE4.1, SSE4.2, MOVBE, POPCNT, OSXSAVE, AVX, F16C.
  constexpr unsigned kLeaf1 = 1u << 0 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 19 | 1u << 20 |
                              1u << 22 | 1u << 23 | 1u << 27 | 1u << 28 | 1u << 29;
  if ((c & kLeaf1) != kLeaf1) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6u) != 6u) return false;  // XMM and YMM state
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  constexpr unsigned kLeaf7 = 1u << 3 | 1u << 5 | 1u << 8;  // BMI1, AVX2, BMI2
  if ((b & kLeaf7) != kLeaf7) return false;
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d) == 0) return false;
  constexpr unsigned kExtended = 1u << 0 | 1u << 5;  // LAHF/SAHF, LZCNT
  return (c & kExtended) == kExtended;
#else
  return false;
#endif
}
}  // namespace detail

// The widest level that this build has code for and that the processor and system support.
// Asked once (CPUID is slow under a hypervisor).
inline IsaLevel SupportedIsaLevel() {
  static const IsaLevel supported =
      detail::ProcessorRunsX86_64V3() ? IsaLevel::kX86_64V3 : IsaLevel::kBaseline;
  return supported;
}

// The level the decoders use: the supported one, unless the tests asked for a narrower one.
inline IsaLevel ActiveIsaLevel() {
  const int cap = detail::gIsaCap.load(std::memory_order_relaxed);
  const int supported = static_cast<int>(SupportedIsaLevel());
  return static_cast<IsaLevel>(supported < cap ? supported : cap);
}

namespace testing {
// Runs the build of at most `level` even where a wider one could run, so that tests cover each.
inline void LimitIsaLevel(IsaLevel level) { detail::gIsaCap.store(static_cast<int>(level)); }
}  // namespace testing

}  // namespace corvelle::codecs
