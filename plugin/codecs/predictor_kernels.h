// The row loops of UndoHorizontalPredictor and the one place that picks them per
// instruction-set level.
//
// predictor.cpp and the instruction-set files (predictor_ssse3.cpp, predictor_avx2.cpp) include
// this, and the tests; nothing else needs it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/compiler.h"
#include "cpu/cpu.h"

namespace corvelle::codecs {

// Undoes the predictor on one row of `bytes` bytes in place.
using PredictorRowLoop = void (*)(std::uint8_t* row, std::size_t bytes);

// The vector row loops of one level for 1, 3 and 4 samples a pixel; null where the level has
// none (the scalar loops run there, and for every other pixel size).
struct PredictorKernels {
  PredictorRowLoop grey = nullptr;
  PredictorRowLoop rgb = nullptr;
  PredictorRowLoop rgba = nullptr;
};

// The loops for `level` (at most cpu::SupportedSimdLevel(); a level this build has no kernels
// for gives the next narrower one's). A pure function: UndoHorizontalPredictor calls it once
// with cpu::ActiveSimdLevel(), and tests call it to hold each level's loops against the scalar
// ones.
[[nodiscard]] PredictorKernels PredictorKernelsFor(cpu::SimdLevel level);

// UndoHorizontalPredictor on the given loops.
void UndoHorizontalPredictorWith(const PredictorKernels& kernels, std::uint8_t* buffer,
                                 std::uint32_t rows, std::uint16_t width, std::uint32_t channels);

#if CORVELLE_HAS_SSSE3_KERNELS
PredictorKernels PredictorSsse3Kernels();  // predictor_ssse3.cpp
#endif
#if CORVELLE_HAS_AVX2_KERNELS
PredictorKernels PredictorAvx2Kernels();  // predictor_avx2.cpp
#endif

}  // namespace corvelle::codecs
