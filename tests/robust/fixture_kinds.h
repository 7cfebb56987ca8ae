// Small crafted TIFF files of every compression and depth kind the importer reads, with the strip
// encoders that write them (TIFF 6.0 LZW and PackBits, ITU-T T.4 Modified Huffman rows of width
// 8). Used as inputs of the robustness tests and as seeds of the whole-cycle fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/tiff_builder.h"

namespace corvelle::robust {

// TIFF LZW (MSB-first codes of 9 to 12 bits with early change): a clear code first, a clear code
// again before the table fills, the end code last.
std::vector<std::uint8_t> EncodeLzw(const std::vector<std::uint8_t>& data);
// PackBits: runs of 3 to 128 equal bytes as runs, everything else as literals of up to 128.
std::vector<std::uint8_t> EncodePackBits(const std::vector<std::uint8_t>& data);
// TIFF predictor 2 (horizontal differencing) on 8-bit samples, the inverse of what the importer
// undoes: rows of `width` pixels of `channels` samples.
std::vector<std::uint8_t> ApplyHorizontalDifferencing(std::vector<std::uint8_t> data,
                                                      std::uint32_t width,
                                                      std::uint32_t channels);

struct NamedFixture {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// A small valid file described by `options`, with its strips encoded for the compression the
// options name (1, 2 with width 8 only, 5 or 32773) and the predictor applied before encoding.
std::vector<std::uint8_t> EncodedImage(testing::SimpleImageOptions options);

// One file of each kind: both byte orders, compressions 1, 2, 5 (with and without predictor) and
// 32773, 1/4/8/16 bits, greyscale, palette, RGB and RGBA, one and several strips.
std::vector<NamedFixture> CraftedFixtures();

}  // namespace corvelle::robust
