// Small crafted TIFF files of every compression and depth kind the importer reads (strips encoded
// with the test-side encoders of support/strip_encoders.h; Modified Huffman rows of width 8 are
// written as ITU-T T.4 code words). Used as inputs of the robustness tests and as seeds of the
// whole-cycle fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/tiff_builder.h"

namespace corvelle::robust {

struct NamedFixture {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The options of a small image (SimpleImage's defaults elsewhere: no strips given, no colour
// map). rowsPerStrip 0: every row in one strip.
testing::SimpleImageOptions ImageOptions(std::uint32_t width, std::uint32_t height,
                                         std::uint16_t samples, std::uint16_t bits,
                                         std::uint16_t photometric, std::uint16_t compression,
                                         std::uint32_t rowsPerStrip = 0,
                                         testing::ByteOrder order = testing::ByteOrder::kLittle,
                                         std::uint16_t predictor = 1);

// A small valid file described by `options`, with its strips encoded for the compression the
// options name (1, 2 with width 8 only, 5 or 32773) and the predictor applied before encoding.
std::vector<std::uint8_t> EncodedImage(testing::SimpleImageOptions options);

// One file of each kind: both byte orders, compressions 1, 2, 5 (with and without predictor) and
// 32773, 1/4/8/16 bits, greyscale, palette, RGB and RGBA, one and several strips.
std::vector<NamedFixture> CraftedFixtures();

}  // namespace corvelle::robust
