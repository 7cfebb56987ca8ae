// Conversion of decoded TIFF rows to the host's 8-bit BGRA layout ("bgra").
#pragma once

#include <cstdint>

#include "frame/band_target.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::frame {

// Converts `rows` rows of packed chunky samples, `record.rowBytes` apart from `source`, into
// `target`, four bytes per pixel: blue, green, red, alpha. The case follows from the record's
// samplesPerPixel, bitsPerSample and photometric:
//   3 x 8 (r, g, b) -> (b, g, r, 255); 4 x 8 (r, g, b, a) -> (b, g, r, a);
//   1 x 8 palette -> (blue[i], green[i], red[i], 255); 1 x 8 grey -> v, or 255 - v when
//   photometric is 0 (white is zero); 1 x 4 palette by nibble, high nibble first; 1 x 4 grey
//   -> v * 17, inverted for photometric 0; 1 x 1 -> white or black (bit 1 is black for
//   photometric 0, white otherwise); 3 x 1 (RGB bits) -> each bit 0 or 255, alpha 255;
//   4 x 1 (RGBA bits, one nibble a pixel, high nibble first) -> each bit 0 or 255, alpha
//   included. 16-bit RGB, RGBA and greyscale samples (convert_bgra16.h) become the bytes
//   (v + 128) / 257, the nearest 8-bit level, after the white-is-zero inversion of greyscale;
//   RGB and grey get alpha 255. Any other combination writes nothing.
//
// Reads at most rows * rowBytes bytes from `source`; writes at most min(width, what one row of
// `target` holds) pixels per row, and no more pixels than a source row holds.
void ConvertToBgra8(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                    std::uint32_t rows, BandTarget target);

}  // namespace corvelle::frame
