// Conversion of decoded TIFF rows to the host's 16-bit BGRA layout ("Bgra", 0 to 32768).
#pragma once

#include <cstdint>

#include "frame/band_target.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::frame {

// The host's 16-bit range: v in 0..65535 becomes (v * 65537 + 65535) >> 17, in 0..32768.
constexpr std::uint16_t ScaleSample16(std::uint32_t v) {
  return static_cast<std::uint16_t>((std::uint64_t{v} * 65537u + 65535u) >> 17);
}

// Converts `rows` rows of 16-bit RGB, RGBA or greyscale samples in the file's byte order
// (`byteOrder` 2: big-endian, swapped), `record.rowBytes` apart from `source`, into `target`: four
// native 16-bit values per pixel, blue, green, red, alpha, each scaled by ScaleSample16; RGB gets
// alpha 32768. Greyscale (one sample, photometric 0 to 2) gives three equal channels from the
// scaled sample, 65535 - v first for photometric 0 (white is zero), and alpha 32768. Pixels per
// row: rowBytes / 6 (RGB), rowBytes / 8 (RGBA) or rowBytes / 2 (grey), never more than `width` or
// what one row of `target` holds; a 16-bit palette index writes nothing.
//
// Layouts of 8 bits or less take the cases of ConvertToBgra8 (convert_bgra8.h): each of the four
// bytes u it would write becomes the native 16-bit value (u * 32768 + 127) / 255, so 255 gives
// 32768 and 0 gives 0 (alpha included), with 8 bytes a pixel in the target.
void ConvertToBgra16(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                     std::uint32_t rows, BandTarget target);

}  // namespace corvelle::frame
