// main() of the test programs that CTest runs once per instruction-set level (CORVELLE_SIMD set
// by the test's environment). It says which level is in force, and a run asking for a level
// above what this build and machine support ends at once with kSkipAboveMachine, which CTest
// reports as skipped: such a run would only repeat the machine's own level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cpu/cpu.h"

namespace {
// The SKIP_RETURN_CODE of the per-level tests (tests/CMakeLists.txt).
constexpr int kSkipAboveMachine = 77;
}  // namespace

int main(int argc, char** argv) {
  using corvelle::cpu::SimdLevelName;
  const corvelle::cpu::SimdLevel supported = corvelle::cpu::SupportedSimdLevel();
  const std::string machine(SimdLevelName(supported));
  if (const char* cap = std::getenv("CORVELLE_SIMD")) {
    const std::optional<corvelle::cpu::SimdLevel> asked = corvelle::cpu::ParseSimdLevel(cap);
    if (asked.has_value() && *asked > supported) {
      std::printf("skipped: CORVELLE_SIMD=%s is above what this build and machine support (%s)\n",
                  cap, machine.c_str());
      return kSkipAboveMachine;
    }
  }
  const std::string active(SimdLevelName(corvelle::cpu::ActiveSimdLevel()));
  std::printf("SIMD level: %s (machine: %s)\n", active.c_str(), machine.c_str());
  std::fflush(stdout);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
