// Undoing TIFF 6.0 predictor 2 (horizontal differencing) on 8-bit samples.
//
// Each sample after a row's first pixel is stored as its difference from the sample one pixel
// to the left in the same channel; restoring adds the restored left neighbour back, modulo 256.
// Rows are independent. Over a row of c-sample pixels that is a prefix sum with a stride of c
// bytes (the first pixel is its own sum), which the scalar loops here compute a byte at a time
// along one dependency chain per channel.
//
// The vector loops (predictor_ssse3.cpp, predictor_avx2.cpp, which replace the scalar ones in
// the table, cpu/kernel_table.h) take 16 or 32 bytes at a time. Inside a vector the stride-c prefix
// sum is a few shift-and-add steps (shifts of c, 2c, 4c, ... bytes, within each 16-byte lane). What
// the bytes before the vector add to it is a "carry" vector that holds, at every byte, the running
// value of that byte's channel; the carry for the next vector is the carry moved to the next
// vector's channel order plus the vector's own sums at its last c bytes, both single shuffles. So
// the only chain from vector to vector is a shuffle and an add, and the sums inside a vector do not
// wait for it. The results are the same bytes as the scalar loops', the additions being the same
// ones modulo 256 in another order.
#include <cstddef>
#include <cstdint>

#include "codecs/codecs.h"
#include "codecs/predictor_kernels.h"
#include "cpu/compiler.h"
#include "cpu/cpu.h"
#include "cpu/kernel_table.h"

namespace corvelle::codecs {
namespace {

// Each loop reads `source` and writes `row`, which is `source` itself or lies apart from it.
void UndoRowGrey(const std::uint8_t* source, std::uint8_t* row, std::size_t width) {
  if (width == 0) return;
  std::uint8_t value = source[0];
  row[0] = value;
  for (std::size_t x = 1; x < width; ++x) {
    value = static_cast<std::uint8_t>(value + source[x]);
    row[x] = value;
  }
}

template <std::size_t kChannels>
void UndoRowFixed(const std::uint8_t* source, std::uint8_t* row, std::size_t width) {
  if (width == 0) return;
  std::uint8_t value[kChannels];
  for (std::size_t c = 0; c < kChannels; ++c) value[c] = row[c] = source[c];
  for (std::size_t x = 1; x < width; ++x) {
    const std::uint8_t* in = source + x * kChannels;
    std::uint8_t* pixel = row + x * kChannels;
    for (std::size_t c = 0; c < kChannels; ++c) {
      value[c] = static_cast<std::uint8_t>(value[c] + in[c]);
      pixel[c] = value[c];
    }
  }
}

void UndoRowAny(const std::uint8_t* source, std::uint8_t* row, std::size_t width,
                std::size_t channels) {
  const std::size_t end = width * channels;
  for (std::size_t i = 0; i < end && i < channels; ++i) row[i] = source[i];
  for (std::size_t i = channels; i < end; ++i) {
    row[i] = static_cast<std::uint8_t>(source[i] + row[i - channels]);
  }
}

// The scalar loops as row loops of `bytes` bytes.
void UndoBytesGrey(const std::uint8_t* source, std::uint8_t* row, std::size_t bytes) {
  UndoRowGrey(source, row, bytes);
}
template <std::size_t kChannels>
void UndoBytesFixed(const std::uint8_t* source, std::uint8_t* row, std::size_t bytes) {
  UndoRowFixed<kChannels>(source, row, bytes / kChannels);
}

void AddPlainKernels(PredictorKernels* kernels) {
  kernels->grey = UndoBytesGrey;
  kernels->rgb = UndoBytesFixed<3>;
  kernels->rgba = UndoBytesFixed<4>;
}

constexpr cpu::KernelLadder<PredictorKernels> kPredictorLadder = {
    .plain = AddPlainKernels,
#if CORVELLE_HAS_SSSE3_KERNELS
    .ssse3 = AddSsse3Kernels,
#endif
#if CORVELLE_HAS_AVX2_KERNELS
    .avx2 = AddAvx2Kernels,
#endif
};

}  // namespace

PredictorKernels PredictorKernelsFor(cpu::SimdLevel level) {
  return cpu::KernelTableFor(kPredictorLadder, level);
}

void UndoHorizontalPredictorWith(const PredictorKernels& kernels, const std::uint8_t* source,
                                 std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                                 std::uint32_t channels) {
  if (width == 0 || channels == 0) return;
  const std::size_t rowBytes = std::size_t{width} * channels;
  const PredictorRowLoop loop = channels == 1   ? kernels.grey
                                : channels == 3 ? kernels.rgb
                                : channels == 4 ? kernels.rgba
                                                : nullptr;
  if (loop == nullptr) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      UndoRowAny(source + r * rowBytes, buffer + r * rowBytes, width, channels);
    }
    return;
  }
  for (std::uint32_t r = 0; r < rows; ++r) loop(source + r * rowBytes, buffer + r * rowBytes, rowBytes);
}

void UndoHorizontalPredictor(std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                             std::uint32_t channels) {
  UndoHorizontalPredictorWith(cpu::ActiveKernelTable<PredictorKernels, kPredictorLadder>(), buffer,
                              buffer, rows, width, channels);
}

void UndoHorizontalPredictorInto(const std::uint8_t* source, std::uint8_t* buffer,
                                 std::uint32_t rows, std::uint16_t width, std::uint32_t channels) {
  UndoHorizontalPredictorWith(cpu::ActiveKernelTable<PredictorKernels, kPredictorLadder>(), source,
                              buffer, rows, width, channels);
}

}  // namespace corvelle::codecs
