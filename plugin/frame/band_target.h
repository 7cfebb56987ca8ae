// Where a conversion writes one band of rows: the band start of the band frame and its stride.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvelle::frame {

// A band of n rows occupies the memory rows start, start + rowBytes, ... start + (n - 1) *
// rowBytes; source row r lands at start + (n - 1 - r) * rowBytes, so with the host's bottom-up
// frames the rows come out in image order. |rowBytes| also bounds the pixels a row can take:
// a conversion never writes more pixels than fit in one row of the target.
struct BandTarget {
  std::uint8_t* start = nullptr;
  std::ptrdiff_t rowBytes = 0;
};

// The memory row that receives source row r of a band of `rows` rows.
inline std::uint8_t* BandRow(BandTarget target, std::uint32_t rows, std::uint32_t r) {
  return target.start + static_cast<std::ptrdiff_t>(rows - 1 - r) * target.rowBytes;
}

// Pixels of `bytesPerPixel` bytes that fit in one row of the target.
inline std::uint64_t BandRowPixels(BandTarget target, std::uint32_t bytesPerPixel) {
  const std::ptrdiff_t stride = target.rowBytes < 0 ? -target.rowBytes : target.rowBytes;
  return static_cast<std::uint64_t>(stride) / bytesPerPixel;
}

}  // namespace corvelle::frame
