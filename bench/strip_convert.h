// Row conversions of the libtiff strip importer (a peer of the benchmark): decoded TIFF rows
// straight into the host's 8-bit "bgra" or 16-bit "Bgra" (0 to 32768) pixels, written as the
// best libtiff-based importer would: byte shuffles with SSSE3 or AVX2 where the processor has
// them, tables for palette and bilevel pixels.
#pragma once

#include <cstdint>

namespace corvelle::bench {

// Converts one row of `width` pixels from `source` to `destination`; `table` is the layout's
// 256-entry pixel table where it has one (palette, grey; bilevel uses its own).
using RowConversion = void (*)(const std::uint8_t* source, std::uint8_t* destination,
                               std::uint32_t width, const std::uint32_t* table);

enum class StripLayout {
  kRGB8,      // to "bgra", alpha 255
  kRGBA8,     // to "bgra", alpha as stored
  kRGB16,     // native-order samples to "Bgra", (v + 1) >> 1, alpha 32768
  kTable8,    // one byte a pixel through `table` (palette and grey)
  kBilevel0,  // 1 bit a pixel, most significant first, 1 is black
  kBilevel1,  // 1 bit a pixel, most significant first, 1 is white
};

// The fastest conversion this processor runs for the layout.
RowConversion ConversionFor(StripLayout layout);

// The name of the instruction set the conversions use here ("avx2", "ssse3" or "scalar").
const char* ConversionInstructionSet();

}  // namespace corvelle::bench
