// The decoders' builds for each instruction-set level (codecs/isa_level.h): tests run a decode at
// every level this machine runs, so that each build is tested, and compare them.
#pragma once

#include <gtest/gtest.h>

#include "codecs/isa_level.h"

namespace corvelle::codecs::testing {

inline const char* IsaLevelName(IsaLevel level) {
  return level == IsaLevel::kBaseline ? "baseline build" : "x86-64-v3 build";
}

// Runs `check` with the decoders limited to each level this machine runs, narrowest first, under
// a trace naming it; then lifts the limit.
template <typename Check>
void ForEachIsaLevel(Check check) {
  for (const IsaLevel level : {IsaLevel::kBaseline, IsaLevel::kX86_64V3}) {
    if (level > SupportedIsaLevel()) break;
    SCOPED_TRACE(IsaLevelName(level));
    LimitIsaLevel(level);
    check();
  }
  LimitIsaLevel(IsaLevel::kX86_64V3);
}

// The outcome of `decode` (a call that returns something comparable) at each level this machine
// runs, expected to be the same at every level; returns the baseline build's.
template <typename Decode>
auto SameAtEveryIsaLevel(Decode decode) {
  LimitIsaLevel(IsaLevel::kBaseline);
  const auto baseline = decode();
  for (const IsaLevel level : {IsaLevel::kX86_64V3}) {
    if (level > SupportedIsaLevel()) break;
    LimitIsaLevel(level);
    EXPECT_TRUE(decode() == baseline) << IsaLevelName(level) << " differs from the baseline";
  }
  LimitIsaLevel(IsaLevel::kX86_64V3);
  return baseline;
}

}  // namespace corvelle::codecs::testing
