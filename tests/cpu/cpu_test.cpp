// The processor query's levels and the CORVELLE_SIMD cap.
#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cpu/compiler.h"

namespace corvelle::cpu {
namespace {

TEST(SimdLevelTest, FeaturesGiveTheHighestWholeLadder) {
  struct Case {
    CpuFeatures features;
    SimdLevel expected;
  };
  const SimdLevel widestBuilt = CORVELLE_HAS_AVX512_KERNELS ? SimdLevel::kAvx512
                                : CORVELLE_HAS_AVX2_KERNELS ? SimdLevel::kAvx2
                                : CORVELLE_HAS_SSSE3_KERNELS ? SimdLevel::kSsse3
                                                             : SimdLevel::kBaseline;
  const Case cases[] = {
      {{false, false, false}, SimdLevel::kBaseline},
      {{true, false, false}, SimdLevel::kSsse3},
      {{true, true, false}, SimdLevel::kAvx2},
      {{true, true, true}, SimdLevel::kAvx512},
      // A gap in the ladder stops it there.
      {{false, true, true}, SimdLevel::kBaseline},
      {{true, false, true}, SimdLevel::kSsse3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelOf(c.features), std::min(c.expected, widestBuilt))
        << c.features.ssse3 << c.features.avx2 << c.features.avx512;
  }
}

TEST(SimdLevelTest, NamesRoundTripAndOtherTextIsRefused) {
  for (const SimdLevel level : kSimdLevels) {
    EXPECT_EQ(ParseSimdLevel(SimdLevelName(level)), level);
  }
  for (const char* text : {"", "AVX2", "avx", "sse2", "avx512 ", "4"}) {
    EXPECT_FALSE(ParseSimdLevel(text).has_value()) << text;
  }
}

// CTest runs this program once per level with CORVELLE_SIMD set; the level in force is the
// machine's capped by it, whatever the processor.
TEST(SimdLevelTest, EnvironmentCapsTheMachinesLevel) {
  EXPECT_EQ(SupportedSimdLevel(), LevelOf(QueryCpuFeatures()));
  SimdLevel expected = SupportedSimdLevel();
  if (const char* cap = std::getenv("CORVELLE_SIMD")) {
    if (const auto asked = ParseSimdLevel(cap)) expected = std::min(expected, *asked);
  }
  EXPECT_EQ(ActiveSimdLevel(), expected);
  EXPECT_EQ(ActiveSimdLevel(), ActiveSimdLevel());
}

}  // namespace
}  // namespace corvelle::cpu
