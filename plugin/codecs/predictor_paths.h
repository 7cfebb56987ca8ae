// The ways UndoHorizontalPredictor can run, for tests that hold each against the scalar loops.
#pragma once

#include <cstdint>

namespace corvelle::codecs {

// kScalar runs everywhere. kSsse3 and kAvx2 are vector loops for 1, 3 and 4 samples a pixel
// (other pixel sizes take the scalar loop on every path); each exists only where it was built
// and the processor and system support its instruction set.
enum class PredictorPath { kScalar, kSsse3, kAvx2 };

[[nodiscard]] bool PredictorPathAvailable(PredictorPath path);

// UndoHorizontalPredictor on the given path, which must be available.
void UndoHorizontalPredictorOn(PredictorPath path, std::uint8_t* buffer, std::uint32_t rows,
                               std::uint16_t width, std::uint32_t channels);

}  // namespace corvelle::codecs
