// Undoing TIFF 6.0 predictor 2 (horizontal differencing) on 8-bit samples.
//
// Each sample after a row's first pixel is stored as its difference from the sample one pixel
// to the left in the same channel; restoring adds the restored left neighbour back, modulo 256.
// Rows are independent, so each row is one pass over its bytes; the common pixel sizes get loops
// that keep the running values in registers.
#include <cstddef>

#include "codecs/codecs.h"

namespace corvelle::codecs {
namespace {

void UndoRowGrey(std::uint8_t* row, std::size_t width) {
  std::uint8_t value = row[0];
  for (std::size_t x = 1; x < width; ++x) {
    value = static_cast<std::uint8_t>(value + row[x]);
    row[x] = value;
  }
}

template <std::size_t kChannels>
void UndoRowFixed(std::uint8_t* row, std::size_t width) {
  std::uint8_t value[kChannels];
  for (std::size_t c = 0; c < kChannels; ++c) value[c] = row[c];
  for (std::size_t x = 1; x < width; ++x) {
    std::uint8_t* pixel = row + x * kChannels;
    for (std::size_t c = 0; c < kChannels; ++c) {
      value[c] = static_cast<std::uint8_t>(value[c] + pixel[c]);
      pixel[c] = value[c];
    }
  }
}

void UndoRowAny(std::uint8_t* row, std::size_t width, std::size_t channels) {
  const std::size_t end = width * channels;
  for (std::size_t i = channels; i < end; ++i) {
    row[i] = static_cast<std::uint8_t>(row[i] + row[i - channels]);
  }
}

}  // namespace

void UndoHorizontalPredictor(std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                             std::uint32_t channels) {
  if (width == 0 || channels == 0) return;
  const std::size_t rowBytes = std::size_t{width} * channels;
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::uint8_t* row = buffer + r * rowBytes;
    switch (channels) {
      case 1:
        UndoRowGrey(row, width);
        break;
      case 3:
        UndoRowFixed<3>(row, width);
        break;
      case 4:
        UndoRowFixed<4>(row, width);
        break;
      default:
        UndoRowAny(row, width, channels);
        break;
    }
  }
}

}  // namespace corvelle::codecs
