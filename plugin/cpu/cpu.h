// The processor query and the instruction-set level the plug-in's kernels are chosen by.
//
// One query (cpuid and xgetbv) finds what the processor and system support; the environment
// variable CORVELLE_SIMD=baseline|ssse3|avx2|avx512 caps it (a level above the machine's means
// the machine's; anything else is ignored). Each module picks its kernels from ActiveSimdLevel()
// once, so a process runs one level throughout.
#pragma once

#include <optional>
#include <string_view>

namespace corvelle::cpu {

// Narrowest first. kAvx512 stands for F, BW, VL and VBMI together (one byte permute across a
// register, masked byte loads and stores), which the kernels of that level use.
enum class SimdLevel : int { kBaseline = 0, kSsse3 = 1, kAvx2 = 2, kAvx512 = 3 };

inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::kBaseline, SimdLevel::kSsse3,
                                            SimdLevel::kAvx2, SimdLevel::kAvx512};

// The widest level that this build has kernels for and that the processor and system support:
// AVX levels only where the system saves the wider registers on a context switch (XCR0).
[[nodiscard]] SimdLevel SupportedSimdLevel();

// SupportedSimdLevel() capped by CORVELLE_SIMD, read once per process; every kernel choice
// follows it.
[[nodiscard]] SimdLevel ActiveSimdLevel();

// "baseline", "ssse3", "avx2", "avx512".
[[nodiscard]] std::string_view SimdLevelName(SimdLevel level);
// The level a CORVELLE_SIMD value names, or nothing for any other text.
[[nodiscard]] std::optional<SimdLevel> ParseSimdLevel(std::string_view text);

// The level the processor features give, in this build (a pure function, for tests).
struct CpuFeatures {
  bool ssse3 = false;
  bool avx2 = false;      // AVX2, with the YMM state enabled by the system
  bool avx512 = false;    // F, BW, VL, VBMI, with the opmask and ZMM states enabled
};
[[nodiscard]] SimdLevel LevelOf(const CpuFeatures& features);
[[nodiscard]] CpuFeatures QueryCpuFeatures();

}  // namespace corvelle::cpu
