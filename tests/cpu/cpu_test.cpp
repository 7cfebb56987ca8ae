// The processor query's levels, the CORVELLE_SIMD cap, and the kernel tables filled by level.
#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cpu/compiler.h"
#include "cpu/kernel_table.h"
#include "cpu/shuffle_control.h"

namespace corvelle::cpu {
namespace {

TEST(SimdLevelTest, FeaturesGiveTheHighestWholeLadder) {
  struct Case {
    CpuFeatures features;
    SimdLevel expected;
  };
  const SimdLevel widestBuilt = CORVELLE_HAS_AVX512_KERNELS  ? SimdLevel::kAvx512
                                : CORVELLE_HAS_AVX2_KERNELS  ? SimdLevel::kAvx2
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

// A table of two entries, each step writing the name of its level into the entries it has: the
// steps run narrowest first up to the level asked for, a missing step leaves the table as the
// level below left it, and the active table is the one of the active level, made once.
struct ToyTable {
  const char* first = nullptr;
  const char* second = nullptr;
};
constexpr KernelLadder<ToyTable> kToyLadder = {
    .plain = [](ToyTable* t) { t->first = t->second = "plain"; },
    .ssse3 = [](ToyTable* t) { t->second = "ssse3"; },
    .avx2 = nullptr,
    .avx512 = [](ToyTable* t) { t->first = "avx512"; },
};

TEST(KernelTableTest, StepsRunNarrowestFirstUpToTheLevel) {
  const struct {
    SimdLevel level;
    std::string first, second;
  } cases[] = {{SimdLevel::kBaseline, "plain", "plain"},
               {SimdLevel::kSsse3, "plain", "ssse3"},
               {SimdLevel::kAvx2, "plain", "ssse3"},
               {SimdLevel::kAvx512, "avx512", "ssse3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(SimdLevelName(c.level)));
    const ToyTable table = KernelTableFor(kToyLadder, c.level);
    EXPECT_EQ(table.first, c.first);
    EXPECT_EQ(table.second, c.second);
  }
  const ToyTable& active = ActiveKernelTable<ToyTable, kToyLadder>();
  const ToyTable expected = KernelTableFor(kToyLadder, ActiveSimdLevel());
  EXPECT_EQ(std::string(active.first), expected.first);
  EXPECT_EQ(std::string(active.second), expected.second);
  EXPECT_EQ(&active, &(ActiveKernelTable<ToyTable, kToyLadder>()));
}

// The builder's bytes are its rule's, the clearing value included, and the table is aligned
// for a register's aligned load.
TEST(ShuffleControlTest, BytesFollowTheRule) {
  static constexpr auto kControl = ShuffleControl<32>(
      [](std::size_t b) { return b % 4 == 3 ? kClearByte : static_cast<int>(31 - b); });
  for (std::size_t b = 0; b < 32; ++b) {
    EXPECT_EQ(kControl[b], b % 4 == 3 ? -1 : static_cast<int>(31 - b)) << "byte " << b;
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(kControl.data()) % 32, 0u);
}

}  // namespace
}  // namespace corvelle::cpu
