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

// Undoes the predictor on one row of `bytes` bytes read from `source` and written to `row`
// (`source` itself for in place, else apart from it).
using PredictorRowLoop = void (*)(const std::uint8_t* source, std::uint8_t* row,
                                  std::size_t bytes);

// The row loops for 1, 3 and 4 samples a pixel, filled in the shape of cpu/kernel_table.h:
// the scalar loops (predictor.cpp), then each level's vector loops. Other pixel sizes take the
// scalar loop at every level.
struct PredictorKernels {
  PredictorRowLoop grey = nullptr;
  PredictorRowLoop rgb = nullptr;
  PredictorRowLoop rgba = nullptr;
};

// The loops for `level` (levels this build compiles no kernels for add nothing). A pure
// function: tests call it to hold each level's loops against the scalar ones; the plug-in's
// calls go through the table of cpu::ActiveSimdLevel(), made once.
[[nodiscard]] PredictorKernels PredictorKernelsFor(cpu::SimdLevel level);

// UndoHorizontalPredictorInto on the given loops (`source` == `buffer` for in place).
void UndoHorizontalPredictorWith(const PredictorKernels& kernels, const std::uint8_t* source,
                                 std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                                 std::uint32_t channels);

// Each instruction set's file replaces the loops it has (the steps of the ladder in
// predictor.cpp).
#if CORVELLE_HAS_SSSE3_KERNELS
void AddSsse3Kernels(PredictorKernels* kernels);  // predictor_ssse3.cpp
#endif
#if CORVELLE_HAS_AVX2_KERNELS
void AddAvx2Kernels(PredictorKernels* kernels);  // predictor_avx2.cpp
#endif

}  // namespace corvelle::codecs
