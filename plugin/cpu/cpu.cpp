// The processor query (cpuid, xgetbv) and the CORVELLE_SIMD cap.
#include "cpu/cpu.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "cpu/compiler.h"

#if CORVELLE_X86_64
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace corvelle::cpu {
namespace {

#if CORVELLE_X86_64
struct Registers {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers Cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  Registers r;
#if defined(_MSC_VER)
  int values[4] = {};
  __cpuidex(values, static_cast<int>(leaf), static_cast<int>(subleaf));
  r.eax = static_cast<std::uint32_t>(values[0]);
  r.ebx = static_cast<std::uint32_t>(values[1]);
  r.ecx = static_cast<std::uint32_t>(values[2]);
  r.edx = static_cast<std::uint32_t>(values[3]);
#else
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

// XCR0: which register states the system saves on a context switch. Read only where cpuid says
// the system has enabled xgetbv (OSXSAVE).
std::uint64_t ExtendedControlRegister0() {
#if defined(_MSC_VER)
  return _xgetbv(0);
#else
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
#endif
}
#endif

bool Bit(std::uint32_t value, int bit) { return ((value >> bit) & 1u) != 0; }

}  // namespace

CpuFeatures QueryCpuFeatures() {
  CpuFeatures features;
#if CORVELLE_X86_64
  const std::uint32_t maxLeaf = Cpuid(0, 0).eax;
  if (maxLeaf < 1) return features;
  const Registers leaf1 = Cpuid(1, 0);
  features.ssse3 = Bit(leaf1.ecx, 9);
  const bool osxsave = Bit(leaf1.ecx, 27);
  const bool avx = Bit(leaf1.ecx, 28);
  if (!osxsave || !avx || maxLeaf < 7) return features;
  const std::uint64_t xcr0 = ExtendedControlRegister0();
  // XMM and YMM states (bits 1 and 2); the opmask and both halves of the ZMM states (5 to 7).
  const bool ymmSaved = (xcr0 & 0x6) == 0x6;
  const bool zmmSaved = ymmSaved && (xcr0 & 0xe0) == 0xe0;
  const Registers leaf7 = Cpuid(7, 0);
  features.avx2 = ymmSaved && Bit(leaf7.ebx, 5);
  features.avx512 = zmmSaved && Bit(leaf7.ebx, 16) /* F */ && Bit(leaf7.ebx, 30) /* BW */ &&
                    Bit(leaf7.ebx, 31) /* VL */ && Bit(leaf7.ecx, 1) /* VBMI */;
#endif
  return features;
}

SimdLevel LevelOf(const CpuFeatures& features) {
  // Each level includes the ones below it; a processor with a gap (AVX2 without SSSE3 exists in
  // no product, but an emulator may say so) gets the highest level whose whole ladder it has.
  if (!CORVELLE_HAS_SSSE3_KERNELS || !features.ssse3) return SimdLevel::kBaseline;
  if (!CORVELLE_HAS_AVX2_KERNELS || !features.avx2) return SimdLevel::kSsse3;
  if (!CORVELLE_HAS_AVX512_KERNELS || !features.avx512) return SimdLevel::kAvx2;
  return SimdLevel::kAvx512;
}

SimdLevel SupportedSimdLevel() {
  static const SimdLevel supported = LevelOf(QueryCpuFeatures());
  return supported;
}

std::string_view SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kBaseline:
      return "baseline";
    case SimdLevel::kSsse3:
      return "ssse3";
    case SimdLevel::kAvx2:
      return "avx2";
    case SimdLevel::kAvx512:
      return "avx512";
  }
  return "baseline";
}

std::optional<SimdLevel> ParseSimdLevel(std::string_view text) {
  for (const SimdLevel level : kSimdLevels) {
    if (text == SimdLevelName(level)) return level;
  }
  return std::nullopt;
}

SimdLevel ActiveSimdLevel() {
  // A function-local static is initialised once, thread-safely, on first use: concurrent first
  // imports all see the one level.
  static const SimdLevel active = [] {
    SimdLevel level = SupportedSimdLevel();
    // getenv is read once, here; the plug-in has no other use of the environment.
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
    const char* cap = std::getenv("CORVELLE_SIMD");
    if (cap != nullptr) {
      if (const std::optional<SimdLevel> asked = ParseSimdLevel(cap)) {
        level = std::min(level, *asked);
      }
    }
    return level;
  }();
  return active;
}

}  // namespace corvelle::cpu
